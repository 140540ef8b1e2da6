// The band report engine against the shipped template and small templates of
// the same format: what the PDF says (pdftotext) and what the workbook holds.

#include "statistic/core/oledate.h"
#include "statistic/core/sqliteteststore.h"
#include "statistic/report/keyrows.h"
#include "statistic/report/listrows.h"
#include "statistic/report/reportformat.h"
#include "statistic/report/reportrenderer.h"
#include "statistic/report/storerows.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <algorithm>

// Readable failures.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

using namespace vrd::report;
using vrd::statistic::TestRow;
using vrd::statistic::SqliteTestStore;
using vrd::statistic::ToOleDate;

namespace {

// Fonts and paint devices need a GUI application; offscreen comes from CTest's environment.
class GuiEnvironment : public testing::Environment
{
public:
    // Runs once before the first test, because the registration below makes it a global
    // environment. It builds the single QGuiApplication that font and paint-device code needs.
    void SetUp() override
    {
        // The platform is set only when the environment has none, so a platform chosen by CTest or
        // the user is kept. It has to be in place before the application is constructed, since Qt
        // reads it then.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        // argc and argv are static because Qt requires them to stay valid for as long as the
        // application object lives, and that object outlives this function.
        static int argc = 1;
        static char name[] = "test_report";
        static char *argv[] = {name, nullptr};
        m_app = std::make_unique<QGuiApplication>(argc, argv);
    }
    // Destroys the application after the last test, while the rest of Qt is still intact.
    void TearDown() override { m_app.reset(); }

private:
    std::unique_ptr<QGuiApplication> m_app;
};
// Registration happens during static initialisation, before main runs the tests. gtest takes
// ownership of the environment object, and the pointer itself is never read.
[[maybe_unused]] testing::Environment *const kGui = testing::AddGlobalTestEnvironment(new GuiEnvironment);

// A fixed print time makes the printed date line predictable: the first test expects "15.01.2026"
// on every page.
const QDateTime kNow(QDate(2026, 1, 15), QTime(9, 30));

// Every third row is a test result with a value and an info text; the others have neither.
TestRow Row(int i)
{
    // Row(i) gives serial 1000 + i and a time of 14:05:09 plus i minutes. For example, Row(3) is
    // serial 1003 at 14:08:09 with result 0.53 and info "Карта 3".
    TestRow row;
    row.DeviceID = QStringLiteral("012345");
    row.SerialNo = 1000 + i;
    row.DateTime = ToOleDate(QDate(2025, 3, 7), QTime(14, 5, 9).addSecs(60 * i));
    // i % 3 == 0 picks rows 0, 3, 6, 9, …, so ten rows hold four results, which is the count the
    // heading test expects.
    const bool result = i % 3 == 0;
    row.EventCode = result ? 5 : 0;
    row.Event = result ? QStringLiteral("Результат выше порога.") : QStringLiteral("Включение.");
    if (result) {
        // Floating division, so Row(6) gives 0.56. Rows that are not results leave Result and Info
        // unset, and these print as empty.
        row.Result = 0.5 + i / 100.0;
        row.Info = QStringLiteral("Карта %1").arg(i);
    }
    return row;
}

// VRD_SOURCE_DIR comes from the build. EXPECT rather than ASSERT is used because the function
// returns a value; if the open fails, the test gets empty bytes, and parsing those fails visibly.
QByteArray ShippedTemplate()
{
    QFile file(QStringLiteral(VRD_SOURCE_DIR "/resources/report.fr3"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

// Records a non-fatal failure carrying the parser's message, then returns a default template so
// the caller can go on and report further failures.
ReportTemplate Parsed(const QByteArray &xml)
{
    QString error;
    std::optional<ReportTemplate> parsed = ReportTemplate::Parse(xml, QStringLiteral("test.fr3"), &error);
    EXPECT_TRUE(parsed) << error.toStdString();
    return parsed ? *parsed : ReportTemplate();
}

// A small template of the format: three data columns at the given left edges.
QByteArray SmallTemplate(int deviceLeft, int serialLeft, int eventLeft, bool footer = true)
{
    // Builds one memo element 180 wide and 18 high at the band's top. The text argument must
    // already be XML-escaped, as the &quot; around field names are.
    auto memo = [](const char *name, int left, const char *text) {
        return QStringLiteral("<TfrxMemoView Name=\"%1\" Left=\"%2\" Top=\"0\" Width=\"180\" Height=\"18\" "
                              "Font.Name=\"Arial\" Font.Height=\"-12\" Text=\"%3\"/>")
            .arg(QLatin1String(name)).arg(left).arg(QString::fromUtf8(text));
    };
    // A4 portrait with 10 margins and a single MasterData1 band bound to the main dataset, which
    // is the band the parser requires (see the bad-template cases).
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><TfrxReport Version=\"4.14\">"
                                 "<TfrxReportPage Name=\"Page1\" PaperWidth=\"210\" PaperHeight=\"297\" "
                                 "LeftMargin=\"10\" RightMargin=\"10\" TopMargin=\"10\" BottomMargin=\"10\">"
                                 "<TfrxMasterData Name=\"MasterData1\" Height=\"20\" Top=\"40\" "
                                 "DataSetName=\"frxMainDBDataset\">");
    xml += memo("D", deviceLeft, "[frxMainDBDataset.&quot;DeviceID&quot;]");
    // The "№" prefix makes this memo a literal plus a field, so the workbook titles it by its name
    // "S" rather than by a column title.
    xml += memo("S", serialLeft, "№[frxMainDBDataset.&quot;SerialNo&quot;]");
    xml += memo("E", eventLeft, "[frxMainDBDataset.&quot;Event&quot;]");
    xml += QStringLiteral("</TfrxMasterData>");
    // Without the footer, the template has no page footer band, and both writers refuse it with
    // NoPageFooter.
    if (footer)
        xml += QStringLiteral("<TfrxPageFooter Name=\"ReportPageFooter\" Height=\"20\">")
             + memo("P", 0, "Стр. [Page#]") + QStringLiteral("</TfrxPageFooter>");
    xml += QStringLiteral("</TfrxReportPage></TfrxReport>");
    // UTF-8 bytes to match the encoding the XML declaration names.
    return xml.toUtf8();
}

// Runs an external tool and returns its stdout. It waits at most 30 seconds, and both the timeout
// and a nonzero exit are non-fatal, so whatever output exists is still returned.
QString Run(const QString &program, const QStringList &args)
{
    QProcess process;
    process.start(program, args);
    EXPECT_TRUE(process.waitForFinished(30000)) << program.toStdString();
    EXPECT_EQ(process.exitCode(), 0) << program.toStdString() << ": " << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString PdfText(const QString &path)
{
    // -layout keeps each printed row on one text line with its columns in left-to-right order,
    // which DataLines and the moved-column test depend on. "-" sends the text to stdout, and each
    // page ends with a form feed.
    return Run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
}

// The first sheet's cells, row by row (the engine writes strings inline,
// numbers as values); `types` gets each cell's type: "n" for a number, "d"
// for a number shown as a date, else the sheet's own ("inlineStr").
QList<QStringList> SheetCells(const QString &path, QList<QStringList> *types = nullptr)
{
    // Styles 1.. are the engine's formats in the order made: 1 titles, 2 dates, 3 results.
    const QStringList styleTypes = {QStringLiteral("n"), QStringLiteral("n"), QStringLiteral("d"), QStringLiteral("n")};
    // unzip -p writes the sheet's XML member to stdout, so the workbook is read without extracting
    // files.
    const QString xml = Run(QStringLiteral("unzip"), {QStringLiteral("-p"), path, QStringLiteral("xl/worksheets/sheet1.xml")});
    QList<QStringList> rows;
    // Each row start adds an empty row. Each cell pads that row up to its column, and the cell's t
    // or v text then lands in the last cell added, because cells appear in order inside their row.
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (reader.name() == u"row") {
            rows.append(QStringList());
            if (types)
                types->append(QStringList());
        } else if (reader.name() == u"c" && !rows.isEmpty()) {
            // Only the first letter of the reference is used: "E5" gives 4. Cells skipped by the
            // writer stay as empty strings, but trailing ones are never added.
            const int index = reader.attributes().value(QLatin1String("r")).at(0).unicode() - 'A';   // A..Z is enough here
            while (rows.last().size() <= index)
                rows.last().append(QString());
            if (types) {
                while (types->last().size() <= index)
                    types->last().append(QString());
                const QString type = reader.attributes().value(QLatin1String("t")).toString();
                const int style = reader.attributes().value(QLatin1String("s")).toInt();
                // An explicit t attribute (such as inlineStr) wins. Otherwise the s index maps
                // through styleTypes: a missing s reads as 0, giving "n", and an index past the
                // table gives "?".
                types->last()[index] = !type.isEmpty() ? type : styleTypes.value(style, QStringLiteral("?"));
            }
        } else if ((reader.name() == u"t" || reader.name() == u"v") && !rows.isEmpty() && !rows.last().isEmpty()) {
            rows.last().last() = reader.readElementText();
        }
    }
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    return rows;
}

// The text lines of a PDF that hold one of the rows' serial numbers, in order.
QStringList DataLines(const QString &text)
{
    QStringList lines;
    // Matches 1000–1999 as a whole number. The boundary also holds after "№", so "№1003" counts.
    // Together with the device id, this keeps heading and footer lines out.
    static const QRegularExpression serial(QStringLiteral("\\b1\\d{3}\\b"));
    for (const QString &line : text.split(QLatin1Char('\n')))
        if (line.contains(QStringLiteral("012345")) && serial.match(line).hasMatch())
            lines << line.simplified();
    return lines;
}

class ReportTest : public testing::Test
{
protected:
    // Aborts the test early if the temporary directory could not be made, since every file path
    // below lives in it.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString File(const QString &name) const { return m_dir.filePath(name); }

    // A test database with `count` rows; `keys` gets their ids in view order.
    void MakeStore(int count, QList<qint64> *keys = nullptr)
    {
        QString error;
        // A fresh database in the test's own directory, so tests do not see each other's rows.
        const QString path = File(QStringLiteral("stat.mdb"));
        ASSERT_TRUE(SqliteTestStore::CreateDatabase(path, &error)) << error.toStdString();
        ASSERT_TRUE(m_store.Open(path, &error)) << error.toStdString();
        QList<TestRow> rows;
        for (int i = 0; i < count; ++i)
            rows << Row(i);
        int stored = 0;
        // Every generated row must be stored. A short count stops the test before any report is
        // made.
        ASSERT_TRUE(m_store.StoreBlock(rows, &stored, &error)) << error.toStdString();
        ASSERT_EQ(stored, count);
        if (keys) {
            // Filled only on request: the keys of the stored rows in view order, which the
            // key-based tests then pick from or reorder.
            ASSERT_TRUE(m_store.ViewKeys({}, {}, 0, count, keys, &error)) << error.toStdString();
        }
    }

    // Removed with its files when the fixture is destroyed after each test.
    QTemporaryDir m_dir;
    SqliteTestStore m_store;
};

// 120 rows through the shipped template must fill four pages, with the per-page counts below
// adding up to 29 + 32 + 32 + 27 = 120.
TEST_F(ReportTest, AllRowsOfTheViewWithFooterOnEveryPage)
{
    constexpr int kRows = 120;
    MakeStore(kRows);
    const ReportRenderer renderer(Parsed(ShippedTemplate()));
    StoreRows rows(m_store, {});
    QString error;
    int pages = 0;
    RenderOptions options;
    options.now = kNow;
    ASSERT_EQ(renderer.WritePdf(File(QStringLiteral("all.pdf")), rows, options, &error, &pages), RenderResult::Done)
        << error.toStdString();
    ASSERT_EQ(pages, 4);

    const QString text = PdfText(File(QStringLiteral("all.pdf")));
    // The template's bands leave room for this many rows on each page: fewer
    // on the first (the title), the rest on the last; one more per page would
    // print over the footer.
    QList<qsizetype> perPage;
    // pdftotext ends each page with a form feed, so splitting on it and skipping the empty tail
    // gives one entry per page.
    for (const QString &page : text.split(QLatin1Char('\f'), Qt::SkipEmptyParts))
        perPage << DataLines(page).size();
    EXPECT_EQ(perPage, (QList<qsizetype>{29, 32, 32, 27}));
    // One form feed per page, which ties the text back to the page count the writer reported.
    EXPECT_EQ(text.count(QLatin1Char('\f')), pages);
    EXPECT_TRUE(text.contains(QStringLiteral("Журнал событий терминала ВИРДАН")));
    EXPECT_EQ(text.count(QStringLiteral("Журнал событий терминала ВИРДАН")), 1);   // the title: first page only
    EXPECT_EQ(text.count(QStringLiteral("Информация")), pages);                   // the column titles: every page
    EXPECT_EQ(text.count(QStringLiteral("Дата печати: 15.01.2026")), pages);
    for (int page = 1; page <= pages; ++page)
        EXPECT_TRUE(text.contains(QStringLiteral("Страница %1 из %2").arg(page).arg(pages))) << page;

    // Every row once, in the view's order, across the page breaks.
    const QStringList lines = DataLines(text);
    ASSERT_EQ(lines.size(), kRows);
    // Row i has serial 1000 + i, so checking each line's prefix proves both completeness and order
    // across page breaks.
    for (int i = 0; i < kRows; ++i)
        EXPECT_TRUE(lines[i].startsWith(QStringLiteral("012345 %1 ").arg(1000 + i))) << lines[i].toStdString();
    // Date format, two decimals, the info text; null prints empty.
    EXPECT_EQ(lines[3], QStringLiteral("012345 1003 07.03.2025 14:08:09 Результат выше порога. 0.53 Карта 3"));
    EXPECT_EQ(lines[4], QStringLiteral("012345 1004 07.03.2025 14:09:09 Включение."));

    ASSERT_EQ(renderer.WriteXlsx(File(QStringLiteral("all.xlsx")), rows, options, &error), RenderResult::Done)
        << error.toStdString();
    QList<QStringList> types;
    const QList<QStringList> cells = SheetCells(File(QStringLiteral("all.xlsx")), &types);
    // Row 0 holds the column titles, so data row i sits at index i + 1: cells[4] is Row(3).
    ASSERT_EQ(cells.size(), kRows + 1);   // the titles, then the data: no headers or footers
    EXPECT_EQ(cells[0], (QStringList{"Зав. №", "№ записи", "Дата/Время", "Событие", "Результат", "Информация"}));
    EXPECT_EQ(types[0], (QStringList(6, QStringLiteral("inlineStr"))));
    // Numbers as numbers, the date as the spreadsheet's date number.
    const QStringList typed = {"inlineStr", "n", "d", "inlineStr", "n", "inlineStr"};
    EXPECT_EQ(cells[4].mid(0, 2), (QStringList{"012345", "1003"}));
    // The date cell holds the OLE day number, compared with a tolerance because it is a double.
    EXPECT_NEAR(cells[4][2].toDouble(), ToOleDate(QDate(2025, 3, 7), QTime(14, 8, 9)), 1e-6);
    EXPECT_EQ(cells[4].mid(3), (QStringList{"Результат выше порога.", "0.53", "Карта 3"}));
    EXPECT_EQ(types[4], typed);
    // Row(4) has no result and no info, so the sheet has no cells past the event, and SheetCells
    // pads only up to the last cell present.
    EXPECT_EQ(cells[5].size(), 4);   // null result and info: no cells
    EXPECT_EQ(cells[5][3], QStringLiteral("Включение."));
    EXPECT_EQ(types[5], typed.mid(0, 4));
}

// Hands on another source's rows and counts those it hands on.
class CountingRows : public ReportRows
{
public:
    // Holds a reference, not a copy. The wrapped source must outlive this object.
    explicit CountingRows(ReportRows &inner) : m_inner(inner) {}
    bool ForEach(const std::function<bool(const TestRow &)> &each, QString *error) override
    {
        // Only rows actually handed to the callback are counted, so a walk that stops early counts
        // fewer.
        return m_inner.ForEach(Counted(each), error);
    }
    bool Count(qint64 *count, const Progress &progress, QString *error) override
    {
        // Counting rows does not deliver any, so it passes through uncounted.
        return m_inner.Count(count, progress, error);
    }
    bool ForEachFrom(qint64 skip, const std::function<bool(const TestRow &)> &each, QString *error) override
    {
        // The skip is passed to the inner source, so skipped rows are not counted. Only what the
        // renderer really receives shows in read.
        return m_inner.ForEachFrom(skip, Counted(each), error);
    }
    // Public, so tests read it directly after a paint.
    qint64 read = 0;

private:
    std::function<bool(const TestRow &)> Counted(const std::function<bool(const TestRow &)> &each)
    {
        // Captures this, so the returned function must not be called after this object is gone.
        // The callback is captured by copy.
        return [this, each](const TestRow &row) {
            ++read;
            return each(row);
        };
    }
    ReportRows &m_inner;
};

// A preview paints one page at a time from that page's rows; each page must
// read as the same page of the whole report, for the view and for chosen rows.
TEST_F(ReportTest, PagesPaintedOneByOneMatchTheWholeReport)
{
    constexpr int kRows = 150;
    QList<qint64> keys;
    MakeStore(kRows, &keys);
    const ReportRenderer renderer(Parsed(ShippedTemplate()));
    RenderOptions options;
    options.now = kNow;
    StoreRows view(m_store, {});
    // Reversed so the chosen rows run newest first. Taking the first 140 leaves out the ten
    // oldest.
    std::reverse(keys.begin(), keys.end());
    KeyRows chosen(m_store, keys.mid(0, kRows - 10));   // the newest rows first, ten left out

    struct Case {
        const char *name;
        ReportRows *rows;
        qint64 count;
    };
    // The same checks run for the whole view and for the chosen keys, with the row counts each
    // must paginate to.
    for (const Case &c : {Case{"view", &view, kRows}, Case{"chosen", &chosen, kRows - 10}}) {
        SCOPED_TRACE(c.name);
        QString error;
        int pages = 0;
        ASSERT_EQ(renderer.WritePdf(File(QStringLiteral("whole.pdf")), *c.rows, options, &error, &pages),
                  RenderResult::Done) << error.toStdString();
        // Index page - 1 is that page's text. The empty piece after the final form feed is never
        // looked up.
        const QStringList whole = PdfText(File(QStringLiteral("whole.pdf"))).split(QLatin1Char('\f'));

        Pagination pagination;
        // Pagination must reach the same page count as the full write, or the per-page comparison
        // below would be meaningless.
        ASSERT_TRUE(renderer.Paginate(*c.rows, options, &pagination, {}, &error)) << error.toStdString();
        EXPECT_EQ(pagination.rows, c.count);
        ASSERT_EQ(pagination.Pages(), pages);
        ASSERT_GE(pages, 4);
        // Each page gets a fresh counting wrapper and writer, and pages are visited in reverse, so
        // a page cannot depend on rows read for an earlier one.
        for (int page = pages; page >= 1; --page) {   // last first: no walk carries over
            SCOPED_TRACE(page);
            const QString path = File(QStringLiteral("page.pdf"));
            QPdfWriter writer(path);
            CountingRows counting(*c.rows);
            ASSERT_EQ(renderer.PaintPages(&writer, counting, pagination, page, page, &error), RenderResult::Done)
                << error.toStdString();
            // Allows one row beyond the page's own because the renderer may read the next row to
            // find the break. Reading from the start would exceed this bound on later pages.
            EXPECT_LE(counting.read, pagination.RowsOn(page, page) + 1);   // the page's rows (and one to see the break)
            const QString text = PdfText(path);
            EXPECT_EQ(text.count(QLatin1Char('\f')), 1);
            // The rows on the single painted page must equal those on the same page of the whole
            // report.
            EXPECT_EQ(DataLines(text), DataLines(whole.value(page - 1)));
            EXPECT_TRUE(text.contains(QStringLiteral("Страница %1 из %2").arg(page).arg(pages)));

            // The preview's picture reads only that page's rows too.
            QImage image(200, 280, QImage::Format_RGB32);
            image.fill(Qt::white);
            QPainter painter(&image);
            CountingRows picture(*c.rows);
            ASSERT_EQ(renderer.PaintPage(painter, 24, picture, pagination, page, &error), RenderResult::Done);
            EXPECT_LE(picture.read, pagination.RowsOn(page, page) + 1);
            // The lower bound shows the picture read all of the page's rows, not just fewer.
            EXPECT_GE(picture.read, pagination.RowsOn(page, page));
        }
    }
}

// A long report asks its progress after every row and stops when told:
// nothing of the file is left.
TEST_F(ReportTest, ProgressCountsTheRowsAndStopsTheReport)
{
    constexpr int kRows = 300;
    MakeStore(kRows);
    const ReportRenderer renderer(Parsed(ShippedTemplate()));
    struct Case {
        const char *name;
        const char *file;
        bool pdf;
    };
    for (const Case &c : {Case{"pdf", "p.pdf", true}, Case{"xlsx", "p.xlsx", false}}) {
        SCOPED_TRACE(c.name);
        // -1 never equals a done count, so that pass runs to the end; 120 makes the callback
        // return false on the 120th row.
        for (const qint64 stopAt : {qint64(-1), qint64(120)}) {
            StoreRows rows(m_store, {});
            QList<std::pair<qint64, qint64>> steps;
            const Progress progress = [&](qint64 done, qint64 total) {
                steps << std::pair{done, total};
                // Returning false asks the renderer to stop. Each call is recorded first, so the
                // count includes the refusing call.
                return done != stopAt;
            };
            QString error;
            const QString path = File(QString::fromLatin1(c.file));
            // Default options and no page count, so only progress and cancellation are under test.
            const RenderResult result = c.pdf ? renderer.WritePdf(path, rows, {}, &error, nullptr, progress)
                                              : renderer.WriteXlsx(path, rows, {}, &error, nullptr, progress);
            if (stopAt < 0) {
                ASSERT_EQ(result, RenderResult::Done) << error.toStdString();
                EXPECT_TRUE(QFile::exists(path));
                // One call per row, with done running from 1 to 300 and the total fixed at 300.
                ASSERT_EQ(steps.size(), kRows);
                EXPECT_EQ(steps.first(), (std::pair<qint64, qint64>{1, kRows}));
                EXPECT_EQ(steps.last(), (std::pair<qint64, qint64>{kRows, kRows}));
            } else {
                EXPECT_EQ(result, RenderResult::Cancelled);
                EXPECT_TRUE(error.isEmpty()) << error.toStdString();
                // A cancelled write leaves no file, and Cancelled carries no error text.
                EXPECT_FALSE(QFile::exists(path));
                EXPECT_EQ(steps.size(), stopAt);
            }
            // Removes any output so the next pass starts without a file from this one.
            QFile::remove(path);
        }
    }
}

TEST_F(ReportTest, ChosenRowsInTheGivenOrder)
{
    QList<qint64> keys;
    MakeStore(10, &keys);
    ASSERT_EQ(keys.size(), 10);
    const ReportRenderer renderer(Parsed(ShippedTemplate()));
    // Keys 7, 2 and 5 must print serials 1007, 1002 and 1005 in that order: the key list's order,
    // not the view's.
    KeyRows rows(m_store, {keys[7], keys[2], keys[5]});
    QString error;
    ASSERT_EQ(renderer.WritePdf(File(QStringLiteral("chosen.pdf")), rows, {}, &error), RenderResult::Done)
        << error.toStdString();
    const QStringList lines = DataLines(PdfText(File(QStringLiteral("chosen.pdf"))));
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("012345 1007 ")));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("012345 1002 ")));
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("012345 1005 ")));

    ASSERT_EQ(renderer.WriteXlsx(File(QStringLiteral("chosen.xlsx")), rows, {}, &error), RenderResult::Done);
    const QList<QStringList> cells = SheetCells(File(QStringLiteral("chosen.xlsx")));
    // One title row plus the three chosen rows.
    ASSERT_EQ(cells.size(), 4);
    EXPECT_EQ(cells[1].value(1), QStringLiteral("1007"));
    EXPECT_EQ(cells[2].value(1), QStringLiteral("1002"));
    EXPECT_EQ(cells[3].value(1), QStringLiteral("1005"));
}

TEST_F(ReportTest, OneRowPreviewHasNoFooter)
{
    const ReportRenderer renderer(Parsed(ShippedTemplate()));
    ListRows rows({Row(6)});
    RenderOptions options;
    // With the page footer turned off, the page numbers and the print date disappear, while the
    // column titles stay.
    options.pageFooter = false;
    QString error;
    int pages = 0;
    ASSERT_EQ(renderer.WritePdf(File(QStringLiteral("one.pdf")), rows, options, &error, &pages), RenderResult::Done);
    EXPECT_EQ(pages, 1);
    const QString text = PdfText(File(QStringLiteral("one.pdf")));
    // Row(6) is 14:11:09 with result 0.56 and info "Карта 6".
    EXPECT_EQ(DataLines(text), QStringList{QStringLiteral("012345 1006 07.03.2025 14:11:09 Результат выше порога. 0.56 Карта 6")});
    EXPECT_TRUE(text.contains(QStringLiteral("Зав. №")));
    EXPECT_FALSE(text.contains(QStringLiteral("Страница")));
    EXPECT_FALSE(text.contains(QStringLiteral("Дата печати")));
}

TEST_F(ReportTest, NoRowsStillPrintsOnePage)
{
    const ReportRenderer renderer(Parsed(ShippedTemplate()));
    // No rows at all must still give one page, numbered one of one.
    ListRows rows({});
    QString error;
    int pages = 0;
    ASSERT_EQ(renderer.WritePdf(File(QStringLiteral("empty.pdf")), rows, {}, &error, &pages), RenderResult::Done);
    EXPECT_EQ(pages, 1);
    EXPECT_TRUE(PdfText(File(QStringLiteral("empty.pdf"))).contains(QStringLiteral("Страница 1 из 1")));
}

TEST_F(ReportTest, TemplateWithoutPageFooterWritesNothing)
{
    // Built without a footer band, so both writers must refuse before creating any file.
    const ReportRenderer renderer(Parsed(SmallTemplate(0, 200, 400, false)));
    EXPECT_FALSE(renderer.Template().HasPageFooter());
    ListRows rows({Row(1)});
    QString error;
    EXPECT_EQ(renderer.WritePdf(File(QStringLiteral("x.pdf")), rows, {}, &error), RenderResult::NoPageFooter);
    EXPECT_EQ(renderer.WriteXlsx(File(QStringLiteral("x.xlsx")), rows, {}, &error), RenderResult::NoPageFooter);
    EXPECT_FALSE(QFile::exists(File(QStringLiteral("x.pdf"))));
    EXPECT_FALSE(QFile::exists(File(QStringLiteral("x.xlsx"))));
}

// Column order in the output follows the memos' left edges, not the order the memos appear in the
// template.
TEST_F(ReportTest, MovedColumnMovesTheText)
{
    ListRows rows({Row(3)});
    QString error;
    const ReportRenderer before(Parsed(SmallTemplate(0, 200, 400)));
    ASSERT_EQ(before.WritePdf(File(QStringLiteral("before.pdf")), rows, {}, &error), RenderResult::Done);
    // The device number moved from the left edge to the right of the event.
    const ReportRenderer after(Parsed(SmallTemplate(560, 200, 0)));
    // Event at 0, serial at 200, device at 560, so the text reads in the order event, serial,
    // device.
    ASSERT_EQ(after.WritePdf(File(QStringLiteral("after.pdf")), rows, {}, &error), RenderResult::Done);

    EXPECT_EQ(DataLines(PdfText(File(QStringLiteral("before.pdf")))),
              QStringList{QStringLiteral("012345 №1003 Результат выше порога.")});
    EXPECT_EQ(DataLines(PdfText(File(QStringLiteral("after.pdf")))),
              QStringList{QStringLiteral("Результат выше порога. №1003 012345")});

    // The workbook follows the same left-to-right order. Single-field memos take their column's
    // title, and the mixed "№" memo keeps its name "S".
    ASSERT_EQ(after.WriteXlsx(File(QStringLiteral("after.xlsx")), rows, {}, &error), RenderResult::Done);
    // Titles from the columns shown; a memo of more than one field keeps its name.
    EXPECT_EQ(SheetCells(File(QStringLiteral("after.xlsx"))),
              (QList<QStringList>{{"Событие", "S", "Зав. №"}, {"Результат выше порога.", "№1003", "012345"}}));
}

// The heading says what the report covers: the period, the terminal(s),
// results only, and how many rows it has.
TEST_F(ReportTest, HeadingSaysWhatTheReportCovers)
{
    // Ten rows: all dated 07.03.2025, all from terminal 012345, four of them results.
    MakeStore(10);   // 07.03.2025, terminal 012345; rows 0, 3, 6, 9 are results
    const ReportRenderer renderer(Parsed(ShippedTemplate()));
    struct Case {
        const char *name;
        vrd::statistic::ViewFilter filter;
        QString heading;
    };
    vrd::statistic::ViewFilter everything;
    vrd::statistic::ViewFilter chosen;
    // The first to the seventh of March, one terminal, and results only together leave four rows
    // (0, 3, 6, 9).
    chosen.UseDates = true;
    chosen.From = QDate(2025, 3, 1);
    chosen.To = QDate(2025, 3, 7);
    chosen.DeviceID = QStringLiteral("012345");
    chosen.ResultsOnly = true;
    // Only a start date is set, so the heading shows the period as from that day on.
    vrd::statistic::ViewFilter openEnd;
    openEnd.UseDates = true;
    openEnd.From = QDate(2025, 3, 7);
    const QList<Case> cases = {
        {"everything", everything, QStringLiteral("Период: весь период Терминалы: все Записей: 10")},
        {"one terminal, a week, results", chosen,
         QStringLiteral("Период: 01.03.2025 – 07.03.2025 Терминалы: 012345 Записей: 4 только результаты")},
        {"from a day on", openEnd, QStringLiteral("Период: с 07.03.2025 Терминалы: все Записей: 10")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StoreRows rows(m_store, c.filter);
        RenderOptions options;
        // The heading comes from the scope built from the filter. The rows are filtered separately
        // through StoreRows, so both must agree on the count.
        options.scope = ReportScope::Of(c.filter);
        QString error;
        ASSERT_EQ(renderer.WritePdf(File(QStringLiteral("heading.pdf")), rows, options, &error), RenderResult::Done)
            << error.toStdString();
        const QStringList lines = PdfText(File(QStringLiteral("heading.pdf"))).split(QLatin1Char('\n'));
        // The first text line holding "Период:" is the heading. Simplifying it turns the layout
        // spacing into single spaces.
        const auto heading = std::find_if(lines.begin(), lines.end(),
                                          [](const QString &line) { return line.contains(QStringLiteral("Период:")); });
        ASSERT_NE(heading, lines.end());
        EXPECT_EQ(heading->simplified(), c.heading);
    }
}

// Results above the threshold print in the grid's red; other rows in the
// template's colours.
TEST_F(ReportTest, ResultsAboveTheThresholdPrintRed)
{
    const ReportRenderer renderer(Parsed(ShippedTemplate()));
    struct Case {
        const char *name;
        int row;   // Row(3) is above the threshold, Row(4) is not
        bool red;
    };
    const QList<Case> cases = {{"above the threshold", 3, true}, {"another event", 4, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ListRows rows({Row(c.row)});
        Pagination pagination;
        QString error;
        ASSERT_TRUE(renderer.Paginate(rows, {}, &pagination, {}, &error)) << error.toStdString();
        // A single full page is painted into a white image, so any strongly red pixels come from
        // the printed row.
        QImage page(QSize(794, 1123), QImage::Format_RGB32);
        page.fill(Qt::white);
        {
            // The inner block ends the painter before the pixels are read.
            QPainter painter(&page);
            ASSERT_EQ(renderer.PaintPage(painter, 96, rows, pagination, 1, &error), RenderResult::Done);
        }
        int red = 0;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x) {
                const QColor pixel = page.pixelColor(x, y);
                // Counts pixels that are strongly red and weak in green and blue. Black text and
                // white paper both fail this test.
                red += pixel.red() > 200 && pixel.green() < 90 && pixel.blue() < 90;
            }
        // More than 20 such pixels counts as red, so a few stray edge pixels cannot flip the
        // result.
        EXPECT_EQ(red > 20, c.red) << red;
    }
}

TEST(ReportTemplate, BadTemplatesAreNamedWithTheirFault)
{
    struct Case {
        const char *name;
        QByteArray xml;
        const char *fault;
    };
    // Each bad template must fail, with an error that names the template path and contains the
    // listed fault.
    const std::vector<Case> cases = {
        {"malformed", "<TfrxReport><TfrxReportPage><TfrxMasterData Name=\"MasterData1\"></TfrxReportPage>",
         "ошибка в XML (строка 1"},
        {"truncated", SmallTemplate(0, 200, 400).left(300), "ошибка в XML"},
        {"empty", "", "ошибка в XML"},
        {"other root", "<Report/>", "корневой элемент <Report>"},
        {"no page", "<TfrxReport Version=\"4.14\"/>", "нет страницы отчёта"},
        {"no MasterData1", SmallTemplate(0, 200, 400).replace("MasterData1", "MasterData2"),
         "нет бэнда \"MasterData1\""},
    };
    for (const Case &c : cases) {
        QString error;
        EXPECT_FALSE(ReportTemplate::Parse(c.xml, QStringLiteral("/opt/vrd/report.fr3"), &error)) << c.name;
        // Every fault message starts with the template's path as given to Parse.
        EXPECT_TRUE(error.startsWith(QStringLiteral("Шаблон отчёта /opt/vrd/report.fr3: "))) << c.name;
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.fault))) << c.name << ": " << error.toStdString();
    }
}

TEST(ReportTemplate, MissingFileIsAnError)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("report.fr3"));
    QString error;
    EXPECT_FALSE(ReportTemplate::Load(path, &error));
    // A missing file gives this exact message rather than an XML error.
    EXPECT_EQ(error, QStringLiteral("Шаблон отчёта %1: файл не найден").arg(path));
}

TEST(ReportTemplate, ReadsThePageBandsAndMemos)
{
    const ReportTemplate report = Parsed(ShippedTemplate());
    EXPECT_DOUBLE_EQ(report.Page().width, 210);
    EXPECT_DOUBLE_EQ(report.Page().topMargin, 10);
    ASSERT_NE(report.MasterData(), nullptr);
    EXPECT_TRUE(report.HasPageFooter());
    // The fifth object of the shipped template's data band is the result memo. The checks below
    // pin its alignment, frame, format and single field.
    const ReportObject &result = report.MasterData()->objects.at(4);
    EXPECT_EQ(result.name, QStringLiteral("DataResult"));
    EXPECT_EQ(result.hAlign, int(Qt::AlignRight));
    EXPECT_EQ(result.frameSides, 15);
    EXPECT_EQ(result.format.kind, DisplayFormat::Kind::Numeric);
    ASSERT_EQ(result.text.size(), 1u);
    EXPECT_EQ(result.text[0].kind, TextPart::Kind::Field);
    EXPECT_EQ(result.text[0].column, std::optional(vrd::statistic::TestColumn::Result));

    // Landscape paper given portrait, sets by name, an expression's own format.
    const ReportTemplate other = Parsed(
        "<TfrxReport><TfrxReportPage PaperWidth=\"210\" PaperHeight=\"297\" Orientation=\"poLandscape\">"
        "<TfrxMasterData Name=\"MasterData1\" Height=\"20\"><TfrxMemoView Font.Style=\"[fsBold,fsItalic]\" "
        "Frame.Typ=\"[ftLeft,ftBottom]\" Text=\"[frxMainDBDataset.&quot;Result&quot; #n%.1f] [Other.&quot;X&quot;]\"/>"
        "</TfrxMasterData></TfrxReportPage></TfrxReport>");
    EXPECT_DOUBLE_EQ(other.Page().width, 297);
    const ReportObject &memo = other.MasterData()->objects.at(0);
    EXPECT_TRUE(memo.bold && memo.italic);
    EXPECT_EQ(memo.frameSides, ReportObject::Left | ReportObject::Bottom);
    // Three parts: the formatted Result field, the literal space, and a field from another
    // dataset, which becomes Unknown.
    ASSERT_EQ(memo.text.size(), 3u);
    ASSERT_TRUE(memo.text[0].format);
    // The "#n%.1f" suffix inside the brackets gives that field its own format.
    EXPECT_EQ(memo.text[0].format->formatStr, QStringLiteral("%.1f"));
    EXPECT_EQ(memo.text[2].kind, TextPart::Kind::Unknown);
}

TEST(ReportFormat, ValuesAsMemosPrintThem)
{
    auto format = [](DisplayFormat::Kind kind, const char *picture) {
        DisplayFormat f;
        f.kind = kind;
        f.formatStr = QString::fromUtf8(picture);
        return f;
    };
    const DisplayFormat number = format(DisplayFormat::Kind::Numeric, "%2.2f");
    const DisplayFormat stamp = format(DisplayFormat::Kind::DateTime, "dd.mm.yyyy hh:nn:ss");
    const QDateTime when(QDate(2025, 3, 7), QTime(14, 5, 9));
    struct Case {
        QVariant value;
        DisplayFormat format;
        const char *expected;
    };
    const std::vector<Case> cases = {
        {QVariant(), number, ""},
        {QVariant(QMetaType(QMetaType::Double)), number, ""},   // null Result
        {0.5, number, "0.50"},
        {1.005 + 1e-9, number, "1.01"},
        {-0.25, number, "-0.25"},
        {12, number, "12.00"},
        {QStringLiteral("0.7"), number, "0.70"},
        {QStringLiteral("н/д"), number, "н/д"},
        {0.5, format(DisplayFormat::Kind::Numeric, "%.3f мг/л"), "0.500 мг/л"},
        {1234567.5, format(DisplayFormat::Kind::Numeric, "%.1n"), "1 234 567.5"},
        {7.6, format(DisplayFormat::Kind::Numeric, "%d"), "8"},
        {50.0, format(DisplayFormat::Kind::Numeric, "%g%%"), "50%"},
        {when, stamp, "07.03.2025 14:05:09"},
        {ToOleDate(when), stamp, "07.03.2025 14:05:09"},   // days since 30.12.1899
        {when, format(DisplayFormat::Kind::DateTime, "d/m/yy h:mm"), "7.3.25 14:05"},   // mm after h: minutes
        {when, format(DisplayFormat::Kind::DateTime, "'в' hh:nn"), "в 14:05"},
        {when, DisplayFormat{}, "07.03.2025 14:05:09"},
        {0.5, DisplayFormat{}, "0.5"},
        {qint64(1003), DisplayFormat{}, "1003"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FormatValue(c.value, c.format), QString::fromUtf8(c.expected))
            << c.value.toString().toStdString() << " / " << c.format.formatStr.toStdString();

    // Only the separator changes. The same "%2.2f" picture then prints with a comma.
    DisplayFormat comma = number;
    comma.decimalSeparator = u',';
    EXPECT_EQ(FormatValue(0.5, comma), QStringLiteral("0,50"));
}

} // namespace
