// "Сводка" beside the grid, on an SQLite file (test_statistic_app) and on the
// throw-away PostgreSQL server (test_serverwindow, built with
// VRD_SUMMARY_ON_SERVER): its figures against a plain count over the rows,
// the main window's filters, the double click back into the grid, the PDF
// and the workbook.

#include "appfixture.h"
#include "tests/support/pgtestserver.h"

#include "statistic/app/summaryform.h"
#include "statistic/core/pglocation.h"
#include "statistic/core/storefactory.h"

#include <QChartView>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableWidget>
#include <QToolButton>

#include <map>

using namespace vrd;
using namespace vrd::statistic;
using namespace vrd::statistic::testing;

namespace {

// Picks whether SetUp builds an SQLite file or uses the test server.
enum class Engine { Sqlite, Postgres };

QDateTime At(int y, int m, int d, int hh = 0, int mm = 0, int ss = 0)
{
    return QDateTime(QDate(y, m, d), QTime(hh, mm, ss));
}

// Builds the Info text of a card row; CountedByHand uses the same wording to match a card filter.
QString Card(const QString &code)
{
    return QStringLiteral("Код карты: %1.").arg(code);
}

// Two terminals over a month's end and a week's: results on both sides of
// the threshold, tests left without a result, faults, rows that count for
// nothing, a second before and after midnight.
QList<TestRow> SiteRows()
{
    // 30 March is a Sunday and 31 March a Monday, so serials 1 and 2 fall in different weeks one
    // second apart. Codes 4 and 5 are below and above the threshold, 6 and 10 the ones without a
    // result and interrupted, 2 a fault and 1 counts in no column. Serial 8's 1.10 is 31 March's
    // highest.
    return {
        Row("100001", 1, At(2025, 3, 30, 23, 59, 59), 4, 0.00, Card("1-10001")),
        Row("100001", 2, At(2025, 3, 31, 0, 0, 0), 5, 0.42, Card("1-10002")),
        Row("100001", 3, At(2025, 3, 31, 8, 15), 6, std::nullopt, Card("1-10001")),
        Row("100001", 4, At(2025, 3, 31, 8, 20), 4, 0.05, Card("1-10001")),
        Row("100001", 5, At(2025, 4, 1, 7, 0), 10, std::nullopt, Card("1-10003")),
        Row("100001", 6, At(2025, 4, 1, 7, 5), 2),
        Row("100001", 7, At(2025, 4, 1, 7, 6), 1),
        Row("200002", 8, At(2025, 3, 31, 14, 0), 5, 1.10, Card("1-10002")),
        Row("200002", 9, At(2025, 4, 2, 14, 30), 4, 0.00, Card("1-10004")),
        Row("200002", 10, At(2025, 4, 6, 23, 0), 5, 0.35, Card("1-10002")),
        Row("200002", 11, At(2025, 4, 7, 6, 0), 6, std::nullopt, Card("1-10004")),
    };
}

// The window's table, cell by cell.
QList<QStringList> Cells(const QTableWidget &table)
{
    // Cells without an item count as empty text.
    QList<QStringList> rows;
    for (int r = 0; r < table.rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < table.columnCount(); ++c)
            cells << (table.item(r, c) ? table.item(r, c)->text() : QString());
        rows << cells;
    }
    return rows;
}

// The same table counted straight from the rows, as a person would with the
// list in front of them.
QList<QStringList> CountedByHand(const QList<TestRow> &rows, const ViewFilter &filter, SummaryGrouping grouping)
{
    // A std::map keeps the groups ordered by key; ISO dates, yyyy-MM months, two-digit hours and
    // device IDs all sort in their natural order as text.
    std::map<QString, SummaryRow> groups;
    for (const TestRow &row : rows) {
        // DateTime is stored as a number and turned back into a date and time for grouping.
        const QDateTime when = FromOleDate(row.DateTime);
        if (!filter.DeviceID.isEmpty() && row.DeviceID != filter.DeviceID)
            continue;
        // The date filter compares whole dates, both ends included.
        if (filter.UseDates && (when.date() < filter.From || when.date() > filter.To))
            continue;
        if (!filter.Card.isEmpty() && row.Info != Card(filter.Card))
            continue;
        QString key;
        switch (grouping) {
        case SummaryGrouping::Day: key = when.date().toString(Qt::ISODate); break;
        // The key is the week's Monday; for Sunday 30 March dayOfWeek is 7, so 1 - 7 = -6 days
        // gives 2025-03-24.
        case SummaryGrouping::Week: key = when.date().addDays(1 - when.date().dayOfWeek()).toString(Qt::ISODate); break;
        case SummaryGrouping::Month: key = when.date().toString(QStringLiteral("yyyy-MM")); break;
        // Only the hour, so the same hour of every day falls into one group.
        case SummaryGrouping::Hour: key = when.toString(QStringLiteral("HH")); break;
        case SummaryGrouping::Terminal: key = row.DeviceID; break;
        case SummaryGrouping::Card: ADD_FAILURE() << "cards are ranked, not counted here"; break;
        }
        SummaryRow &group = groups[key];
        group.Key = key;
        // Each comparison adds 1 or 0; Tests counts only codes 4 and 5.
        group.Below += row.EventCode == 4;
        group.Above += row.EventCode == 5;
        group.Tests += row.EventCode == 4 || row.EventCode == 5;
        group.Stopped += row.EventCode == 6;
        group.Interrupted += row.EventCode == 10;
        group.Faults += row.EventCode == 2;
        // Only below- and above-threshold rows with a result can set the highest; 31 March holds
        // 0.42, 0.05 and 1.10 and ends at 1.1.
        if (row.Result && (row.EventCode == 4 || row.EventCode == 5) && (!group.Highest || *row.Result > *group.Highest))
            group.Highest = row.Result;
    }
    QList<QStringList> table;
    for (const auto &[key, group] : groups)
        table << SummaryCells(group);
    return table;
}

// GoogleTest calls this to print the engine in failure messages.
void PrintTo(Engine engine, std::ostream *out)
{
    *out << (engine == Engine::Sqlite ? "SQLite" : "PostgreSQL");
}

// Names the instantiated tests Sqlite or Postgres instead of an index.
std::string EngineName(const ::testing::TestParamInfo<Engine> &info)
{
    return info.param == Engine::Sqlite ? "Sqlite" : "Postgres";
}

class SummaryWindow : public ::testing::TestWithParam<Engine>
{
protected:
    // Each test gets the site rows stored in a fresh database, a shown main window covering every
    // row and its summary window opened with its first count finished.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        QSettings(QStringLiteral("zorvex"), QStringLiteral("StatisticVRD")).clear();
        if (GetParam() == Engine::Postgres) {
            const vrd::testing::PgTestServer server = vrd::testing::TestServer();
            if (server.uri.isEmpty())
                GTEST_SKIP() << "PostgreSQL summary window tests skipped: " << server.skipped.toStdString();
            m_location = server.uri;
            QString error;
            // The table is dropped first so the server starts without rows from an earlier test or
            // run.
            ASSERT_TRUE(DropTests(&error)) << error.toStdString();
        } else {
            m_location = m_dir.filePath(QStringLiteral("stat.mdb"));
        }
        QString error;
        ASSERT_TRUE(CreateTestDatabase(m_location, &error)) << error.toStdString();
        const std::unique_ptr<TestStore> store = OpenTestStore(m_location, &error);
        ASSERT_TRUE(store) << error.toStdString();
        int stored = 0;
        ASSERT_TRUE(store->StoreBlock(SiteRows(), &stored, &error)) << error.toStdString();

        TMainForm::Environment environment;
        environment.messages = &m_messages;
        environment.databaseLocation = m_location;
        // Opening a file is recorded instead of starting a viewer; the PDF test checks what would
        // have been opened.
        environment.openUrl = [this](const QUrl &url) {
            m_opened << url.toLocalFile();
            return true;
        };
        m_window = std::make_unique<TMainForm>(environment);
        ASSERT_TRUE(m_window->DatabaseOpened());
        m_window->show();
        // Every day of the rows, every terminal.
        ShowPeriod(QDate(2025, 3, 1), QDate(2025, 4, 30));
        // The summary opens from the main window's button and is then fetched from the window.
        Control<QPushButton>(*m_window, "SummaryBitBtn")->click();
        m_summary = m_window->SummaryForm();
        ASSERT_NE(m_summary, nullptr);
        Settle();
    }

    void TearDown() override
    {
        if (m_window) {
            m_messages.answers = {seam::MessageSeam::Answer::Yes};
            m_window->close();
            m_window.reset();
        }
    }

    // Same pattern as the server window tests: a side connection that is removed after its handle
    // has gone out of scope.
    bool DropTests(QString *error)
    {
        PgLocation location;
        if (!PgLocation::Parse(m_location, &location, error))
            return false;
        bool ok = false;
        {
            QSqlDatabase db = location.AddConnection(QStringLiteral("summary-side"));
            // The statement runs only once the connection has opened.
            ok = db.open() && QSqlQuery(db).exec(QStringLiteral("DROP TABLE IF EXISTS Tests CASCADE"));
            if (!ok)
                *error = db.lastError().text();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("summary-side"));
        return ok;
    }

    template <typename T>
    static T *Control(QWidget &window, const char *name)
    {
        T *control = window.findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(control, nullptr) << name;
        return control;
    }

    // Until the summary has counted what the main window shows.
    void Settle()
    {
        // Polls the summary for up to 5 s; a count still pending then records a failure.
        EXPECT_TRUE(QTest::qWaitFor([this] { return !m_summary->Pending(); }, 5000));
    }

    void ShowPeriod(const QDate &from, const QDate &to)
    {
        m_window->ShowPeriod(from, to);
    }

    QList<qint64> Shown() const
    {
        QList<qint64> serials;
        for (int r = 0; r < m_window->Model()->rowCount(); ++r)
            serials << m_window->Model()->Row(r).value_or(TestRow{}).SerialNo;
        // Sorted, so the checks hold whatever order the view has.
        std::sort(serials.begin(), serials.end());
        return serials;
    }

    // The summary's table, found by object name on each call.
    QTableWidget &Table() const { return *Control<QTableWidget>(*m_summary, "SummaryTable"); }

    QTemporaryDir m_dir;
    QString m_location;
    seam::RecordingMessageSeam m_messages;
    std::unique_ptr<TMainForm> m_window;
    TSummaryForm *m_summary = nullptr;
    QStringList m_opened;
};

} // namespace

TEST_P(SummaryWindow, TheTableHoldsTheCountsOfTheRowsForEveryGrouping)
{
    const struct {
        SummaryGrouping grouping;
        QString device;
        QDate from, to;
    } cases[] = {
        {SummaryGrouping::Day, {}, QDate(2025, 3, 1), QDate(2025, 4, 30)},
        {SummaryGrouping::Day, QStringLiteral("100001"), QDate(2025, 3, 31), QDate(2025, 4, 1)},
        {SummaryGrouping::Week, {}, QDate(2025, 3, 1), QDate(2025, 4, 30)},   // a week across the month's end
        {SummaryGrouping::Month, {}, QDate(2025, 3, 1), QDate(2025, 4, 30)},
        {SummaryGrouping::Hour, {}, QDate(2025, 3, 1), QDate(2025, 4, 30)},
        {SummaryGrouping::Terminal, {}, QDate(2025, 3, 31), QDate(2025, 4, 6)},
        {SummaryGrouping::Day, {}, QDate(2025, 5, 1), QDate(2025, 5, 31)},    // no rows at all
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(GroupingName(c.grouping).toStdString() + " " + c.device.toStdString() + " "
                     + c.from.toString(Qt::ISODate).toStdString());
        // Each case sets the terminal, so a device chosen in one case does not carry into the
        // next.
        if (!c.device.isEmpty())
            m_window->SelectDevice(c.device);
        else
            Control<QComboBox>(*m_window, "DeviceComboBox")->setCurrentIndex(0);
        ShowPeriod(c.from, c.to);
        m_summary->SetGrouping(c.grouping);
        Settle();
        // The hand count uses the filter the main window ended up applying, so both sides count
        // the same rows. The terminal case, 31 March to 6 April, leaves out serials 1 and 11; May
        // gives an empty table on both sides.
        EXPECT_EQ(Cells(Table()), CountedByHand(SiteRows(), m_window->CurrentFilter(), c.grouping));
        // The first column's title changes with the grouping.
        EXPECT_EQ(Table().horizontalHeaderItem(0)->text(), SummaryKeyTitle(c.grouping));
    }
}

TEST_P(SummaryWindow, FollowsTheMainWindowsTerminalDatesAndCard)
{
    m_summary->SetGrouping(SummaryGrouping::Terminal);
    Settle();
    // One row per terminal, in device ID order.
    ASSERT_EQ(Table().rowCount(), 2);

    // The terminal chosen in the main window.
    m_window->SelectDevice(QStringLiteral("200002"));
    Settle();
    ASSERT_EQ(Table().rowCount(), 1);
    EXPECT_EQ(Table().item(0, 0)->text(), QStringLiteral("200002"));
    // The summary takes over the main window's device filter, not just its rows.
    EXPECT_EQ(m_summary->Filter().DeviceID, QStringLiteral("200002"));

    // Its dates: one day of it.
    ShowPeriod(QDate(2025, 4, 2), QDate(2025, 4, 2));
    Settle();
    ASSERT_EQ(Table().rowCount(), 1);
    // 2 April of terminal 200002 holds only serial 9.
    EXPECT_EQ(Table().item(0, 1)->text(), QStringLiteral("1"));

    // One card, on every terminal and day.
    Control<QComboBox>(*m_window, "DeviceComboBox")->setCurrentIndex(0);
    ShowPeriod(QDate(2025, 3, 1), QDate(2025, 4, 30));
    // Card 1-10002 is on serial 2 of terminal 100001 and serials 8 and 10 of 200002, all above the
    // threshold: 1 and 2.
    m_window->ShowCard(QStringLiteral("1-10002"));
    Settle();
    EXPECT_EQ(Cells(Table()), CountedByHand(SiteRows(), m_window->CurrentFilter(), SummaryGrouping::Terminal));
    EXPECT_EQ(Table().item(0, 2)->text(), QStringLiteral("1"));   // above, on each terminal
    EXPECT_EQ(Table().item(1, 2)->text(), QStringLiteral("2"));
    EXPECT_TRUE(Control<QLabel>(*m_summary, "ScopeLabel")->text().contains(QStringLiteral("Карта: 1-10002")));

    // A row deleted in the grid leaves the figures: the card's one test on
    // the first terminal.
    m_window->Grid()->setCurrentIndex(m_window->Model()->index(0, 0));
    // Yes answers the delete's confirmation.
    m_messages.answers = {seam::MessageSeam::Answer::Yes};
    // Deleting must refresh the summary; afterwards only terminal 200002 is left in the table.
    m_window->DeleteCurrentRow();
    Settle();
    ASSERT_EQ(Table().rowCount(), 1);
    EXPECT_EQ(Table().item(0, 0)->text(), QStringLiteral("200002"));
}

TEST_P(SummaryWindow, ADoubleClickShowsThePeriodOrTerminalInTheGrid)
{
    // Double clicks the key cell of a summary row, at its middle.
    const auto doubleClick = [this](int row) {
        QTableWidget &table = Table();
        const QRect cell = table.visualItemRect(table.item(row, 0));
        // A double click is a press, a release, then the second press.
        QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(table.viewport(), Qt::LeftButton, {}, cell.center());
    };
    // The two date pickers of the main window, as a pair.
    const auto shownDays = [this] {
        return std::pair(Control<QDateEdit>(*m_window, "DateTimePicker1")->date(),
                         Control<QDateEdit>(*m_window, "DateTimePicker2")->date());
    };

    m_summary->SetGrouping(SummaryGrouping::Week);
    Settle();
    // Week keys are Mondays; the first week holds serial 1 of Sunday 30 March.
    ASSERT_EQ(Table().item(0, 0)->text(), QStringLiteral("2025-03-24"));
    doubleClick(0);
    // The week's double click shows Monday to Sunday with the date filter on.
    EXPECT_EQ(shownDays(), std::pair(QDate(2025, 3, 24), QDate(2025, 3, 30)));
    EXPECT_TRUE(m_window->CurrentFilter().UseDates);
    // Sunday's row, and the grid's range takes in the midnight after its last day.
    EXPECT_EQ(Shown(), QList<qint64>({1, 2}));

    ShowPeriod(QDate(2025, 3, 1), QDate(2025, 4, 30));
    m_summary->SetGrouping(SummaryGrouping::Day);
    Settle();
    // Row 0 is 30 March, so row 1 is 31 March.
    ASSERT_EQ(Table().item(1, 0)->text(), QStringLiteral("2025-03-31"));
    doubleClick(1);
    EXPECT_EQ(shownDays(), std::pair(QDate(2025, 3, 31), QDate(2025, 3, 31)));
    // Serial 2 at midnight and 3, 4 and 8 later that day.
    EXPECT_EQ(Shown(), QList<qint64>({2, 3, 4, 8}));

    ShowPeriod(QDate(2025, 3, 1), QDate(2025, 4, 30));
    m_summary->SetGrouping(SummaryGrouping::Terminal);
    Settle();
    // 100001 sorts before 200002, so row 1 is the second terminal.
    ASSERT_EQ(Table().item(1, 0)->text(), QStringLiteral("200002"));
    doubleClick(1);
    EXPECT_EQ(Control<QComboBox>(*m_window, "DeviceComboBox")->currentText(), QStringLiteral("200002"));
    EXPECT_EQ(Shown(), QList<qint64>({8, 9, 10, 11}));

    // An hour of every day is no view of the grid: nothing changes.
    m_summary->SetGrouping(SummaryGrouping::Hour);
    Settle();
    // Kept to show that the double click on an hour leaves terminal and dates as they were.
    const ViewFilter before = m_window->CurrentFilter();
    doubleClick(0);
    EXPECT_EQ(m_window->CurrentFilter().DeviceID, before.DeviceID);
    EXPECT_EQ(shownDays(), std::pair(before.From, before.To));
}

TEST_P(SummaryWindow, PdfHoldsTheCaptionsAndTheWorkbookNumbers)
{
    m_summary->SetGrouping(SummaryGrouping::Day);
    Settle();
    const QString pdf = m_dir.filePath(QStringLiteral("summary.pdf"));
    const QString xlsx = m_dir.filePath(QStringLiteral("summary.xlsx"));
    // The file dialog answers are used in this order: the PDF's path first, then the workbook's.
    m_messages.fileAnswers = {pdf, xlsx};
    m_summary->PdfClick();
    m_summary->SpreadsheetClick();
    // Both files were handed on to be opened, in the order they were written.
    ASSERT_EQ(m_opened, QStringList({pdf, xlsx}));
    EXPECT_TRUE(m_messages.messages.isEmpty());

    QProcess text;
    // pdftotext with -layout writes the page's text to stdout, keeping each caption on one line.
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(30000));
    const QString words = QString::fromUtf8(text.readAllStandardOutput());
    for (const QString &caption : {QStringLiteral("Сводка по дням"), QStringLiteral("Период: 01.03.2025 – 30.04.2025"),
                                   QStringLiteral("Приборы: все"), QStringLiteral("Выше порога"),
                                   QStringLiteral("Ниже порога"), QStringLiteral("Без результата"),
                                   QStringLiteral("Прерван"), QStringLiteral("2025-03-31"), QStringLiteral("Страница 1 из 1")})
        EXPECT_TRUE(words.contains(caption)) << caption.toStdString() << "\n" << words.toStdString();

    // The sheet: counts and the highest concentration as numbers, the key as text.
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), xlsx, QStringLiteral("xl/worksheets/sheet1.xml")});
    ASSERT_TRUE(unzip.waitForFinished(30000));
    const QString sheet = QString::fromUtf8(unzip.readAllStandardOutput());
    // The row of 31.03: its tests, above, below and its highest, 1.1 mg/l.
    const QRegularExpression row(QStringLiteral("<row r=\"(\\d+)\"[^>]*>(.*?)</row>"));
    QString march31;
    for (auto match = row.globalMatch(sheet); match.hasNext();) {
        const QRegularExpressionMatch found = match.next();
        // Header row 1 is skipped; data rows carry their key as a shared-string text cell.
        if (found.captured(2).contains(QStringLiteral("t=\"s\"")) && found.captured(1) != QStringLiteral("1")) {
            // Text cells point into the shared strings; the date row is found by its numbers.
            if (found.captured(2).contains(QStringLiteral("<v>1.1</v>")))
                march31 = found.captured(2);
        }
    }
    ASSERT_FALSE(march31.isEmpty()) << sheet.toStdString();
    const int number = int(march31.count(QRegularExpression(QStringLiteral("<c r=\"[B-I]\\d+\"( s=\"\\d+\")?><v>"))));
    EXPECT_EQ(number, 8) << march31.toStdString();   // every figure, the share too
    QProcess list;
    // The archive's listing shows whether a chart part was written.
    list.start(QStringLiteral("unzip"), {QStringLiteral("-l"), xlsx});
    ASSERT_TRUE(list.waitForFinished(30000));
    EXPECT_TRUE(QString::fromUtf8(list.readAllStandardOutput()).contains(QStringLiteral("xl/charts/chart1.xml")));
}

TEST_P(SummaryWindow, Screenshots)
{
    if (GetParam() == Engine::Postgres)
        GTEST_SKIP() << "one set of pictures is enough";
    // A fixed size makes the pictures the same from run to run.
    m_summary->resize(1000, 640);
    for (const auto &[grouping, name] : {std::pair{SummaryGrouping::Day, "summary_by_day.png"},
                                         std::pair{SummaryGrouping::Terminal, "summary_by_terminal.png"}}) {
        m_summary->SetGrouping(grouping);
        Settle();
        EXPECT_TRUE(m_summary->grab().save(ScreenshotPath(QString::fromLatin1(name))));
    }
    EXPECT_TRUE(m_window->grab().save(ScreenshotPath(QStringLiteral("summary_main_window.png"))));
    // The paper and the workbook, for a look.
    m_messages.fileAnswers = {ScreenshotPath(QStringLiteral("summary_by_terminal.pdf")),
                              ScreenshotPath(QStringLiteral("summary_by_terminal.xlsx"))};
    m_summary->PdfClick();
    m_summary->SpreadsheetClick();
    EXPECT_TRUE(m_messages.messages.isEmpty());
}

#ifdef VRD_SUMMARY_ON_SERVER
// One build runs one engine: the server with VRD_SUMMARY_ON_SERVER, the SQLite file without it.
INSTANTIATE_TEST_SUITE_P(Engines, SummaryWindow, ::testing::Values(Engine::Postgres), EngineName);
#else
INSTANTIATE_TEST_SUITE_P(Engines, SummaryWindow, ::testing::Values(Engine::Sqlite), EngineName);
#endif
