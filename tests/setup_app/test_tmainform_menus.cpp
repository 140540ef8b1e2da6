// The window's menus against vrd-sim: each item reaches its flow, whose
// outcome the window tells in its status bar and message boxes. The clock
// and display test buttons against a scripted adapter.

#include "windowonsim.h"

#include "tests/support/processes.h"

#include "setup/app/tmainform.h"
#include "setup/app/widgetfields.h"

#include "link/clock.h"
#include "link/frame.h"
#include "link/linuxserialdriver.h"
#include "link/testing/fakeserialdriver.h"
#include "seam/messageseam.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QSettings>
#include <QTabWidget>

#include <functional>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace vrd;
using namespace vrd::setup;
using namespace vrd::setup::test;
using Icon = seam::MessageSeam::Icon;

namespace {

using WindowOnFaultySim = WindowOnSimulator;

// One row of the table that the read/write test walks: the action's object name, the page made
// active before it is triggered, and what the last message box and the two status-bar panels must
// hold afterwards.
struct MenuCase {
    const char *item;
    Page page;
    const char *message;   // "text|caption" of the last message
    const char *panel0;
    const char *panel1;
};

// All cases run in order on one window against one simulator. The reads come first, so the writes
// encode fields the terminal has just filled. The checks after the loop rely on the whole-terminal
// read having brought in the identity and the rule table.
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
    const bool pagesBuilt = PagesBuilt();
    for (const MenuCase &c : cases) {
        SCOPED_TRACE(c.item);
        // A write encodes every page's fields, so without built pages only the read items run.
        // Matching "Write" in the object name picks out BlockWriteN and DevWriteN.
        if (!pagesBuilt && QByteArray(c.item).contains("Write"))
            continue;
        // A block item acts on the unit of the active page, so the page is set before each
        // trigger. The whole-terminal items still report "Устройство" in panel 0 whatever page is
        // active.
        window->SetActivePage(c.page);
        Trigger(c.item);
        // Last() yields the newest message as "text|caption", the same form as the message field
        // of each case.
        EXPECT_EQ(Last(), QString::fromUtf8(c.message));
        EXPECT_EQ(messages.messages.constLast().icon, Icon::Information);
        EXPECT_EQ(window->Panel(0), QString::fromUtf8(c.panel0));
        EXPECT_EQ(window->Panel(1), QString::fromUtf8(c.panel1));
    }
    // What was read is in the window: the identity and the rule table.
    EXPECT_EQ(window->Fields().Text(QStringLiteral("DevSerialLabeledEdit")), QStringLiteral("012345"));
    // The rule table read with the terminal has twelve rows, the same count the file-load and
    // re-read checks expect.
    EXPECT_EQ(window->Rules().Count(), 12);
}

// The window is shown and activated so that focus can be checked. The pulse field is emptied while
// another page is active, and panel 1 is cleared first. An untouched panel afterwards shows the
// write stopped at the check, before any read or write status was set.
TEST_F(WindowOnSim, AFieldFailingItsCheckIsMarkedAndNothingIsWritten)
{
    window->show();
    window->activateWindow();
    // hasFocus() is only reliable once the window is really active, so the test waits for that
    // before anything else.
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
    EXPECT_EQ(Last(), QStringLiteral("Проверьте введенные параметры!\rДлительность импульсов для выходов Out1 и "
                                     "Out2, мс: целое число от 0 до 65535|Блок газоанализатора"));
    EXPECT_EQ(messages.messages.constLast().icon, Icon::Warning);
    // A failed check both marks the offending field and moves focus into its widget, even though
    // the edit was made while a different page was active.
    EXPECT_TRUE(window->Fields().IsMarked(pulse));
    EXPECT_TRUE(window->Fields().FocusWidget(pulse)->hasFocus());
    EXPECT_EQ(window->Panel(1), QString());
}

// The save dialog is checked for its mode, its preset name and its filter list. Then the window is
// changed and the file loaded back, which must restore both the fields and the rule table.
TEST_F(WindowOnSim, FileItemsSaveAndLoadThroughTheirDialogs)
{
    Trigger("DevReadN");
    const QString file = dir.filePath(QStringLiteral("012345.acf"));
    window->SetActivePage(Page::Rs485);
    messages.fileAnswers = {file};
    Trigger("FileWriteN");
    ASSERT_EQ(messages.fileDialogs.size(), 1);
    EXPECT_TRUE(messages.fileDialogs[0].save);
    // With the RS-485 page active, the suggested file name is that unit's serial field, not the
    // terminal's.
    EXPECT_EQ(messages.fileDialogs[0].preset, window->Fields().Text(QStringLiteral("RS485SerialLabeledEdit")));
    EXPECT_TRUE(messages.fileDialogs[0].filter.startsWith(QStringLiteral("Все блоки")));
    EXPECT_TRUE(messages.fileDialogs[0].filter.contains(QStringLiteral("Блок RS-485")));
    EXPECT_EQ(Last(), QStringLiteral("Конфигурация успешно сохранена в файл '%1'!|Устройство").arg(file));
    EXPECT_EQ(window->Panel(0), QStringLiteral("Устройство"));

    // Changed in the window, then loaded back from the file.
    window->Fields().SetText(QStringLiteral("DevPulseLabeledEdit"), QStringLiteral("1"));
    // The rules are cleared so that a count of twelve after the load can only have come from the
    // file.
    window->Rules().Clear();
    window->SetActivePage(Page::GasAnalyser);
    messages.fileAnswers = {file};
    Trigger("FileReadN");
    ASSERT_EQ(messages.fileDialogs.size(), 2);
    EXPECT_FALSE(messages.fileDialogs[1].save);
    EXPECT_TRUE(messages.fileDialogs[1].filter.contains(QStringLiteral("Газоанализатор")));
    EXPECT_EQ(Last(), QStringLiteral("Конфигурация успешно загружена из файла '%1'!|Устройство").arg(file));
    // The value read from the terminal is not fixed by the test, so the check is only that the
    // edited "1" was replaced.
    EXPECT_NE(window->Fields().Text(QStringLiteral("DevPulseLabeledEdit")), QStringLiteral("1"));
    EXPECT_EQ(window->Rules().Count(), 12);

    // A cancelled dialog does nothing.
    const int shown = static_cast<int>(messages.messages.size());
    // No file answer is queued for this trigger, and the number of messages taken just before must
    // not grow.
    Trigger("FileReadN");
    EXPECT_EQ(messages.messages.size(), shown);
}

// The file dialogs open where the last one was left, in this run and the next;
// the open dialog shows every kind of settings file first.
TEST_F(WindowOnSim, FileDialogsStartInTheFolderLastUsed)
{
    // A save into a nested folder is followed by a cancelled open. The open dialog's preset then
    // joins that folder with the serial, and its first filter lists all four settings extensions.
    Trigger("DevReadN");
    const QString serial = window->Fields().Text(QStringLiteral("DevSerialLabeledEdit"));
    ASSERT_EQ(serial, QStringLiteral("012345"));
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("field/site")));
    const QString folder = dir.filePath(QStringLiteral("field/site"));
    const QString file = folder + QStringLiteral("/saved.acf");

    messages.fileAnswers = {file};
    Trigger("FileWriteN");
    ASSERT_TRUE(QFileInfo::exists(file));
    // An empty answer is the cancelled open dialog.
    messages.fileAnswers = {QString()};
    Trigger("FileReadN");
    ASSERT_EQ(messages.fileDialogs.size(), 2);
    EXPECT_EQ(messages.fileDialogs[0].preset, serial);
    EXPECT_EQ(messages.fileDialogs[1].preset, folder + QStringLiteral("/012345"));
    EXPECT_EQ(messages.fileDialogs[1].filter.section(QStringLiteral(";;"), 0, 0),
              QStringLiteral("Все файлы настроек (*.acf *.dcf *.ccf *.rcf)"));

    // A cancelled dialog keeps the folder; the next run starts there.
    window.reset();
    seam::RecordingMessageSeam later;
    TMainForm::Environment environment;
    environment.messages = &later;
    TMainForm next(environment);
    // The new window's serial field is set by hand, so the preset shows the file name following
    // the current serial and the folder following the last use.
    next.Fields().SetText(QStringLiteral("DevSerialLabeledEdit"), QStringLiteral("777"));
    // This window is not the fixture's, so its action is found by object name and triggered
    // directly.
    next.findChild<QAction *>(QStringLiteral("FileWriteN"))->trigger();
    ASSERT_EQ(later.fileDialogs.size(), 1);
    EXPECT_EQ(later.fileDialogs[0].preset, folder + QStringLiteral("/777"));
}

// A unit whose read fails midway is named, its tab says that it holds no
// terminal values, and a whole-terminal write asks before writing it.
TEST_F(WindowOnFaultySim, APageWhoseReadFailedIsMarkedAndAskedAboutBeforeAWrite)
{
    // The second C5 is the interface unit's last read frame (the first asks for the unit).
    Start(kTerminal, {QStringLiteral("--fault"), QStringLiteral("sum@C5#2")});
    // A local reference shadows the fixture's pointer so the rest of the test can use the window
    // directly.
    TMainForm &window = *this->window;
    auto *tabs = window.findChild<QTabWidget *>(QStringLiteral("MainPageControl"));
    ASSERT_TRUE(tabs);

    // The click handler is called directly instead of through the menu action.
    window.DevReadNClick();
    ASSERT_EQ(messages.messages.size(), 1);
    EXPECT_EQ(messages.messages[0].text,
              QStringLiteral("Загружены настройки из:\r\r1) Газоанализатора\r2) RS-485\r\rНе загружены настройки из:"
                             "\r\r1) Блока сопряжения: ошибка загрузки (Неверная контрольная сумма ответа)\r\r"
                             "На страницах этих блоков не настройки терминала."));
    EXPECT_EQ(messages.messages[0].icon, Icon::Warning);
    EXPECT_EQ(window.Panel(1), QStringLiteral("Настройки загружены не полностью"));
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("Газоанализатор"));
    EXPECT_EQ(tabs->tabText(1), QStringLiteral("Блок сопряжения (не загружено)"));
    EXPECT_EQ(window.PageSource(Page::Interface), TMainForm::Source::ReadFailed);
    // After this partial read the rule table stays empty; the interface-unit read later fills it.
    EXPECT_EQ(window.Rules().Count(), 0);
    QDir().mkpath(QStringLiteral(VRD_BINARY_DIR "/screenshots"));
    EXPECT_TRUE(window.grab().save(QStringLiteral(VRD_BINARY_DIR "/screenshots/setup_read_failed_page.png")));

    // The write asks about that page, Enter answering No; No writes nothing.
    messages.answers = {seam::MessageSeam::Answer::No};
    // Panel 1 is preset so that an unchanged value after the No shows the write never started.
    window.SetPanel(1, QStringLiteral("before"));
    window.DevWriteNClick();
    ASSERT_EQ(messages.messages.size(), 2);
    EXPECT_EQ(messages.messages[1].text, QStringLiteral("Страница \"Блок сопряжения\": её загрузка с терминала не "
                                                        "удалась. Записать её значения в терминал?"));
    // YesNoDefaultNo is what makes Enter answer No.
    EXPECT_EQ(messages.messages[1].buttons, seam::MessageSeam::Buttons::YesNoDefaultNo);
    EXPECT_EQ(window.Panel(1), QStringLiteral("before"));

    // Read again whole, the page holds the terminal's values.
    window.SetActivePage(Page::Interface);
    // A block read of just the failed unit clears its state: the tab loses its suffix and the rule
    // table arrives with it.
    window.BlockReadNClick();
    EXPECT_EQ(messages.messages.constLast().text, QStringLiteral("Загружены настройки блока сопряжения!"));
    EXPECT_EQ(tabs->tabText(1), QStringLiteral("Блок сопряжения"));
    EXPECT_EQ(window.Rules().Count(), 12);
}

// A unit the terminal does not have is not asked about before a write.
TEST_F(WindowOnFaultySim, AnAbsentUnitsPageIsNotAskedAbout)
{
    // The simulator is started from an inline description in which the interface unit is missing.
    Start(QStringLiteral(R"({"serial": "012345", "version": "3.05", "units": {"interface": false, "rs485": true}})"));
    TMainForm &window = *this->window;
    window.DevReadNClick();
    EXPECT_EQ(window.PageSource(Page::Interface), TMainForm::Source::Absent);
    if (!PagesBuilt())
        return;
    messages.messages.clear();
    window.DevWriteNClick();
    // A single box means no question came before the write. The summary lists only the two units
    // that are present.
    ASSERT_EQ(messages.messages.size(), 1);
    EXPECT_EQ(messages.messages[0].text,
              QStringLiteral("Записаны настройки для:\r\r1) Газоанализатора\r2) Блока RS-485\r"));
}

// Edits not yet written or saved are not lost without a question whose
// default is No: leaving, reading the terminal, loading a file.
TEST_F(WindowOnSim, UnwrittenChangesAreNotLostWithoutAsking)
{
    using Answer = seam::MessageSeam::Answer;
    // The same question and default must appear on every path that would discard edits.
    const QString question =
        QStringLiteral("Настройки изменены и не записаны. Изменения будут потеряны.\rПродолжить?");
    const QString pulse = QStringLiteral("DevPulseLabeledEdit");
    window->show();
    Trigger("DevReadN");
    const QString read = window->Fields().Text(pulse);
    EXPECT_FALSE(window->HasUnwrittenChanges());
    window->Fields().SetText(pulse, QStringLiteral("77"));
    EXPECT_TRUE(window->HasUnwrittenChanges());

    // Each step names a path that would drop the edit, for SCOPED_TRACE, paired with the action
    // that takes it.
    struct Step {
        const char *name;
        std::function<void()> act;
    };
    const std::vector<Step> steps = {
        {"Выход", [&] { window->CloseButtonClick(); }},
        {"the close box", [&] { window->close(); }},
        {"reading the terminal", [&] { Trigger("DevReadN"); }},
        {"reading the unit", [&] { Trigger("BlockReadN"); }},
        {"loading a file", [&] { messages.fileAnswers = {dir.filePath(QStringLiteral("x.acf"))}; Trigger("FileReadN"); }},
    };
    // Each step is answered No, with the messages and file dialogs reset first. The step must then
    // show exactly the question, open no file dialog (the question comes before the dialog), keep
    // the window visible and keep the edited value.
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        messages.messages.clear();
        messages.fileDialogs.clear();
        messages.answers = {Answer::No};
        step.act();
        ASSERT_EQ(messages.messages.size(), 1);
        EXPECT_EQ(messages.messages[0].text, question);
        EXPECT_EQ(messages.messages[0].buttons, seam::MessageSeam::Buttons::YesNoDefaultNo);
        EXPECT_TRUE(messages.fileDialogs.isEmpty());
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->Fields().Text(pulse), QStringLiteral("77"));
    }

    // Yes goes on: the terminal's value is back, and nothing is left to ask about.
    messages.messages.clear();
    // With Yes, the read that follows the question replaces the edit with the terminal's value.
    messages.answers = {Answer::Yes};
    Trigger("DevReadN");
    EXPECT_EQ(messages.messages.first().text, question);
    EXPECT_EQ(window->Fields().Text(pulse), read);
    messages.messages.clear();
    // After that read nothing is unwritten, so closing asks nothing and hides the window.
    window->CloseButtonClick();
    EXPECT_TRUE(messages.messages.isEmpty());
    EXPECT_FALSE(window->isVisible());
}

// A whole-window save or a complete write leaves nothing unwritten.
TEST_F(WindowOnSim, SavingOrWritingLeavesNothingToAskAbout)
{
    // A whole-window file save clears the unwritten state. A block write clears it only for its
    // own unit, and a complete write clears the rest.
    Trigger("DevReadN");
    const QString pulse = QStringLiteral("DevPulseLabeledEdit");
    window->Fields().SetText(pulse, QStringLiteral("77"));
    messages.fileAnswers = {dir.filePath(QStringLiteral("saved.acf"))};
    Trigger("FileWriteN");
    EXPECT_FALSE(window->HasUnwrittenChanges());
    window->Fields().SetText(pulse, QStringLiteral("78"));
    const bool pagesBuilt = PagesBuilt();
    if (!pagesBuilt)
        return;
    // A unit's write leaves another page's edit unwritten.
    window->SetActivePage(Page::Rs485);
    // The pulse edit is not on the RS-485 page, so it is still unwritten after this write.
    Trigger("BlockWriteN");
    EXPECT_EQ(window->Panel(1), QStringLiteral("Настройки записаны"));
    EXPECT_TRUE(window->HasUnwrittenChanges());
    Trigger("DevWriteN");
    EXPECT_EQ(window->Panel(1), QStringLiteral("Настройки записаны"));
    EXPECT_FALSE(window->HasUnwrittenChanges());
}

// The window in front of an adapter that acknowledges every request to the
// gas analyser, or cannot be opened; each box notes the requests sent before it.
struct WindowOnScriptedAdapter : ::testing::Test {
    // One shown box, with a copy of the requests sent up to the moment it appeared.
    struct Shown {
        QString message;   // "text|caption|icon"
        QStringList sentBefore;
    };

    // Records every box into the rig and the shared sequence. Plain boxes get Ok, and questions
    // take the next queued answer or Yes when none is left. File dialogs always return an empty
    // name, and a text input returns its proposed value unchanged.
    class NotingSeam final : public seam::MessageSeam
    {
    public:
        explicit NotingSeam(WindowOnScriptedAdapter &rig) : m_rig(rig) {}
        Answer Show(const QString &text, const QString &caption, Icon icon, Buttons buttons) override
        {
            // m_rig.sent is copied into the entry, so sentBefore keeps the list as it stood when
            // the box opened.
            m_rig.shown.append({text + u'|' + caption + u'|' + QString::number(int(icon)), m_rig.sent});
            m_rig.sequence << m_rig.shown.constLast().message;
            if (buttons != Buttons::YesNo && buttons != Buttons::YesNoDefaultNo)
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

    // Fixed clock and fixed "now", so the frames the clock flow sends are always the same. The
    // factory builds a new fake driver each time the window asks for one, reading openStatus at
    // that moment.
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
                // The four leading bytes and the last byte are dropped, and the rest recorded as
                // lowercase hex, the form of the expected lists such as "d001".
                sent << QString::fromLatin1(frame.mid(4, frame.size() - 5).toHex());
                sequence << sent.constLast();
                // The panel text and the override cursor are captured while the request is in
                // flight; -1 records that no override cursor was set.
                panelsWhileSent << window->Panel(1);
                cursorsWhileSent << (QApplication::overrideCursor() ? int(QApplication::overrideCursor()->shape()) : -1);
                const std::uint8_t ack[] = {1};
                link::FrameBuffer answer;
                // Whatever was asked, the answer is a frame from the gas analyser carrying the
                // single byte 1. BuildFrame fills the buffer and returns its length.
                const std::size_t n = link::BuildFrame(link::GasAnalyser, ack, answer);
                return QByteArray(reinterpret_cast<const char *>(answer), static_cast<qsizetype>(n));
            };
            return driver;
        };
        // The window is built last, once the environment refers to every rig member.
        window = std::make_unique<TMainForm>(environment);
    }

    QStringList Messages() const
    {
        QStringList out;
        for (const Shown &s : shown)
            out << s.message;
        return out;
    }

    // Declaration order matters: boxes takes *this, and window is declared last. It is therefore
    // destroyed first, before the seam and clock it points to.
    link::VirtualClock clock;
    link::DriverStatus openStatus = link::StatusOk;
    NotingSeam boxes{*this};
    QList<seam::MessageSeam::Answer> answers;
    QStringList sent;
    QStringList panelsWhileSent;
    QList<int> cursorsWhileSent;
    QList<Shown> shown;
    // The requests sent and the boxes shown, in one sequence.
    QStringList sequence;
    std::unique_ptr<TMainForm> window;
};

// Builds the same "text|caption|icon" form that NotingSeam records, with the icon as its integer
// value.
QString Box(const char *text, const char *caption, Icon icon)
{
    return QString::fromUtf8(text) + u'|' + QString::fromUtf8(caption) + u'|' + QString::number(int(icon));
}

// The first click is answered No and nothing is sent. The second gets the default Yes, and the
// sequence shows the question before all three requests and the result box after them.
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

// While the terminal is asked, the wait cursor and the waiting text show;
// both go once it has answered.
TEST_F(WindowOnScriptedAdapter, WaitingForTheTerminalIsShown)
{
    window->SetPanel(1, QStringLiteral("before"));
    answers = {seam::MessageSeam::Answer::Yes};
    // The clock flow asks the adapter three times; each sees the window waiting.
    window->SynchroBitBtnClick();
    // The clock flow sends three requests, and each captured panel and cursor belongs to one of
    // them.
    ASSERT_EQ(sent.size(), 3);
    for (const QString &panel : panelsWhileSent)
        EXPECT_EQ(panel, QStringLiteral("Ожидание ответа терминала…"));
    for (int shape : cursorsWhileSent)
        EXPECT_EQ(shape, int(Qt::WaitCursor));
    EXPECT_EQ(panelsWhileSent.size(), 3);
    // Once the flow ends, no override cursor remains and panel 1 is back to its earlier text.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(window->Panel(1), QStringLiteral("before"));
}

// F5 reads the terminal.
TEST_F(WindowOnScriptedAdapter, F5ReadsTheTerminal)
{
    // A key press only reaches the window's shortcut once it is shown and active.
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(window.get(), Qt::Key_F5);
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_EQ(sent.first(), QStringLiteral("c3"));
}

// The display-test box appears after the first two requests. The closing request is sent only
// after it is dismissed, so it stays open in service mode.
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
    // Set before the trigger, since the factory applies it to each driver it creates.
    openStatus = link::StatusDeviceNotFound;
    const QStringList expected = {Box("Ошибка открытия устройства (2)", "Ошибка", Icon::Error),
                                  Box("Устройство отсутствует!", "Блок газоанализатора", Icon::Error)};
    window->SetPanel(0, QStringLiteral("before"));
    window->DevReadNClick();
    // The driver's own error box comes first, then the flow's; neither flow adds anything after
    // them.
    EXPECT_EQ(Messages(), expected);
    shown.clear();
    window->DisplayTestBitBtnClick();
    EXPECT_EQ(Messages(), expected);
    // Panel 0 keeps its text and no request is sent when the adapter cannot be opened.
    EXPECT_EQ(window->Panel(0), QStringLiteral("before"));
    EXPECT_TRUE(sent.isEmpty());
}

} // namespace
