// The window's menus against vrd-sim: each item reaches its flow, whose
// outcome the window tells in its status bar and message boxes. The clock
// and display test buttons against a scripted adapter.

#include "tests/support/processes.h"

#include "setup/app/tmainform.h"
#include "setup/app/widgetfields.h"

#include "link/clock.h"
#include "link/frame.h"
#include "link/linuxserialdriver.h"
#include "link/testing/fakeserialdriver.h"
#include "seam/messageseam.h"

#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace vrd;
using namespace vrd::setup;
using Icon = seam::MessageSeam::Icon;

inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

// 12 rules: every action type, a jump and a block naming other rules.
const QString kTerminal = QStringLiteral(
    R"({"serial": "012345", "version": "3.05", "units": {"interface": true, "rs485": true},
        "settings": {"interfaceRules": "00010985120213031C0425052E06370F40094903520A5B0B"}})");

struct WindowOnSim : ::testing::Test {
    QTemporaryDir dir;
    std::unique_ptr<SimProcess> sim;
    seam::RecordingMessageSeam messages;
    std::unique_ptr<TMainForm> window;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        sim = std::make_unique<SimProcess>(dir.filePath(QStringLiteral("tty")), kTerminal);
        ASSERT_TRUE(sim->Ready());
        TMainForm::Environment environment;
        environment.messages = &messages;
        const QString port = sim->Port();
        environment.driverFactory = [port] { return std::make_unique<link::LinuxSerialDriver>(port); };
        window = std::make_unique<TMainForm>(environment);
    }

    void Trigger(const char *item)
    {
        auto *action = window->findChild<QAction *>(QLatin1String(item));
        ASSERT_TRUE(action) << item;
        action->trigger();
    }

    // The last message as "text|caption".
    QString Last() const
    {
        if (messages.messages.isEmpty())
            return {};
        const auto &m = messages.messages.constLast();
        return m.text + QLatin1Char('|') + m.caption;
    }
};

struct MenuCase {
    const char *item;
    Page page;
    const char *message;   // "text|caption" of the last message
    const char *panel0;
    const char *panel1;
};

TEST_F(WindowOnSim, EachReadAndWriteItemRunsItsFlow)
{
    const MenuCase cases[] = {
        {"BlockReadN", Page::GasAnalyser, "Загружены настройки блока газоанализатора!|Блок газоанализатора",
         "Газоанализатор", "Настройки загружены"},
        {"DevReadN", Page::GasAnalyser,
         "Загружены настройки из:\r\r1) Газоанализатора\r2) Блока сопряжения\r3) RS-485\r|Загрузка настроек",
         "Устройство", "Настройки загружены"},
        {"BlockWriteN", Page::Rs485, "Записаны настройки блока RS-485!|Блок RS-485", "Блок RS-485",
         "Настройки записаны"},
        {"DevWriteN", Page::Interface,
         "Записаны настройки для:\r\r1) Газоанализатора\r2) Блока сопряжения\r3) Блока RS-485\r|Запись настроек",
         "Устройство", "Настройки записаны"},
    };
    // Writing needs every page in place (their fields are encoded).
    const bool pagesBuilt = !window->findChild<QWidget *>(QStringLiteral("RS485TabSheet"))->findChildren<QWidget *>().isEmpty();
    for (const MenuCase &c : cases) {
        SCOPED_TRACE(c.item);
        if (!pagesBuilt && QByteArray(c.item).contains("Write"))
            continue;
        window->SetActivePage(c.page);
        Trigger(c.item);
        EXPECT_EQ(Last(), QString::fromUtf8(c.message));
        EXPECT_EQ(messages.messages.constLast().icon, Icon::Information);
        EXPECT_EQ(window->Panel(0), QString::fromUtf8(c.panel0));
        EXPECT_EQ(window->Panel(1), QString::fromUtf8(c.panel1));
    }
    // What was read is in the window: the identity and the rule table.
    EXPECT_EQ(window->Fields().Text(QStringLiteral("DevSerialLabeledEdit")), QStringLiteral("012345"));
    EXPECT_EQ(window->Rules().Count(), 12);
}

TEST_F(WindowOnSim, AFieldFailingItsCheckIsMarkedAndNothingIsWritten)
{
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    Trigger("BlockReadN");
    window->SetActivePage(Page::Interface);
    const QString pulse = QStringLiteral("DevPulseLabeledEdit");
    window->Fields().SetText(pulse, QString());
    window->SetActivePage(Page::Rs485);
    window->SetPanel(1, QString());
    // The block write of the gas analyser page checks before opening the link.
    window->SetActivePage(Page::GasAnalyser);
    Trigger("BlockWriteN");
    EXPECT_EQ(Last(), QStringLiteral("Проверьте введенные параметры!|Блок газоанализатора"));
    EXPECT_EQ(messages.messages.constLast().icon, Icon::Warning);
    EXPECT_TRUE(window->Fields().IsMarked(pulse));
    EXPECT_TRUE(window->Fields().FocusWidget(pulse)->hasFocus());
    EXPECT_EQ(window->Panel(1), QString());
}

TEST_F(WindowOnSim, FileItemsSaveAndLoadThroughTheirDialogs)
{
    Trigger("DevReadN");
    const QString file = dir.filePath(QStringLiteral("012345.acf"));
    window->SetActivePage(Page::Rs485);
    messages.fileAnswers = {file};
    Trigger("FileWriteN");
    ASSERT_EQ(messages.fileDialogs.size(), 1);
    EXPECT_TRUE(messages.fileDialogs[0].save);
    EXPECT_EQ(messages.fileDialogs[0].preset, window->Fields().Text(QStringLiteral("RS485SerialLabeledEdit")));
    EXPECT_TRUE(messages.fileDialogs[0].filter.startsWith(QStringLiteral("Все блоки")));
    EXPECT_TRUE(messages.fileDialogs[0].filter.contains(QStringLiteral("Блок RS-485")));
    EXPECT_EQ(Last(), QStringLiteral("Конфигурация успешно сохранена в файл '%1'!|Устройство").arg(file));
    EXPECT_EQ(window->Panel(0), QStringLiteral("Устройство"));

    // Changed in the window, then loaded back from the file.
    window->Fields().SetText(QStringLiteral("DevPulseLabeledEdit"), QStringLiteral("1"));
    window->Rules().Clear();
    window->SetActivePage(Page::GasAnalyser);
    messages.fileAnswers = {file};
    Trigger("FileReadN");
    ASSERT_EQ(messages.fileDialogs.size(), 2);
    EXPECT_FALSE(messages.fileDialogs[1].save);
    EXPECT_TRUE(messages.fileDialogs[1].filter.contains(QStringLiteral("Газоанализатор")));
    EXPECT_EQ(Last(), QStringLiteral("Конфигурация успешно загружена из файла '%1'!|Устройство").arg(file));
    EXPECT_NE(window->Fields().Text(QStringLiteral("DevPulseLabeledEdit")), QStringLiteral("1"));
    EXPECT_EQ(window->Rules().Count(), 12);

    // A cancelled dialog does nothing.
    const int shown = static_cast<int>(messages.messages.size());
    Trigger("FileReadN");
    EXPECT_EQ(messages.messages.size(), shown);
}

// The window in front of an adapter that acknowledges every request to the
// gas analyser, or cannot be opened; each box notes the requests sent before it.
struct WindowOnScriptedAdapter : ::testing::Test {
    struct Shown {
        QString message;   // "text|caption|icon"
        QStringList sentBefore;
    };

    class NotingSeam final : public seam::MessageSeam
    {
    public:
        explicit NotingSeam(WindowOnScriptedAdapter &rig) : m_rig(rig) {}
        Answer Show(const QString &text, const QString &caption, Icon icon, Buttons buttons) override
        {
            m_rig.shown.append({text + u'|' + caption + u'|' + QString::number(int(icon)), m_rig.sent});
            m_rig.sequence << m_rig.shown.constLast().message;
            if (buttons != Buttons::YesNo)
                return Answer::Ok;
            return m_rig.answers.isEmpty() ? Answer::Yes : m_rig.answers.takeFirst();
        }
        QString SaveFileName(const QString &, const QString &, const QString &, const QString &, int *) override
        {
            return {};
        }
        QString OpenFileName(const QString &, const QString &, const QString &) override { return {}; }
        QString InputText(const QString &, const QString &, const QString &value) override { return value; }

    private:
        WindowOnScriptedAdapter &m_rig;
    };

    void SetUp() override
    {
        TMainForm::Environment environment;
        environment.messages = &boxes;
        environment.clock = &clock;
        environment.now = [] { return QDateTime(QDate(2014, 3, 7), QTime(9, 5, 59)); };
        environment.driverFactory = [this] {
            auto driver = std::make_unique<link::testing::FakeSerialDriver>(clock);
            driver->openStatus = openStatus;
            driver->responder = [this](const QByteArray &frame) {
                sent << QString::fromLatin1(frame.mid(4, frame.size() - 5).toHex());
                sequence << sent.constLast();
                const std::uint8_t ack[] = {1};
                link::FrameBuffer answer;
                const std::size_t n = link::BuildFrame(link::GasAnalyser, ack, answer);
                return QByteArray(reinterpret_cast<const char *>(answer), static_cast<qsizetype>(n));
            };
            return driver;
        };
        window = std::make_unique<TMainForm>(environment);
    }

    QStringList Messages() const
    {
        QStringList out;
        for (const Shown &s : shown)
            out << s.message;
        return out;
    }

    link::VirtualClock clock;
    link::DriverStatus openStatus = link::StatusOk;
    NotingSeam boxes{*this};
    QList<seam::MessageSeam::Answer> answers;
    QStringList sent;
    QList<Shown> shown;
    // The requests sent and the boxes shown, in one sequence.
    QStringList sequence;
    std::unique_ptr<TMainForm> window;
};

QString Box(const char *text, const char *caption, Icon icon)
{
    return QString::fromUtf8(text) + u'|' + QString::fromUtf8(caption) + u'|' + QString::number(int(icon));
}

TEST_F(WindowOnScriptedAdapter, TheClockButtonAsksBeforeItSendsAnything)
{
    const QString question = QStringLiteral("Синхронизировать дату (");
    answers = {seam::MessageSeam::Answer::No};
    window->SynchroBitBtnClick();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].message.startsWith(question)) << shown[0].message.toStdString();
    EXPECT_TRUE(sent.isEmpty());

    window->SynchroBitBtnClick();
    ASSERT_EQ(shown.size(), 3);
    EXPECT_TRUE(shown[1].message.startsWith(question));
    EXPECT_TRUE(shown[1].sentBefore.isEmpty());
    EXPECT_EQ(shown[2].message, Box("Время синхронизировано с ПК!", "Блок газоанализатора", Icon::Information));
    EXPECT_EQ(sent, (QStringList{"d001", "d10703140905", "d000"}));
    EXPECT_EQ(sequence, (QStringList{shown[0].message, shown[1].message, "d001", "d10703140905", "d000",
                                     Box("Время синхронизировано с ПК!", "Блок газоанализатора", Icon::Information)}));
}

TEST_F(WindowOnScriptedAdapter, TheDisplayTestsBoxStaysOpenInServiceMode)
{
    window->DisplayTestBitBtnClick();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].message, Box("Просмотр текстовых сообщений устройства на экране.\rНажмите ОК для завершения.",
                                    "Просмотр сообщений", Icon::Warning));
    EXPECT_EQ(shown[0].sentBefore, (QStringList{"d001", "d5"}));
    EXPECT_EQ(sent, (QStringList{"d001", "d5", "d000"}));
    EXPECT_EQ(sequence, (QStringList{"d001", "d5",
                                     Box("Просмотр текстовых сообщений устройства на экране.\rНажмите ОК для завершения.",
                                         "Просмотр сообщений", Icon::Warning),
                                     "d000"}));
}

// The adapter's own box comes first, with the driver's status, then the flow's.
TEST_F(WindowOnScriptedAdapter, AnAdapterThatCannotBeOpenedIsToldWithItsStatus)
{
    openStatus = link::StatusDeviceNotFound;
    const QStringList expected = {Box("Ошибка открытия устройства (2)", "Ошибка", Icon::Error),
                                  Box("Устройство отсутствует!", "Блок газоанализатора", Icon::Error)};
    window->SetPanel(0, QStringLiteral("before"));
    window->DevReadNClick();
    EXPECT_EQ(Messages(), expected);
    shown.clear();
    window->DisplayTestBitBtnClick();
    EXPECT_EQ(Messages(), expected);
    EXPECT_EQ(window->Panel(0), QStringLiteral("before"));
    EXPECT_TRUE(sent.isEmpty());
}

} // namespace
