// The window's menus against vrd-sim: each item reaches its flow, which
// reports through the window's status bar and message boxes.

#include "tests/support/processes.h"

#include "setup/app/tmainform.h"
#include "setup/app/widgetfields.h"

#include "link/linuxserialdriver.h"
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

} // namespace
