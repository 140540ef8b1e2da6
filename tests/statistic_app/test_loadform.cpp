// The download dialog against the simulated terminal on a pseudo-terminal.

#include "appfixture.h"

#include "statistic/app/loadform.h"

#include "link/linuxserialdriver.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QStatusBar>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <memory>

using namespace vrd;
using namespace vrd::statistic;
using namespace vrd::statistic::testing;

namespace {

// The real driver, with a look at the window each time the link is opened.
class WatchedDriver final : public link::SerialDriver
{
public:
    // Owns the real driver and passes every call through unchanged; only Open does more.
    explicit WatchedDriver(std::unique_ptr<link::SerialDriver> real) : m_real(std::move(real)) {}

    link::DriverStatus Open(int deviceIndex) override
    {
        // Runs before the real Open, so the hook sees the dialog as it is just before the link is
        // tried.
        if (onOpen)
            onOpen();
        return m_real->Open(deviceIndex);
    }
    link::DriverStatus SetBaudRate(std::uint32_t baud) override { return m_real->SetBaudRate(baud); }
    link::DriverStatus SetTimeouts(std::uint32_t readMs, std::uint32_t writeMs) override
    {
        return m_real->SetTimeouts(readMs, writeMs);
    }
    link::DriverStatus SetDataCharacteristics(std::uint8_t wordLength, std::uint8_t stopBits,
                                              std::uint8_t parity) override
    {
        return m_real->SetDataCharacteristics(wordLength, stopBits, parity);
    }
    link::DriverStatus Write(const std::uint8_t *data, std::uint32_t count, std::uint32_t *written) override
    {
        return m_real->Write(data, count, written);
    }
    link::DriverStatus GetQueueStatus(std::uint32_t *queued) override { return m_real->GetQueueStatus(queued); }
    link::DriverStatus Read(std::uint8_t *data, std::uint32_t count, std::uint32_t *returned) override
    {
        return m_real->Read(data, count, returned);
    }
    link::DriverStatus PurgeRx() override { return m_real->PurgeRx(); }
    link::DriverStatus Close() override { return m_real->Close(); }
    void WaitForInput(link::Clock &clock, int ms, std::uint32_t wanted) override
    {
        m_real->WaitForInput(clock, ms, wanted);
    }
    QString PortName() const override { return m_real->PortName(); }

    // Empty unless a test sets it; a test that sets it to a lambda over its own locals resets it
    // to nullptr before those locals go.
    std::function<void()> onOpen;

private:
    std::unique_ptr<link::SerialDriver> m_real;
};

// vrd-sim with its default terminal: 012345, version 3.05, 40 log entries
// read in blocks of 15, 15 and 10.
class StatisticDownload : public WindowFixture
{
protected:
    // Starts the simulator before the window is built, so the link path exists by the time a
    // driver opens it.
    void SetUp() override
    {
        WindowFixture::SetUp();
        m_link = m_dir.filePath(QStringLiteral("port"));
        // The simulator's stderr goes to the test's own, while its stdout stays readable for the
        // ready line StartSim waits for.
        m_sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        StartSim({});

        const QString link = m_link;
        // The window gets a factory: each driver it makes is a WatchedDriver over the Linux driver
        // on the simulator's link, and m_driver is set to the latest one.
        Window([this, link] {
            auto driver = std::make_unique<WatchedDriver>(std::make_unique<link::LinuxSerialDriver>(link));
            m_driver = driver.get();
            return driver;
        }).show();
        // The simulated log is not from this week: show every date.
        Control<QToolButton>("FilterSpeedButton")->setChecked(false);
        // Makes the unchecked button take effect at once.
        m_window->ApplyFilter();
    }

    void TearDown() override
    {
        // The window goes first, then the simulator is stopped.
        WindowFixture::TearDown();
        StopSim();
    }

    void StopSim()
    {
        // Does nothing when the simulator is not running; otherwise it is asked to terminate and
        // given up to 5 s to exit.
        if (m_sim.state() != QProcess::NotRunning) {
            m_sim.terminate();
            m_sim.waitForFinished(5000);
        }
    }

    // (Re)starts the simulator on the same link, with `options` such as faults.
    void StartSim(const QStringList &options)
    {
        // A running simulator is stopped first, so only one process serves the link.
        StopSim();
        m_sim.start(QStringLiteral(VRD_BINARY_DIR "/sim/vrd-sim"), QStringList{QStringLiteral("--link"), m_link} + options);
        ASSERT_TRUE(m_sim.waitForStarted(5000)) << m_sim.errorString().toStdString();
        // The simulator's first line of output must be the link path; waiting for it keeps the
        // test from opening the link before the simulator has made it.
        ASSERT_TRUE(m_sim.waitForReadyRead(5000));
        ASSERT_EQ(m_sim.readLine().trimmed(), QFile::encodeName(m_link));
    }

    // Counts every stored row through ForEachRow with an empty filter, and the callback returns
    // true to go on. A store error fails the test without stopping it, and the count so far is
    // returned.
    int StoredRows()
    {
        int n = 0;
        QString error;
        EXPECT_TRUE(m_window->Store().ForEachRow({}, [&](const TestRow &) { return ++n, true; }, &error))
            << error.toStdString();
        return n;
    }

    // Reads a label of the download dialog by its object name.
    QString Text(const char *name) { return m_window->LoadForm()->findChild<QLabel *>(QString::fromLatin1(name))->text(); }

    QString m_link;
    QProcess m_sim;
    // Not owned: points at the driver the window made most recently.
    WatchedDriver *m_driver = nullptr;
};

TEST_F(StatisticDownload, CompletesAndTheWindowShowsTheTerminal)
{
    TLoadForm *dialog = m_window->LoadForm();
    auto *bar = dialog->findChild<QProgressBar *>(QStringLiteral("LoadProgressBar"));
    auto *button = dialog->findChild<QPushButton *>(QStringLiteral("StopCloseBitBtn"));
    QString records, remaining, caption, id;
    int refreshes = 0;
    bool barFull = false;
    // Counts progress refreshes; at least one is expected over the three blocks.
    QObject::connect(dialog, &TLoadForm::Refreshed, dialog, [&] { ++refreshes; });
    // completed is checked to be true here, since the simulator's whole log is expected to be
    // read.
    QObject::connect(dialog, &TLoadForm::DownloadFinished, dialog, [&](bool completed) {
        EXPECT_TRUE(completed);
        // Seen as the user sees it, before anyone answers.
        QTimer::singleShot(0, dialog, [&] {
            id = Text("IDStaticText");
            records = Text("RecordsCountStaticText");
            remaining = Text("ElapsedStaticText");
            caption = button->text();
            // 40 is the simulator's log size, so a full bar has both its maximum and its value at
            // 40.
            barFull = bar->maximum() == 40 && bar->value() == 40;
            EXPECT_TRUE(dialog->grab().save(ScreenshotPath(QStringLiteral("statistic_download.png"))));
            button->click();
        });
    });
    // The download runs inside this click, which returns once the deferred click has closed the
    // dialog; the checks below therefore see the final state.
    QTest::mouseClick(Control<QPushButton>("LoadBitBtn"), Qt::LeftButton);

    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Загрузка данных"));
    EXPECT_EQ(id, QStringLiteral("012345: 3.05"));
    EXPECT_EQ(records, QStringLiteral("40 из 40"));
    EXPECT_EQ(remaining, QStringLiteral("Завершено"));
    EXPECT_EQ(caption, QStringLiteral("Закрыть"));
    EXPECT_TRUE(barFull);
    EXPECT_GE(refreshes, 1);
    EXPECT_TRUE(m_messages.messages.isEmpty());
    // The link must be closed once the dialog is.
    EXPECT_FALSE(dialog->Device().Channel().IsOpen());

    // OK: the terminal is selected and its rows are in view.
    EXPECT_EQ(Control<QComboBox>("DeviceComboBox")->currentText(), QStringLiteral("012345"));
    EXPECT_EQ(StoredRows(), 40);
    EXPECT_EQ(Shown().size(), 40);

    // Right after: nothing new, a message instead of the dialog.
    QTest::mouseClick(Control<QPushButton>("LoadBitBtn"), Qt::LeftButton);
    // A second click finds all 40 records of the terminal stored already, so a single warning is
    // shown, the dialog stays hidden and the count is unchanged.
    ASSERT_EQ(m_messages.messages.size(), 1);
    EXPECT_EQ(m_messages.messages[0].text, QStringLiteral("Нет новых записей!"));
    EXPECT_EQ(m_messages.messages[0].caption, QStringLiteral("ВИРДАН!"));
    EXPECT_EQ(m_messages.messages[0].icon, seam::MessageSeam::Icon::Warning);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(StoredRows(), 40);

    // Both attempts are in the journal with the port the adapter was on.
    QList<DownloadEntry> journal;
    QString error;
    ASSERT_TRUE(m_window->Store().Downloads({}, &journal, &error)) << error.toStdString();
    // One entry for the full download and one for the attempt that found nothing new.
    ASSERT_EQ(journal.size(), 2);
    for (const DownloadEntry &entry : std::as_const(journal))
        EXPECT_EQ(entry.port, m_link);
}

// The terminal's log is older than the week shown: after the download the
// range takes in the rows just stored, and the status bar says so.
TEST_F(StatisticDownload, TheRowsJustStoredAreInViewWhateverTheirDates)
{
    // With the filter on, the range starts at today minus 6 days.
    Control<QToolButton>("FilterSpeedButton")->setChecked(true);
    m_window->ApplyFilter();
    const QDate today = QDate::currentDate();
    ASSERT_EQ(Control<QDateEdit>("DateTimePicker1")->date(), today.addDays(-6));
    TLoadForm *dialog = m_window->LoadForm();
    QObject::connect(dialog, &TLoadForm::DownloadFinished, dialog, [&](bool) {
        QTimer::singleShot(0, dialog, [&] {
            dialog->findChild<QPushButton *>(QStringLiteral("StopCloseBitBtn"))->click();
        });
    });
    QTest::mouseClick(Control<QPushButton>("LoadBitBtn"), Qt::LeftButton);

    QDate oldest, newest;
    QString error;
    // Finds the oldest and newest dates of the stored rows; an invalid date means no row has been
    // seen yet.
    ASSERT_TRUE(m_window->Store().ForEachRow({}, [&](const TestRow &row) {
        const QDate day = FromOleDate(row.DateTime).date();
        oldest = oldest.isValid() ? qMin(oldest, day) : day;
        newest = newest.isValid() ? qMax(newest, day) : day;
        return true;
    }, &error)) << error.toStdString();
    // A precondition on the simulated data: without it the range would not need widening, and the
    // checks below would show nothing.
    ASSERT_LT(oldest, today.addDays(-6)) << "the simulated log lies before the week shown";
    EXPECT_TRUE(Control<QToolButton>("FilterSpeedButton")->isChecked());
    // The range is widened to the rows: it starts at the oldest and ends at today or the newest
    // row, whichever is later.
    EXPECT_EQ(Control<QDateEdit>("DateTimePicker1")->date(), oldest);
    EXPECT_EQ(Control<QDateEdit>("DateTimePicker2")->date(), qMax(today, newest));
    EXPECT_EQ(Shown().size(), 40);
    // Both dates appear in dd.MM.yyyy form.
    EXPECT_EQ(m_window->StatusBar()->currentMessage(),
              QStringLiteral("Загружено записей: 40 (%1 – %2). Период расширен, чтобы показать их.")
                  .arg(oldest.toString(QStringLiteral("dd.MM.yyyy")), newest.toString(QStringLiteral("dd.MM.yyyy"))));
    // The next change of the filter is the user's: the word goes.
    Control<QCheckBox>("OnlyResultCheckBox")->click();
    EXPECT_TRUE(m_window->StatusBar()->currentMessage().isEmpty());
}

TEST_F(StatisticDownload, StoppingKeepsTheBlocksBeforeOnly)
{
    // Three ways to stop, run in turn against the same window.
    struct Case {
        const char *name;
        std::function<void(TLoadForm *)> stop;
    };
    const QList<Case> cases = {
        {"button", [](TLoadForm *d) { d->findChild<QPushButton *>(QStringLiteral("StopCloseBitBtn"))->click(); }},
        {"Esc", [](TLoadForm *d) { QTest::keyClick(d, Qt::Key_Escape); }},
        {"close box", [](TLoadForm *d) { d->close(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each round starts from an empty table, so the terminal's whole log is new.
        QSqlQuery(dynamic_cast<SqliteTestStore &>(m_window->Store()).Database()).exec(QStringLiteral("DELETE FROM Tests"));
        TLoadForm *dialog = m_window->LoadForm();
        bool stopped = false;
        // Refreshed carries the count read so far; stopped makes the stop happen only once, even
        // if more refreshes come while the dialog closes.
        const auto connection = QObject::connect(dialog, &TLoadForm::Refreshed, dialog, [&](const DownloadProgress &p) {
            // The first refresh comes after the first block of 15 was read.
            if (!stopped && p.read >= 15) {
                stopped = true;
                c.stop(dialog);
            }
        });
        // Kept to check that the stop does not switch the view's terminal.
        const int before = Control<QComboBox>("DeviceComboBox")->currentIndex();
        QTest::mouseClick(Control<QPushButton>("LoadBitBtn"), Qt::LeftButton);
        // The dialog lives on across rounds and the lambda refers to this round's locals, so it is
        // cut off before they go.
        QObject::disconnect(connection);

        EXPECT_TRUE(stopped);
        EXPECT_FALSE(dialog->isVisible());
        // Each way of stopping ends with the dialog rejected.
        EXPECT_EQ(dialog->result(), QDialog::Rejected);
        EXPECT_FALSE(dialog->Device().Channel().IsOpen());
        EXPECT_EQ(StoredRows(), 15);   // the block read after the stop is dropped
        // Not OK: the view keeps its terminal, but the stored rows are said
        // and the terminal is in the list at once.
        EXPECT_EQ(Control<QComboBox>("DeviceComboBox")->currentIndex(), before);
        EXPECT_GE(Control<QComboBox>("DeviceComboBox")->findText(QStringLiteral("012345")), 0);
        ASSERT_EQ(m_messages.messages.size(), 1);
        // 15 is the one block read before the stop.
        EXPECT_EQ(m_messages.messages[0].text, QStringLiteral("Загрузка остановлена.\nСохранено записей: 15"));
        EXPECT_EQ(m_messages.messages[0].icon, seam::MessageSeam::Icon::Information);
        // Cleared so that the next round again expects exactly one message.
        m_messages.messages.clear();
    }
}

// A block that cannot be read ends the download in a state that says so, with
// the count of what was stored; before the first answer the dialog says it is
// connecting.
TEST_F(StatisticDownload, AFailedBlockShowsTheFailureAndWhatWasStored)
{
    struct Case {
        const char *fault;
        int stored;
    };
    // Blocks of 15, 15 and 10: a wrong sum ends the download at that block.
    const QList<Case> cases = {{"sum@E6#1", 0}, {"sum@E6#2", 15}, {"sum@E6#3", 30}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fault);
        QSqlQuery(dynamic_cast<SqliteTestStore &>(m_window->Store()).Database()).exec(QStringLiteral("DELETE FROM Tests"));
        // Restarted with this round's fault only.
        StartSim({QStringLiteral("--fault"), QString::fromLatin1(c.fault)});
        TLoadForm *dialog = m_window->LoadForm();
        auto *bar = dialog->findChild<QProgressBar *>(QStringLiteral("LoadProgressBar"));
        auto *button = dialog->findChild<QPushButton *>(QStringLiteral("StopCloseBitBtn"));
        auto *state = dialog->findChild<QLabel *>(QStringLiteral("StateLabel"));
        bool visibleWhileConnecting = false;
        QString idWhileConnecting;
        // Open is called while the dialog is up, so the hook records whether the dialog is visible
        // and what its ID label says before any answer arrives.
        m_driver->onOpen = [&] {
            visibleWhileConnecting = dialog->isVisible();
            idWhileConnecting = Text("IDStaticText");
        };
        QString records, remaining, title, stateText;
        bool stateShown = false;
        int barValue = -1;
        const auto connection = QObject::connect(dialog, &TLoadForm::DownloadFinished, dialog, [&](bool completed) {
            EXPECT_FALSE(completed);
            QTimer::singleShot(0, dialog, [&] {
                records = Text("RecordsCountStaticText");
                remaining = Text("ElapsedStaticText");
                title = dialog->windowTitle();
                stateShown = state->isVisible();
                stateText = state->text();
                barValue = bar->value();
                // Only the round with 15 stored saves a picture, so a single screenshot is taken.
                if (c.stored == 15) {
                    EXPECT_TRUE(dialog->grab().save(ScreenshotPath(QStringLiteral("statistic_download_failed.png"))));
                }
                button->click();
            });
        });
        QTest::mouseClick(Control<QPushButton>("LoadBitBtn"), Qt::LeftButton);
        // Both hooks refer to this round's locals, so both are removed before the next round.
        QObject::disconnect(connection);
        m_driver->onOpen = nullptr;

        EXPECT_TRUE(visibleWhileConnecting);
        EXPECT_EQ(idWhileConnecting, TLoadForm::ConnectingText());
        EXPECT_EQ(StoredRows(), c.stored);
        // The second case, for example, shows "15 из 40" and a bar at 15.
        EXPECT_EQ(records, QStringLiteral("%1 из 40").arg(c.stored));
        EXPECT_EQ(barValue, c.stored);
        // After a failure, the remaining time is neither zero nor the finished word.
        EXPECT_NE(remaining, QStringLiteral("00:00:00"));
        EXPECT_NE(remaining, QStringLiteral("Завершено"));
        EXPECT_TRUE(title.contains(QStringLiteral("ошибка")));
        EXPECT_TRUE(stateShown);
        EXPECT_TRUE(stateText.contains(QStringLiteral("Сохранено записей: %1").arg(c.stored))) << stateText.toStdString();
        // The link's reason on a line of its own.
        EXPECT_TRUE(stateText.contains(QStringLiteral("Блок записей не получен.\nНеверная контрольная сумма ответа")))
            << stateText.toStdString();
        // The link ends closed even after a failure.
        EXPECT_FALSE(dialog->Device().Channel().IsOpen());
    }
}

// A terminal that does not answer: the window goes on painting while the link
// waits, and "Отмена" or Esc ends the waiting without a message.
TEST_F(StatisticDownload, CancelEndsTheWaitForASilentTerminal)
{
    // The same run, once with the button and once with Esc.
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Esc" : "Отмена");
        // Restarted for each round, so each round starts with a fresh terminal that does not
        // answer.
        StartSim({QStringLiteral("--fault"), QStringLiteral("none@C2#1")});
        TLoadForm *dialog = m_window->LoadForm();
        auto *button = dialog->findChild<QPushButton *>(QStringLiteral("StopCloseBitBtn"));
        bool waiting = false, enabled = false;
        QString id;
        // Runs only if the window's events are handled while the link waits.
        QTimer::singleShot(300, dialog, [&] {
            waiting = dialog->isVisible();
            // The stop button must stay usable while the link waits.
            enabled = button->isEnabled();
            id = Text("IDStaticText");
            if (escape)
                QTest::keyClick(dialog, Qt::Key_Escape);
            else
                button->click();
        });
        QTest::mouseClick(Control<QPushButton>("LoadBitBtn"), Qt::LeftButton);

        EXPECT_TRUE(waiting);
        EXPECT_TRUE(enabled);
        EXPECT_EQ(id, TLoadForm::ConnectingText());
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_FALSE(dialog->Device().Channel().IsOpen());
        // On failure the first message's text is printed; value(0) gives an empty message when
        // there is none.
        EXPECT_TRUE(m_messages.messages.isEmpty()) << m_messages.messages.value(0).text.toStdString();
        EXPECT_EQ(StoredRows(), 0);
    }
    // A healthy terminal afterwards downloads as usual.
    StartSim({});
    // Connecting from a zero timer waits for the event loop the click starts; SingleShotConnection
    // drops the connection after the first finish, so it cannot fire on later downloads.
    QTimer::singleShot(0, m_window->LoadForm(), [this] {
        QObject::connect(m_window->LoadForm(), &TLoadForm::DownloadFinished, m_window->LoadForm(), [this](bool) {
            QTimer::singleShot(0, m_window->LoadForm(), [this] {
                m_window->LoadForm()->findChild<QPushButton *>(QStringLiteral("StopCloseBitBtn"))->click();
            });
        }, Qt::SingleShotConnection);
    });
    QTest::mouseClick(Control<QPushButton>("LoadBitBtn"), Qt::LeftButton);
    // 40 rows show that the cancelled waits left the link usable.
    EXPECT_EQ(StoredRows(), 40);
}

// A block the database refuses to store: one message, its prefix once, the
// engine's own text after the Russian one.
// A journal the database refuses: the rows are stored, the dialog says that
// the download was not recorded, and no message box interrupts.
TEST_F(StatisticDownload, AJournalThatCannotBeWrittenIsSaidInTheDialog)
{
    // The trigger on Downloads inserts into gone, which is then dropped, so every journal insert
    // fails while the Tests table still takes rows.
    QSqlDatabase database = dynamic_cast<SqliteTestStore &>(m_window->Store()).Database();
    for (const char *statement : {"CREATE TABLE gone (x)",
                                  "CREATE TRIGGER refuse BEFORE INSERT ON Downloads BEGIN INSERT INTO gone VALUES (1); END",
                                  "DROP TABLE gone"})
        ASSERT_TRUE(QSqlQuery(database).exec(QString::fromLatin1(statement))) << statement;
    TLoadForm *dialog = m_window->LoadForm();
    auto *button = dialog->findChild<QPushButton *>(QStringLiteral("StopCloseBitBtn"));
    QString state;
    bool shown = false;
    const auto connection = QObject::connect(dialog, &TLoadForm::DownloadFinished, dialog, [&](bool completed) {
        // All the rows came, so completed is true even though the journal failed.
        EXPECT_TRUE(completed);
        QTimer::singleShot(0, dialog, [&] {
            auto *label = dialog->findChild<QLabel *>(QStringLiteral("StateLabel"));
            state = label->text();
            shown = label->isVisible();
            EXPECT_TRUE(dialog->grab().save(ScreenshotPath(QStringLiteral("statistic_download_journal.png"))));
            button->click();
        });
    });
    QTest::mouseClick(Control<QPushButton>("LoadBitBtn"), Qt::LeftButton);
    QObject::disconnect(connection);

    EXPECT_TRUE(shown);
    // Only the start of the text is fixed; the rest may carry the database's reason.
    EXPECT_TRUE(state.startsWith(QStringLiteral("Журнал загрузок не записан"))) << state.toStdString();
    EXPECT_TRUE(m_messages.messages.isEmpty());
    EXPECT_EQ(StoredRows(), 40);
}

TEST_F(StatisticDownload, AStoreFailureIsSaidOnce)
{
    QSqlDatabase database = dynamic_cast<SqliteTestStore &>(m_window->Store()).Database();
    // Cleared first, so the terminal's records are all new and the store really tries to write
    // them.
    QSqlQuery(database).exec(QStringLiteral("DELETE FROM Tests"));
    // With query_only on, SQLite refuses every write with its "readonly" error.
    ASSERT_TRUE(QSqlQuery(database).exec(QStringLiteral("PRAGMA query_only = ON")));
    TLoadForm *dialog = m_window->LoadForm();
    auto *button = dialog->findChild<QPushButton *>(QStringLiteral("StopCloseBitBtn"));
    const auto connection = QObject::connect(dialog, &TLoadForm::DownloadFinished, dialog, [&](bool completed) {
        // The store failure ends the download as not completed.
        EXPECT_FALSE(completed);
        QTimer::singleShot(0, dialog, [&] { button->click(); });
    });
    QTest::mouseClick(Control<QPushButton>("LoadBitBtn"), Qt::LeftButton);
    QObject::disconnect(connection);
    // Turned back off so the database takes writes again after this download.
    QSqlQuery(database).exec(QStringLiteral("PRAGMA query_only = OFF"));

    ASSERT_EQ(m_messages.messages.size(), 1);
    const QString text = m_messages.messages[0].text;
    EXPECT_TRUE(text.startsWith(QStringLiteral("Ошибка записи в базу данных: "))) << text.toStdString();
    // The prefix appears exactly once, and the engine's text containing "readonly" comes after it.
    EXPECT_EQ(text.count(QStringLiteral("Ошибка записи в базу данных")), 1) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("readonly"))) << text.toStdString();
    EXPECT_EQ(m_messages.messages[0].icon, seam::MessageSeam::Icon::Error);
    EXPECT_EQ(StoredRows(), 0);
}

} // namespace
