// Printing from the window: which rows a print or a double click shows, with
// or without the page footer, the cursor afterwards, the template's absence,
// and the preview dialog with its export buttons.

#include "appfixture.h"

#include "statistic/app/progressseam.h"
#include "statistic/app/reportactions.h"
#include "statistic/app/reportpreview.h"

#include <QAction>
#include <QFile>
#include <QHeaderView>
#include <QPdfWriter>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QPointer>

#include <algorithm>

using namespace vrd;
using namespace vrd::statistic;
using namespace vrd::statistic::testing;

namespace {

// Builds a local time at hour:00 on the date `days` before today, e.g. DaysAgo(2, 9) is two days
// ago at 09:00; the hour lets rows of one day keep a fixed order by time.
QDateTime DaysAgo(int days, int hour = 10)
{
    return QDateTime(QDate::currentDate().addDays(-days), QTime(hour, 0));
}

// Runs the program and blocks until it ends, for at most 30 s. A hang or a non-zero exit is
// recorded as a test failure, yet whatever standard output was gathered is still returned, decoded
// as UTF-8, so callers go on with possibly empty text.
QString RunTool(const QString &program, const QStringList &args)
{
    QProcess process;
    process.start(program, args);
    EXPECT_TRUE(process.waitForFinished(30000)) << program.toStdString();
    EXPECT_EQ(process.exitCode(), 0) << program.toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The row tags ("tag-N", kept in Info) in the order the PDF prints them.
QStringList PrintedTags(const QString &text)
{
    // Tags are collected in the order they occur in the text, so with pdftotext's -layout output
    // the list follows the printed rows from top to bottom.
    QStringList tags;
    // Static, so the pattern is compiled once for all calls; it matches "tag-" and the digits
    // after it, and globalMatch yields non-overlapping matches in text order.
    static const QRegularExpression tag(QStringLiteral("tag-\\d+"));
    for (auto it = tag.globalMatch(text); it.hasNext();)
        tags << it.next().captured();
    return tags;
}

// The footer text a one-page report carries; the six rows of the fixture always fit on one page,
// so "1 of 1" is exact for those previews.
const char *const kFooter = "Страница 1 из 1";

// Records a long report's progress and cancels it at a chosen step.
class RecordingProgress : public ProgressSeam
{
public:
    // Only the label is kept; the total is ignored, so the tests compare label lists alone.
    void Begin(const QString &label, qint64) override { labels << label; }
    // Every reported count is kept, in call order. With cancelAtStep = N the N-th call returns
    // false: for N = 5, calls 1–4 see sizes 1–4 < 5 and continue, call 5 sees 5 and cancels. A
    // negative value never cancels.
    bool Step(qint64 done, qint64) override
    {
        steps << done;
        return cancelAtStep < 0 || steps.size() < cancelAtStep;
    }
    // Counted, so tests can check that End runs exactly once, also after a cancel.
    void End() override { ++ends; }
    // Collects the page-of-pages texts that only the PDF export sends.
    void Detail(const QString &text) override { details << text; }

    QStringList labels;
    QStringList details;
    QList<qint64> steps;
    int ends = 0;
    int cancelAtStep = -1;   // 1: the first step cancels
};

// Six rows of this week tagged by their serial number, and one old row. The
// previews go to PDF files instead of the screen.
class StatisticPrint : public WindowFixture
{
protected:
    // The base SetUp runs first so Store has a database to write into.
    void SetUp() override
    {
        WindowFixture::SetUp();
        QList<TestRow> rows;
        for (int n = 1; n <= 6; ++n)
            rows << Row("012345", n, DaysAgo(n % 3, 8 + n), n == 4 ? 5 : 1, std::nullopt, QStringLiteral("tag-%1").arg(n));
        // Forty days old, outside the week the window shows by default, so Shown() holds six rows,
        // not seven.
        rows << Row("012345", 7, DaysAgo(40), 1, std::nullopt, QStringLiteral("tag-7"));
        Store(rows);
    }

    // Where the window finds its template: the shipped one, or `xml`.
    void UseTemplate(const QByteArray &xml = {})
    {
        // Setting m_reportDir is what makes Open point the window at this folder; while it is
        // empty, Open uses a "nowhere" folder that is never created.
        m_reportDir = m_dir.filePath(QStringLiteral("program"));
        QDir().mkpath(m_reportDir);
        const QString target = m_reportDir + QStringLiteral("/report.fr3");
        // An empty `xml` means the shipped template, copied from the source tree; any other bytes,
        // even broken XML, are written as they are.
        if (xml.isEmpty()) {
            // QFile::copy does not overwrite an existing file, so a template left by an earlier
            // case would make this fail; the case loop below removes it after each case.
            ASSERT_TRUE(QFile::copy(QStringLiteral(VRD_SOURCE_DIR "/resources/report.fr3"), target));
        } else {
            QFile file(target);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(xml);
        }
    }

    // `count` more rows of this week, for reports of many pages.
    void StoreMany(int count)
    {
        QList<TestRow> rows;
        // Serials start at 100 so they never clash with the six fixture rows; each row is one
        // second after the last from yesterday 12:00, so all fall in the week view and count 6 +
        // `count` rows.
        for (int n = 0; n < count; ++n)
            rows << Row("012345", 100 + n, DaysAgo(1, 12).addSecs(n), 4, 0.1, QStringLiteral("many-%1").arg(n));
        Store(rows);
    }

    void Open()
    {
        TMainForm::Environment environment;
        environment.progress = &m_progress;
        // Without a template folder the window looks in a folder that does not exist, so it finds
        // no report.fr3.
        environment.reportFolder = m_reportDir.isEmpty() ? m_dir.filePath(QStringLiteral("nowhere")) : m_reportDir;
        // Unless a test asks for the real dialog, a preview is replaced by writing the job to
        // preview-N.pdf, N being the job count after the append; LastPreviewText reads the newest
        // of these.
        if (!m_realPreview) {
            environment.preview = [this](const PrintJob &job) {
                m_jobs << job;
                const QString path = m_dir.filePath(QStringLiteral("preview-%1.pdf").arg(m_jobs.size()));
                QPdfWriter writer(path);
                QString error;
                EXPECT_EQ(m_window->Reports().PaintJob(&writer, job, &error), report::RenderResult::Done) << error.toStdString();
                // A copy of the cursor moves made up to the moment of previewing, so a test can
                // tell where the cursor went while rows were painted from where it ends after
                // printing.
                m_cursorWhilePreviewing = m_cursorSteps;
            };
        }
        // Every URL is recorded; the answer is m_openWorks, so false acts like a desktop with no
        // application for the file.
        environment.openUrl = [this](const QUrl &url) {
            m_opened << url;
            return m_openWorks;
        };
        Window(std::move(environment)).show();
        // Connected after the window is shown, so only cursor moves from then on are recorded,
        // each as the new row number.
        QObject::connect(m_window->Grid()->selectionModel(), &QItemSelectionModel::currentRowChanged,
                         [this](const QModelIndex &current, const QModelIndex &) { m_cursorSteps << current.row(); });
    }

    QString LastPreviewText()
    {
        // pdftotext with -layout keeps the text in its printed positions, and "-" sends it to
        // standard output instead of a file.
        return RunTool(QStringLiteral("pdftotext"),
                   {QStringLiteral("-layout"), m_dir.filePath(QStringLiteral("preview-%1.pdf").arg(m_jobs.size())),
                    QStringLiteral("-")});
    }

    QString m_reportDir;
    QList<PrintJob> m_jobs;
    QList<QUrl> m_opened;
    // Rows the grid cursor moved to, in order; tests clear it before the step they check.
    QList<int> m_cursorSteps;
    QList<int> m_cursorWhilePreviewing;
    // The value openUrl returns; false makes an export report where its file is instead of opening
    // it.
    bool m_openWorks = true;
    // True leaves the window's own modal preview in place, which a test must close from a queued
    // callback.
    bool m_realPreview = false;
    RecordingProgress m_progress;
};

// With nothing marked, a print covers the whole view in the grid's sort order, and a page footer
// is printed.
TEST_F(StatisticPrint, WithoutSelectionEveryRowOfTheViewInTheGridsOrderWithFooter)
{
    UseTemplate();
    Open();
    ASSERT_TRUE(Control<QPushButton>("PrintBitBtn")->isEnabled());
    // The grid sorted by serial number, descending.
    QHeaderView *header = m_window->Grid()->horizontalHeader();
    // Two clicks on the serial-number header; the assertion after it pins that they leave the grid
    // sorted descending.
    for (int i = 0; i < 2; ++i)
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(TestsModel::SerialNoColumn) + 5, header->height() / 2));
    ASSERT_EQ(Shown(), (QList<qint64>{6, 5, 4, 3, 2, 1}));

    // A real mouse click on the button, so the button's enabled state and its connection are
    // exercised too.
    QTest::mouseClick(Control<QPushButton>("PrintBitBtn"), Qt::LeftButton);

    ASSERT_EQ(m_jobs.size(), 1);
    EXPECT_EQ(m_jobs[0].source, PrintJob::Source::View);
    const QString text = LastPreviewText();
    EXPECT_EQ(PrintedTags(text), (QStringList{"tag-6", "tag-5", "tag-4", "tag-3", "tag-2", "tag-1"}));
    EXPECT_TRUE(text.contains(QString::fromUtf8(kFooter))) << text.toStdString();
    // The grid is usable again once the preview is over.
    EXPECT_TRUE(m_window->Grid()->isEnabled());
}

TEST_F(StatisticPrint, MarkedRowsPrintExactlyThoseRowsAndTheCursorComesBack)
{
    UseTemplate();
    Open();
    QTableView *grid = m_window->Grid();
    ASSERT_EQ(Shown(), (QList<qint64>{1, 2, 3, 4, 5, 6}));
    // The cursor is put on row 3, column 2 before marking, so the test can check that printing
    // brings it back to that exact cell.
    grid->setCurrentIndex(m_window->Model()->index(3, 2));
    // Marked out of order; the print still follows the view's order, so rows 0, 2 and 4, holding
    // serials 1, 3 and 5, print as tag-1, tag-3, tag-5.
    for (int row : {4, 0, 2})
        ClickMarker(row);
    // Cleared so that only cursor moves made by printing are compared below.
    m_cursorSteps.clear();

    m_window->PrintBitBtnClick();

    ASSERT_EQ(m_jobs.size(), 1);
    EXPECT_EQ(m_jobs[0].source, PrintJob::Source::Selection);
    EXPECT_EQ(m_jobs[0].Scope(), QStringLiteral("выделенные записи: 3"));
    const QString text = LastPreviewText();
    EXPECT_EQ(PrintedTags(text), (QStringList{"tag-1", "tag-3", "tag-5"}));
    EXPECT_TRUE(text.contains(QString::fromUtf8(kFooter)));
    // The cursor visited the marked rows in the view's order as they were
    // painted (counting them does not move it) and went home.
    EXPECT_EQ(m_cursorWhilePreviewing, (QList<int>{0, 2, 4}));
    EXPECT_EQ(grid->currentIndex().row(), 3);
    EXPECT_EQ(grid->currentIndex().column(), 2);
    // Printing leaves the marks as they were.
    EXPECT_EQ(m_window->Model()->MarkedCount(), 3);
}

// A click or a search hit only moves the current row: the print still covers
// the whole view, and only marked rows make a print say it is a part.
TEST_F(StatisticPrint, ClickedOrFoundRowIsNoSelection)
{
    UseTemplate();
    // The real preview opens modally; exportFromPreview below drives it from a queued callback.
    m_realPreview = true;
    Open();
    QTableView *grid = m_window->Grid();
    ASSERT_EQ(Shown().size(), 6);
    // A click on row 2 then Shift+Down extends the grid's own selection over rows 2 and 3, yet
    // neither row is marked, so both exports below must still cover all six rows.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      grid->visualRect(m_window->Model()->index(2, TestsModel::EventColumn)).center());
    QTest::keyClick(grid, Qt::Key_Down, Qt::ShiftModifier);
    const QString pdf = m_dir.filePath(QStringLiteral("clicked.pdf"));
    // The answer the message seam gives to the next file dialog: the path the PDF export writes
    // to.
    m_messages.fileAnswers = {pdf};
    QString title;
    const auto exportFromPreview = [&] {
        // Queued with a zero delay, so it runs inside the modal preview's event loop, once the
        // dialog is the active modal widget; PrintBitBtnClick does not return before that.
        QTimer::singleShot(0, [&] {
            auto *preview = qobject_cast<ReportPreview *>(QApplication::activeModalWidget());
            ASSERT_NE(preview, nullptr);
            title = preview->windowTitle();
            preview->grab().save(ScreenshotPath(QStringLiteral("statistic_preview_scope.png")));
            preview->findChild<QAction *>(QStringLiteral("PdfExportAction"))->trigger();
            // Closing the preview ends its modal loop, so PrintBitBtnClick returns to the test.
            preview->reject();
        });
        m_window->PrintBitBtnClick();
    };
    exportFromPreview();
    EXPECT_EQ(title, QStringLiteral("Предварительный просмотр"));
    const QString all = RunTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    EXPECT_EQ(PrintedTags(all), (QStringList{"tag-1", "tag-2", "tag-3", "tag-4", "tag-5", "tag-6"}));
    // The heading says what the view is.
    const QString week = QStringLiteral("%1 – %2").arg(QDate::currentDate().addDays(-6).toString(QStringLiteral("dd.MM.yyyy")),
                                                        QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
    // simplified() folds the layout's runs of spaces and line breaks into single spaces, so the
    // heading's fields can be matched as one line.
    EXPECT_TRUE(all.simplified().contains(QStringLiteral("Период: %1 Терминалы: все Записей: 6").arg(week)))
        << all.toStdString();
    EXPECT_TRUE(m_progress.labels.contains(QStringLiteral("Экспорт в PDF…"))) << m_progress.labels.join(u'|').toStdString();
    // With nothing marked, no progress label claims a part of the view.
    EXPECT_FALSE(m_progress.labels.join(u'|').contains(QStringLiteral("выделенные")));

    // Two rows ticked: the pages, the title and the progress say so.
    ClickMarker(1);
    // Rows 1 and 5 hold serials 2 and 6, so the marked export prints tag-2 and tag-6 only.
    ClickMarker(5);
    m_progress.labels.clear();
    // The same path again, for the second export.
    m_messages.fileAnswers = {pdf};
    exportFromPreview();
    EXPECT_EQ(title, QStringLiteral("Предварительный просмотр (выделенные записи: 2)"));
    const QString marked = RunTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    EXPECT_EQ(PrintedTags(marked), (QStringList{"tag-2", "tag-6"}));
    EXPECT_TRUE(marked.simplified().contains(QStringLiteral("Записей: 2"))) << marked.toStdString();
    EXPECT_TRUE(m_progress.labels.contains(QStringLiteral("Экспорт в PDF (выделенные записи: 2)…")))
        << m_progress.labels.join(u'|').toStdString();
    // Each label, not only the export's, carries the scope, so the preparation step also says it
    // covers two rows.
    for (const QString &label : m_progress.labels)
        EXPECT_TRUE(label.contains(QStringLiteral("(выделенные записи: 2)"))) << label.toStdString();
    // No message at all: both exports succeeded and opening the file worked.
    EXPECT_TRUE(m_messages.messages.isEmpty());
}

TEST_F(StatisticPrint, DoubleClickPreviewsThatRowOnlyWithoutFooter)
{
    UseTemplate();
    Open();
    QTableView *grid = m_window->Grid();
    ASSERT_EQ(Shown().size(), 6);

    // Row 2 of the view holds serial 3, so the preview must show tag-3 alone.
    const QRect cell = grid->visualRect(m_window->Model()->index(2, TestsModel::EventColumn));
    // A double click is the second press on the same row.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());

    ASSERT_EQ(m_jobs.size(), 1);
    // A double click prints the current row, whatever else is marked.
    EXPECT_EQ(m_jobs[0].source, PrintJob::Source::CurrentRow);
    QString text = LastPreviewText();
    EXPECT_EQ(PrintedTags(text), (QStringList{"tag-3"}));
    // A one-row preview has no page footer, so the word for "page" must not appear anywhere.
    EXPECT_FALSE(text.contains(QStringLiteral("Страница"))) << text.toStdString();
    EXPECT_EQ(grid->currentIndex().row(), 2);

    // Other rows marked, the cursor on a row of its own: still that one row.
    for (int row : {0, 4})
        ClickMarker(row);
    // NoUpdate moves the cursor to row 5 without touching any selection; the handler is then
    // called directly and must print that row (tag-6), not the marked rows 0 and 4.
    grid->selectionModel()->setCurrentIndex(m_window->Model()->index(5, 0), QItemSelectionModel::NoUpdate);
    m_window->StatDBGridEhDblClick();
    ASSERT_EQ(m_jobs.size(), 2);
    text = LastPreviewText();
    EXPECT_EQ(PrintedTags(text), (QStringList{"tag-6"}));
    EXPECT_FALSE(text.contains(QStringLiteral("Страница")));
}

TEST_F(StatisticPrint, WithoutAUsableTemplateNothingIsShown)
{
    // A template without the page footer: the shipped one with the band renamed.
    QFile shipped(QStringLiteral(VRD_SOURCE_DIR "/resources/report.fr3"));
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
    QByteArray noFooter = shipped.readAll();
    // Renaming the band leaves a well-formed template that has no band by the footer's name.
    noFooter.replace("\"ReportPageFooter\"", "\"PageFooter1\"");

    struct Case {
        const char *name;
        bool present;
        QByteArray xml;
        bool printEnabled;
        int messages;
    };
    // A missing file disables printing silently; a template without the footer keeps the button
    // enabled with no message; unparsable XML disables printing and gives one message naming
    // report.fr3.
    const QList<Case> cases = {
        {"no report.fr3", false, {}, false, 0},
        {"no page footer", true, noFooter, true, 0},
        {"not a template", true, "<TfrxReport><broken", false, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared so a case without a template really has none; UseTemplate sets it again for the
        // others.
        m_reportDir.clear();
        m_messages.messages.clear();
        if (c.present)
            UseTemplate(c.xml);
        Open();
        EXPECT_EQ(Control<QPushButton>("PrintBitBtn")->isEnabled(), c.printEnabled);
        ASSERT_EQ(m_messages.messages.size(), c.messages);
        if (c.messages) {
            EXPECT_TRUE(m_messages.messages[0].text.contains(QStringLiteral("report.fr3")))
                << m_messages.messages[0].text.toStdString();
        }

        QTableView *grid = m_window->Grid();
        grid->setCurrentIndex(m_window->Model()->index(1, 0));
        // Both ways of printing are tried, the button and a double click on row 1.
        m_window->PrintBitBtnClick();
        const QPoint cell = grid->visualRect(m_window->Model()->index(1, 0)).center();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell);
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell);
        // m_jobs is never cleared here, so it stays empty only if no case ever reached the
        // preview.
        EXPECT_TRUE(m_jobs.isEmpty());
        // Trying to print adds no message beyond those shown when the window opened.
        EXPECT_EQ(m_messages.messages.size(), c.messages);
        // Called by hand to tear the window down, so the next Open starts a fresh one.
        TearDown();
        // Removed so that each case starts with no template left by the case before it.
        QFile::remove(m_dir.filePath(QStringLiteral("program/report.fr3")));
    }
}

TEST_F(StatisticPrint, PreviewExportsWriteTheChosenFileAndOpenIt)
{
    UseTemplate();
    Open();
    // Built once and reused by every export below.
    const PrintJob job = m_window->Reports().BuildPrintJob(false);

    struct Case {
        const char *name;
        // A pointer to member, so one loop body drives both export functions.
        void (ReportActions::*exportJob)(const PrintJob &);
        QString preset, suffix, file;
        // The file's first bytes: "PK" of a ZIP archive, which an xlsx file is, or "%PDF".
        QByteArray magic;
    };
    const QList<Case> cases = {
        {"spreadsheet", &ReportActions::ExportJobToSpreadsheet, "StatsticVRD.xlsx", "xlsx", "out.xlsx", "PK"},
        {"pdf", &ReportActions::ExportJobToPdf, "StatsticVRD.pdf", "pdf", "out.pdf", "%PDF"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_opened.clear();
        m_messages.fileDialogs.clear();
        // Cancelled first, then a file.
        const QString path = m_dir.filePath(c.file);
        // The first dialog is answered with an empty string, which acts as a cancel; the second
        // gets the path.
        m_messages.fileAnswers = {QString(), path};
        (m_window->Reports().*c.exportJob)(job);
        // A cancelled dialog writes nothing and opens nothing.
        EXPECT_FALSE(QFile::exists(path));
        EXPECT_TRUE(m_opened.isEmpty());

        (m_window->Reports().*c.exportJob)(job);
        // Both dialogs are recorded, the cancelled one first, so index 1 is the one that saved.
        ASSERT_EQ(m_messages.fileDialogs.size(), 2);
        EXPECT_TRUE(m_messages.fileDialogs[1].save);
        EXPECT_EQ(m_messages.fileDialogs[1].preset, c.preset);
        EXPECT_EQ(m_messages.fileDialogs[1].defaultSuffix, c.suffix);
        QFile written(path);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        EXPECT_TRUE(written.read(4).startsWith(c.magic));
        EXPECT_EQ(m_opened, (QList<QUrl>{QUrl::fromLocalFile(path)}));
        EXPECT_TRUE(m_messages.messages.isEmpty());

        // A desktop without an application for the file: the user is told where it is.
        m_openWorks = false;
        m_messages.fileAnswers = {path};
        (m_window->Reports().*c.exportJob)(job);
        // Restored at once, so the next case opens its file normally.
        m_openWorks = true;
        ASSERT_EQ(m_messages.messages.size(), 1);
        EXPECT_EQ(m_messages.messages[0].icon, seam::MessageSeam::Icon::Information);
        EXPECT_EQ(m_messages.messages[0].caption, QStringLiteral("Информация."));
        EXPECT_TRUE(m_messages.messages[0].text.contains(QStringLiteral("Файл сохранён: ") + path))
            << m_messages.messages[0].text.toStdString();
        m_messages.messages.clear();
    }
}

// A long export shows its progress; cancelled, it leaves no file, no
// message, and nothing is opened.
TEST_F(StatisticPrint, LongExportShowsProgressAndCancelLeavesNoFile)
{
    // 3000 rows on top of the fixture's six give 3006 in the view.
    StoreMany(3000);
    UseTemplate();
    Open();
    const PrintJob job = m_window->Reports().BuildPrintJob(false);
    struct Case {
        const char *name;
        void (ReportActions::*exportJob)(const PrintJob &);
        const char *file;
        const char *label;
    };
    const Case cases[] = {
        {"spreadsheet", &ReportActions::ExportJobToSpreadsheet, "long.xlsx", "Экспорт в таблицу…"},
        {"pdf", &ReportActions::ExportJobToPdf, "long.pdf", "Экспорт в PDF…"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = m_dir.filePath(QString::fromLatin1(c.file));
        // -1 runs each export to the end; 5 cancels on the fifth progress step.
        for (const int cancelAt : {-1, 5}) {
            // A fresh recorder for each run, so counts from the run before cannot leak in.
            m_progress = {};
            m_progress.cancelAtStep = cancelAt;
            m_opened.clear();
            m_messages.fileAnswers = {path};
            (m_window->Reports().*c.exportJob)(job);
            EXPECT_EQ(m_progress.labels, QStringList{QString::fromUtf8(c.label)});
            // End runs once also when the export is cancelled.
            EXPECT_EQ(m_progress.ends, 1);
            EXPECT_TRUE(m_messages.messages.isEmpty());
            if (cancelAt < 0) {
                // About a hundredth of the way a step, up to the last row.
                EXPECT_GE(m_progress.steps.size(), 50);
                EXPECT_LE(m_progress.steps.size(), 210);
                // The last step reports every row of the view, 3006.
                EXPECT_EQ(m_progress.steps.last(), 3006);
                EXPECT_TRUE(std::is_sorted(m_progress.steps.begin(), m_progress.steps.end()));
                EXPECT_TRUE(QFile::exists(path));
                EXPECT_EQ(m_opened.size(), 1);
                // Removed so the cancelled run can check that it left no file.
                QFile::remove(path);
            } else {
                // Nothing is reported after the step that returned false.
                EXPECT_EQ(m_progress.steps.size(), cancelAt);
                EXPECT_FALSE(QFile::exists(path));
                EXPECT_TRUE(m_opened.isEmpty());
            }
        }
    }
}

// A long PDF says which page it is at and of how many; the spreadsheet,
// written row by row, has no pages to tell.
TEST_F(StatisticPrint, LongPdfShowsPageOfPages)
{
    StoreMany(3000);
    UseTemplate();
    Open();
    const PrintJob job = m_window->Reports().BuildPrintJob(false);
    m_progress = {};
    m_messages.fileAnswers = {m_dir.filePath(QStringLiteral("pages.pdf"))};
    m_window->Reports().ExportJobToPdf(job);
    ASSERT_FALSE(m_progress.details.isEmpty());
    const QString last = m_progress.details.last();
    // Anchored at the start: the detail must begin with "page N of M".
    const QRegularExpression pageOfPages(QStringLiteral("^страница (\\d+) из (\\d+)"));
    const QRegularExpressionMatch lastMatch = pageOfPages.match(last);
    ASSERT_TRUE(lastMatch.hasMatch()) << last.toStdString();
    // 3006 rows fill at least 60 pages.
    EXPECT_GE(lastMatch.captured(2).toInt(), 60);
    // The last detail is sent for the last page.
    EXPECT_EQ(lastMatch.captured(1), lastMatch.captured(2));
    // The first detail already knows the total, so the page count is settled before the first page
    // is written.
    EXPECT_TRUE(m_progress.details.first().startsWith(QStringLiteral("страница 1 из ") + lastMatch.captured(2)))
        << m_progress.details.first().toStdString();

    m_progress = {};
    m_messages.fileAnswers = {m_dir.filePath(QStringLiteral("pages.xlsx"))};
    m_window->Reports().ExportJobToSpreadsheet(job);
    // The spreadsheet export sends no details at all.
    EXPECT_TRUE(m_progress.details.isEmpty());
}

TEST(ProgressTexts, TimeLeftIsGuessedFromThePaceSoFar)
{
    struct Case {
        qint64 elapsedMs, done, total;
        const char *text;
    };
    // 2000 ms for 50 of 100 is 40 ms a row; 50 left take 2000 ms, "2 s". 10000 ms for 10 rows is 1
    // s a row; 90 left are 90 s, rounded up to 2 min. 60000 ms for 1 row leaves 31250 rows at a
    // minute each. Too little time, nothing done or all done give an empty text.
    const Case cases[] = {
        {500, 10, 100, ""},                          // too early to guess
        {5000, 0, 100, ""},                          // nothing done yet
        {5000, 100, 100, ""},                        // finished
        {2000, 50, 100, "осталось 2 с"},
        {1500, 99, 100, "осталось 1 с"},             // a moment is still a second
        {10000, 10, 100, "осталось около 2 мин"},   // 90 s, rounded up
        {60000, 1, 31251, "осталось около 31250 мин"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RemainingText(c.elapsedMs, c.done, c.total), QString::fromUtf8(c.text))
            << c.elapsedMs << " ms, " << c.done << " of " << c.total;
}

// The preview of a large view paints only the pages looked at, keeps a few
// of them, and is gone with everything it held when it closes.
TEST_F(StatisticPrint, PreviewPaintsOnlyThePagesLookedAt)
{
    StoreMany(3000);
    UseTemplate();
    m_realPreview = true;
    Open();
    // The fixture's six rows plus 3000 more.
    ASSERT_EQ(Shown().size(), 3006);

    // A QPointer becomes null once the dialog is deleted, which the check after the print relies
    // on.
    QPointer<ReportPreview> shown;
    QTimer::singleShot(0, [&] {
        auto *preview = qobject_cast<ReportPreview *>(QApplication::activeModalWidget());
        ASSERT_NE(preview, nullptr);
        shown = preview;
        // A fixed size fixes how much of the pages is visible, and so which pages must be painted.
        preview->resize(900, 700);
        // grab() forces the dialog to paint now.
        preview->grab();
        const int pages = preview->Pages().Pages();
        EXPECT_GE(pages, 60);
        EXPECT_EQ(preview->Pages().rows, 3006);
        // The whole first page fits: it alone (and the top of the second) is painted.
        EXPECT_EQ(preview->PaintedPages().value(0), 1);
        EXPECT_LE(preview->PaintedPages().size(), 2);

        // Jumps to page 40, the last page and page 20; each grab paints the page shown.
        for (int page : {40, pages, 20}) {
            preview->ShowPage(page);
            preview->grab();
            EXPECT_EQ(preview->CurrentPage(), page);
        }
        // A page may be painted more than once, so the list is sorted and duplicates dropped
        // before counting.
        QList<int> painted = preview->PaintedPages();
        std::sort(painted.begin(), painted.end());
        painted.erase(std::unique(painted.begin(), painted.end()), painted.end());
        EXPECT_LE(painted.size(), 8) << "painted pages: " << painted.size();
        for (int page : {1, 20, 40, pages})
            EXPECT_TRUE(painted.contains(page)) << page;
        // Page 10 is only skipped over, so it must never have been painted.
        EXPECT_FALSE(painted.contains(10));
        EXPECT_LE(preview->CachedPages(), 8);
        preview->reject();
    });
    m_window->PrintBitBtnClick();
    EXPECT_TRUE(m_messages.messages.isEmpty());
    // After PrintBitBtnClick returns, the closed dialog has been deleted, which nulls the
    // QPointer.
    EXPECT_TRUE(shown.isNull());   // closed and deleted, pictures and all
    EXPECT_TRUE(m_window->Grid()->isEnabled());
}

// Laying out a long selection shows progress; cancelled, no preview opens.
TEST_F(StatisticPrint, CancelledPreparationOpensNoPreview)
{
    StoreMany(1200);
    UseTemplate();
    m_realPreview = true;
    Open();
    // The cursor on row 7 must be back there after the cancel.
    m_window->Grid()->setCurrentIndex(m_window->Model()->index(7, 1));
    // Every row of the view is marked, 1206 of them.
    for (int row = 0; row < m_window->Model()->rowCount(); ++row)
        m_window->Model()->SetMarked(row, true);
    // The first progress step cancels the layout.
    m_progress.cancelAtStep = 1;
    bool previewed = false;
    // Closes a preview if one opens, and records that it did.
    QTimer::singleShot(0, [&] {
        if (auto *preview = qobject_cast<ReportPreview *>(QApplication::activeModalWidget())) {
            previewed = true;
            preview->reject();
        }
    });
    m_window->PrintBitBtnClick();
    // Lets the queued callback run even when no modal loop was started.
    QApplication::processEvents();
    EXPECT_FALSE(previewed);
    EXPECT_EQ(m_progress.labels, QStringList{QStringLiteral("Подготовка отчёта (выделенные записи: 1206)…")});
    // The layout stopped at its first step.
    EXPECT_EQ(m_progress.steps.size(), 1);
    EXPECT_EQ(m_progress.ends, 1);
    EXPECT_TRUE(m_messages.messages.isEmpty());
    EXPECT_TRUE(m_window->Grid()->isEnabled());
    EXPECT_EQ(m_window->Grid()->currentIndex().row(), 7);
}

// The progress the window shows for real: a dialog with "Отмена" over the
// window; its cancel button stops the report, and it goes at the end.
TEST_F(StatisticPrint, TheProgressDialogCancels)
{
    Open();
    DialogProgress progress(m_window.get());
    progress.Begin(QStringLiteral("Экспорт в PDF…"), 1000);
    // Returns true while cancel has not been pressed.
    EXPECT_TRUE(progress.Step(10, 1000));
    auto *dialog = m_window->findChild<QProgressDialog *>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->labelText(), QStringLiteral("Экспорт в PDF…"));
    // The first push button found in the progress dialog, checked below to be the cancel button.
    auto *cancel = dialog->findChild<QPushButton *>();
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->text(), QStringLiteral("Отмена"));
    EXPECT_TRUE(progress.Step(500, 1000));
    // 500 of 1000 is halfway, checked as value × 2 = maximum so it holds whatever scale the dialog
    // uses.
    EXPECT_EQ(dialog->value() * 2, dialog->maximum());
    progress.Detail(QStringLiteral("страница 2 из 10"));
    // The detail goes on a second line under the label.
    EXPECT_EQ(dialog->labelText(), QStringLiteral("Экспорт в PDF…\nстраница 2 из 10"));
    cancel->click();
    // After the cancel click, the next Step returns false.
    EXPECT_FALSE(progress.Step(600, 1000));
    progress.End();
    // Lets pending events run, after which the dialog is gone from the window.
    QApplication::processEvents();
    EXPECT_EQ(m_window->findChild<QProgressDialog *>(), nullptr);
}

// The real preview dialog, with its export buttons, shown for a moment; its
// first page is kept for people to look at.
TEST_F(StatisticPrint, ScreenshotOfThePreview)
{
    UseTemplate();
    TMainForm::Environment environment;
    environment.reportFolder = m_reportDir;
    // Opening always reports success, so no message interferes.
    environment.openUrl = [](const QUrl &) { return true; };
    Window(std::move(environment)).show();
    ASSERT_EQ(Shown().size(), 6);

    bool seen = false;
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<ReportPreview *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        seen = true;
        EXPECT_NE(dialog->findChild<QAction *>(QStringLiteral("PdfExportAction")), nullptr);
        EXPECT_NE(dialog->findChild<QAction *>(QStringLiteral("XlsExportAction")), nullptr);
        dialog->resize(1000, 700);
        // Gives the resized dialog time to lay out and paint before the screenshot.
        QTest::qWait(50);
        dialog->grab().save(ScreenshotPath(QStringLiteral("statistic_print_preview.png")));
        dialog->reject();
    });
    m_window->PrintBitBtnClick();
    EXPECT_TRUE(seen);
    EXPECT_TRUE(m_window->Grid()->isEnabled());

    // The printed page itself, from a PDF of the same job.
    const QString pdf = m_dir.filePath(QStringLiteral("page.pdf"));
    QPdfWriter writer(pdf);
    QString error;
    // The same job painted straight into a PDF, outside the dialog.
    ASSERT_EQ(m_window->Reports().PaintJob(&writer, m_window->Reports().BuildPrintJob(false), &error), report::RenderResult::Done);
    const QString png = ScreenshotPath(QStringLiteral("statistic_print_page"));
    // pdftoppm renders page 1 only, at 60 dpi; -singlefile writes `png` plus ".png" with no page
    // number in the name, the file checked below.
    RunTool(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("60"),
                                         QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                         QStringLiteral("1"), QStringLiteral("-singlefile"), pdf, png});
    EXPECT_TRUE(QFile::exists(png + QStringLiteral(".png")));
}

} // namespace
