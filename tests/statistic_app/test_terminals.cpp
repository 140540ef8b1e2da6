// What the window knows of the terminals: the "Терминалы" dialog, the overdue
// count in the status bar, and the view read again when another program
// stores rows in the file.

#include "appfixture.h"
#include "otherprogram.h"

#include "statistic/app/terminalsform.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>

#include <functional>

using namespace vrd;
using namespace vrd::statistic;
using namespace vrd::statistic::testing;
using Outcome = DownloadEntry::Outcome;

namespace {

// Builds one journal entry for `device` that finished `daysAgo` whole days before now, in UTC, and
// started a minute earlier. The user is always "operator" and `reason` stays empty unless given.
// Times are relative to now, so the day counts the dialog shows do not depend on the day the test
// runs: daysAgo 30 gives "30" in the days column.
DownloadEntry Attempt(const QString &device, int daysAgo, Outcome outcome, const QString &host,
                      const QString &reason = {})
{
    DownloadEntry entry;
    entry.finished = QDateTime::currentDateTimeUtc().addDays(-daysAgo);
    entry.started = entry.finished.addSecs(-60);
    entry.deviceId = device;
    entry.host = host;
    entry.user = QStringLiteral("operator");
    entry.outcome = outcome;
    entry.reason = reason;
    return entry;
}

// Makes `count` rows for `device`, numbered 1 to `count` and one minute apart from a fixed
// morning. RowsOf(..., 12) gives rows 1 to 12 at 08:01 to 08:12, with the same last two arguments
// to Row for each.
QList<TestRow> RowsOf(const QString &device, int count)
{
    QList<TestRow> rows;
    for (int i = 1; i <= count; ++i)
        rows << Row(device, i, QDateTime(QDate(2025, 3, 1), QTime(8, 0)).addSecs(60 * i), 4, 0.1);
    return rows;
}

// Writes rows and journal entries to the file at m_path, then opens the main window with a
// settings file that names the overdue limit. Store and Journal run before OpenWindow, so the
// window finds the data when it opens.
class TerminalsWindow : public WindowFixture
{
protected:
    // 000001: collected yesterday. 000002: collected a month ago, failed
    // since. 000003: rows, never journalled. 000004: only ever failed.
    void StoreTerminals()
    {
        // 12, 3 and 1 rows, so the rows column reads 12, 3, 1, and 0 for 000004, which has none.
        Store(RowsOf(QStringLiteral("000001"), 12) + RowsOf(QStringLiteral("000002"), 3)
              + RowsOf(QStringLiteral("000003"), 1));
        // The host column expects pc-2 for 000002, the host of its success, not pc-1 where it
        // later failed. It expects nothing for 000004, whose only attempt failed. The outcome and
        // reason come from the newest attempt, while the days count from the last success.
        Journal({Attempt(QStringLiteral("000001"), 1, Outcome::Stored, QStringLiteral("pc-1")),
                 Attempt(QStringLiteral("000002"), 30, Outcome::Stored, QStringLiteral("pc-2")),
                 Attempt(QStringLiteral("000002"), 2, Outcome::Failed, QStringLiteral("pc-1"),
                         QStringLiteral("Терминал не отвечает")),
                 Attempt(QStringLiteral("000004"), 5, Outcome::Failed, QStringLiteral("pc-3"),
                         QStringLiteral("Порт занят"))});
    }

    // Opens its own store on the same file. A failed Open or RecordDownload ends the test through
    // ASSERT, which returns only from this method, so callers should not expect later steps of the
    // method to have run.
    void Journal(const QList<DownloadEntry> &entries)
    {
        SqliteTestStore store;
        QString error;
        ASSERT_TRUE(store.Open(m_path, &error)) << error.toStdString();
        for (const DownloadEntry &entry : entries)
            ASSERT_TRUE(store.RecordDownload(entry, &error)) << error.toStdString();
    }

    TMainForm &OpenWindow(int maxAgeDays)
    {
        // Truncate lets a second call in the same test replace the limit from the previous one.
        const QString config = m_dir.filePath(QStringLiteral("collect.conf"));
        QFile file(config);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QStringLiteral("[Collect]\nMaxAgeDays=%1\n").arg(maxAgeDays).toUtf8());
        file.close();
        TMainForm::Environment environment;
        environment.collectConfig = config;
        TMainForm &window = Window(std::move(environment));
        window.show();
        return window;
    }

    // Opens the dialog, runs `act` on it while it is open and closes it if
    // `act` did not.
    void WithDialog(const std::function<void(TTerminalsForm &)> &act)
    {
        bool seen = false;
        // The dialog runs modally inside the mouse click, so the check is queued first. The
        // zero-delay timer fires from the dialog's own event loop, when the form is the active
        // modal widget. `seen` shows afterwards that the timer ran at all, and rejecting a
        // still-open form lets mouseClick return.
        QTimer::singleShot(0, m_window.get(), [&] {
            auto *form = qobject_cast<TTerminalsForm *>(QApplication::activeModalWidget());
            ASSERT_NE(form, nullptr);
            seen = true;
            act(*form);
            if (form->isVisible())
                form->reject();
        });
        QTest::mouseClick(Control<QPushButton>("TerminalsBitBtn"), Qt::LeftButton);
        EXPECT_TRUE(seen);
    }

    // One column's texts, top to bottom as shown.
    static QStringList Column(TTerminalsForm &form, int column)
    {
        QStringList texts;
        const QAbstractItemModel *model = form.Table()->model();
        for (int r = 0; r < model->rowCount(); ++r)
            texts << model->index(r, column).data().toString();
        return texts;
    }

    // True only when every cell of the row has the foreground colour QColor(192, 0, 0). A cell
    // without a foreground role yields a default brush of another colour, so an uncoloured row is
    // false.
    static bool Red(TTerminalsForm &form, int row)
    {
        const QAbstractItemModel *model = form.Table()->model();
        for (int c = 0; c < model->columnCount(); ++c)
            if (model->index(row, c).data(Qt::ForegroundRole).value<QBrush>().color() != QColor(192, 0, 0))
                return false;
        return true;
    }
};

TEST_F(TerminalsWindow, TheDialogListsEveryTerminalAndOverdueOnesAreRed)
{
    StoreTerminals();
    OpenWindow(10);
    WithDialog([](TTerminalsForm &form) {
        using C = TTerminalsForm;
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Терминалы"));
        EXPECT_EQ(Column(form, C::DeviceColumn), QStringList({"000001", "000002", "000003", "000004"}));
        EXPECT_EQ(Column(form, C::HostColumn), QStringList({"pc-1", "pc-2", "", ""}));
        EXPECT_EQ(Column(form, C::RowsColumn), QStringList({"12", "3", "1", "0"}));
        EXPECT_EQ(Column(form, C::OutcomeColumn), QStringList({"загружено", "ошибка", "", "ошибка"}));
        EXPECT_EQ(Column(form, C::ReasonColumn), QStringList({"", "Терминал не отвечает", "", "Порт занят"}));
        // "—" marks a terminal with no successful download: 000003 has rows but no journal entry,
        // and 000004 has only a failure.
        EXPECT_EQ(Column(form, C::DaysColumn), QStringList({"1", "30", "—", "—"}));
        EXPECT_EQ(Column(form, C::LastSuccessColumn)[2], QStringLiteral("—"));
        EXPECT_FALSE(Red(form, 0));
        // With a limit of 10 days, 000002 (30 days) is overdue, and so are 000003 and 000004,
        // which were never collected; only 000001 (1 day) is not. That gives the summary's 3.
        EXPECT_TRUE(Red(form, 1));
        EXPECT_TRUE(Red(form, 2));
        EXPECT_TRUE(Red(form, 3));
        EXPECT_TRUE(form.findChild<QLabel *>(QStringLiteral("TerminalsSummary"))->text().contains(
            QStringLiteral("дольше 10 дн.): 3")));
        // A fixed size makes the screenshot the same on every run.
        form.resize(900, 260);
        EXPECT_TRUE(form.grab().save(ScreenshotPath(QStringLiteral("statistic_terminals.png"))));
    });
}

// Every column sorts by its values, not by its texts: 12 rows after 3,
// times by time, a terminal never collected as the longest wait.
TEST_F(TerminalsWindow, EveryColumnSortsByItsValues)
{
    StoreTerminals();
    OpenWindow(10);
    using C = TTerminalsForm;
    const struct {
        int column;
        Qt::SortOrder order;
        QStringList devices;   // from the top; the rest are ties
    } cases[] = {
        {C::DeviceColumn, Qt::DescendingOrder, {"000004", "000003", "000002", "000001"}},
        {C::RowsColumn, Qt::AscendingOrder, {"000004", "000003", "000002", "000001"}},
        {C::RowsColumn, Qt::DescendingOrder, {"000001", "000002", "000003", "000004"}},
        {C::LastAttemptColumn, Qt::AscendingOrder, {"000003", "000004", "000002", "000001"}},
        {C::LastSuccessColumn, Qt::DescendingOrder, {"000001", "000002"}},
        {C::DaysColumn, Qt::AscendingOrder, {"000001", "000002"}},
        {C::OutcomeColumn, Qt::AscendingOrder, {"000003"}},
        {C::ReasonColumn, Qt::DescendingOrder, {"000002", "000004"}},
    };
    WithDialog([&](TTerminalsForm &form) {
        for (const auto &c : cases) {
            SCOPED_TRACE(c.column);
            form.Table()->sortByColumn(c.column, c.order);
            EXPECT_EQ(Column(form, C::DeviceColumn).mid(0, c.devices.size()), c.devices);
            // The red follows its terminal.
            const int fresh = Column(form, C::DeviceColumn).indexOf(QStringLiteral("000001"));
            for (int r = 0; r < 4; ++r)
                EXPECT_EQ(Red(form, r), r != fresh) << r;
        }
    });
}

TEST_F(TerminalsWindow, ADoubleClickShowsTheTerminalsRows)
{
    StoreTerminals();
    OpenWindow(10);
    // With the filter button off and applied, the check below can expect every row of 000002 (rows
    // 1 to 3) in the main view.
    Control<QToolButton>("FilterSpeedButton")->setChecked(false);
    m_window->ApplyFilter();
    WithDialog([](TTerminalsForm &form) {
        QTableView *table = form.Table();
        // Row 1 in the default device order is 000002. The click selects it before the double
        // click, which must close the dialog and choose that terminal in the main window.
        const QRect cell = table->visualRect(table->model()->index(1, TTerminalsForm::OutcomeColumn));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cell.center());
        EXPECT_FALSE(form.isVisible());
    });
    EXPECT_EQ(Control<QComboBox>("DeviceComboBox")->currentText(), QStringLiteral("000002"));
    EXPECT_EQ(Shown(), QList<qint64>({1, 2, 3}));
}

// The status bar counts the overdue terminals, by the settings' days, and
// says nothing when none is.
TEST_F(TerminalsWindow, TheStatusBarCountsOverdueTerminals)
{
    StoreTerminals();
    const struct {
        int maxAgeDays;
        QString shown;   // empty: nothing
    } cases[] = {
        {10, QStringLiteral("Просрочено терминалов: 3")},
        {40, QStringLiteral("Просрочено терминалов: 2")},   // never collected stays overdue
    };
    // Each case opens a fresh window and tears it down afterwards, so the next OpenWindow reads
    // its own limit. With 40 days, 000002 at 30 days drops out, but the two terminals never
    // collected stay overdue, which gives 2.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.maxAgeDays);
        TMainForm &window = OpenWindow(c.maxAgeDays);
        auto *label = Control<QLabel>("OverdueLabel");
        EXPECT_TRUE(label->isVisible());
        EXPECT_EQ(label->text(), c.shown);
        if (c.maxAgeDays == 10)
            EXPECT_TRUE(window.StatusBar()->grab().save(ScreenshotPath(QStringLiteral("statistic_overdue.png"))));
        TearDown();
    }
}

TEST_F(TerminalsWindow, NoOverdueTerminalNoWord)
{
    // One terminal collected a day ago under a 7-day limit leaves nothing overdue, so the label
    // must be hidden.
    Store(RowsOf(QStringLiteral("000001"), 2));
    Journal({Attempt(QStringLiteral("000001"), 1, Outcome::Stored, QStringLiteral("pc-1"))});
    OpenWindow(7);
    EXPECT_FALSE(Control<QLabel>("OverdueLabel")->isVisible());
}

TEST_F(TerminalsWindow, AnotherProgramsRowsShowWithinSecondsInPlace)
{
    // Sixty rows of one terminal, with the filter off so all of them are listed. The shared helper
    // gets the window, that count, the folder and the file, and runs the check on rows from the
    // other program.
    Store(RowsOf(QStringLiteral("777777"), 60));
    OpenWindow(7);
    Control<QToolButton>("FilterSpeedButton")->setChecked(false);
    m_window->ApplyFilter();
    ExpectOtherProgramsRowsShowInPlace(*m_window, 60, m_dir.path(), m_path);
}

} // namespace
