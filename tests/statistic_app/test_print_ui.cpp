// Printing from the window: which rows a print or a double click shows, with
// or without the page footer, the cursor afterwards, the template's absence,
// and the preview dialog with its export buttons.

#include "appfixture.h"

#include <QAction>
#include <QFile>
#include <QHeaderView>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QUrl>

using namespace vrd;
using namespace vrd::statistic;
using namespace vrd::statistic::testing;

namespace {

QDateTime DaysAgo(int days, int hour = 10)
{
    return QDateTime(QDate::currentDate().addDays(-days), QTime(hour, 0));
}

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
    QStringList tags;
    static const QRegularExpression tag(QStringLiteral("tag-\\d+"));
    for (auto it = tag.globalMatch(text); it.hasNext();)
        tags << it.next().captured();
    return tags;
}

const char *const kFooter = "Страница 1 из 1";

// Six rows of this week tagged by their serial number, and one old row. The
// previews go to PDF files instead of the screen.
class StatisticPrint : public WindowFixture
{
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        QList<TestRow> rows;
        for (int n = 1; n <= 6; ++n)
            rows << Row("012345", n, DaysAgo(n % 3, 8 + n), n == 4 ? 5 : 1, std::nullopt, QStringLiteral("tag-%1").arg(n));
        rows << Row("012345", 7, DaysAgo(40), 1, std::nullopt, QStringLiteral("tag-7"));
        Store(rows);
    }

    // Where the window finds its template: the shipped one, or `xml`.
    void UseTemplate(const QByteArray &xml = {})
    {
        m_reportDir = m_dir.filePath(QStringLiteral("program"));
        QDir().mkpath(m_reportDir);
        const QString target = m_reportDir + QStringLiteral("/report.fr3");
        if (xml.isEmpty()) {
            ASSERT_TRUE(QFile::copy(QStringLiteral(VRD_SOURCE_DIR "/resources/report.fr3"), target));
        } else {
            QFile file(target);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(xml);
        }
    }

    void Open()
    {
        TMainForm::Environment environment;
        environment.reportFolder = m_reportDir.isEmpty() ? m_dir.filePath(QStringLiteral("nowhere")) : m_reportDir;
        environment.preview = [this](const PrintJob &job) {
            m_jobs << job;
            const QString path = m_dir.filePath(QStringLiteral("preview-%1.pdf").arg(m_jobs.size()));
            QPdfWriter writer(path);
            QString error;
            EXPECT_EQ(m_window->PaintJob(&writer, job, &error), report::RenderResult::Done) << error.toStdString();
            m_cursorWhilePreviewing = m_cursorSteps;
        };
        environment.openUrl = [this](const QUrl &url) { m_opened << url; };
        Window(std::move(environment)).show();
        QObject::connect(m_window->Grid()->selectionModel(), &QItemSelectionModel::currentRowChanged,
                         [this](const QModelIndex &current, const QModelIndex &) { m_cursorSteps << current.row(); });
    }

    QString LastPreviewText()
    {
        return RunTool(QStringLiteral("pdftotext"),
                   {QStringLiteral("-layout"), m_dir.filePath(QStringLiteral("preview-%1.pdf").arg(m_jobs.size())),
                    QStringLiteral("-")});
    }

    QString m_reportDir;
    QList<PrintJob> m_jobs;
    QList<QUrl> m_opened;
    QList<int> m_cursorSteps;
    QList<int> m_cursorWhilePreviewing;
};

TEST_F(StatisticPrint, WithoutSelectionEveryRowOfTheViewInTheGridsOrderWithFooter)
{
    UseTemplate();
    Open();
    ASSERT_TRUE(Control<QPushButton>("PrintBitBtn")->isEnabled());
    // The grid sorted by serial number, descending.
    QHeaderView *header = m_window->Grid()->horizontalHeader();
    for (int i = 0; i < 2; ++i)
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(TestsModel::SerialNoColumn) + 5, header->height() / 2));
    ASSERT_EQ(Shown(), (QList<qint64>{6, 5, 4, 3, 2, 1}));

    QTest::mouseClick(Control<QPushButton>("PrintBitBtn"), Qt::LeftButton);

    ASSERT_EQ(m_jobs.size(), 1);
    EXPECT_EQ(m_jobs[0].source, PrintJob::Source::View);
    const QString text = LastPreviewText();
    EXPECT_EQ(PrintedTags(text), (QStringList{"tag-6", "tag-5", "tag-4", "tag-3", "tag-2", "tag-1"}));
    EXPECT_TRUE(text.contains(QString::fromUtf8(kFooter))) << text.toStdString();
    EXPECT_TRUE(m_window->Grid()->isEnabled());
}

TEST_F(StatisticPrint, SelectionPrintsExactlyThoseRowsAndTheCursorComesBack)
{
    UseTemplate();
    Open();
    QTableView *grid = m_window->Grid();
    ASSERT_EQ(Shown(), (QList<qint64>{1, 2, 3, 4, 5, 6}));
    grid->setCurrentIndex(m_window->Model()->index(3, 2));
    grid->clearSelection();
    for (int row : {4, 0, 2})
        grid->selectionModel()->select(m_window->Model()->index(row, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    m_cursorSteps.clear();

    m_window->PrintBitBtnClick();

    ASSERT_EQ(m_jobs.size(), 1);
    EXPECT_EQ(m_jobs[0].source, PrintJob::Source::Selection);
    const QString text = LastPreviewText();
    EXPECT_EQ(PrintedTags(text), (QStringList{"tag-5", "tag-1", "tag-3"}));
    EXPECT_TRUE(text.contains(QString::fromUtf8(kFooter)));
    // The cursor visited the selected rows in the selection's order (the
    // pages are counted in a first walk, then painted) and went home.
    EXPECT_EQ(m_cursorWhilePreviewing, (QList<int>{4, 0, 2, 4, 0, 2}));
    EXPECT_EQ(grid->currentIndex().row(), 3);
    EXPECT_EQ(grid->currentIndex().column(), 2);
    EXPECT_EQ(grid->selectionModel()->selectedRows().size(), 3);
}

TEST_F(StatisticPrint, DoubleClickPreviewsThatRowOnlyWithoutFooter)
{
    UseTemplate();
    Open();
    QTableView *grid = m_window->Grid();
    ASSERT_EQ(Shown().size(), 6);

    const QRect cell = grid->visualRect(m_window->Model()->index(2, TestsModel::EventColumn));
    // A double click is the second press on the same row.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());

    ASSERT_EQ(m_jobs.size(), 1);
    EXPECT_EQ(m_jobs[0].source, PrintJob::Source::CurrentRow);
    QString text = LastPreviewText();
    EXPECT_EQ(PrintedTags(text), (QStringList{"tag-3"}));
    EXPECT_FALSE(text.contains(QStringLiteral("Страница"))) << text.toStdString();
    EXPECT_EQ(grid->currentIndex().row(), 2);

    // Other rows selected, the cursor on a row of its own: still that one row.
    for (int row : {0, 4})
        grid->selectionModel()->select(m_window->Model()->index(row, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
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
    noFooter.replace("\"ReportPageFooter\"", "\"PageFooter1\"");

    struct Case {
        const char *name;
        bool present;
        QByteArray xml;
        bool printEnabled;
        int messages;
    };
    const QList<Case> cases = {
        {"no report.fr3", false, {}, false, 0},
        {"no page footer", true, noFooter, true, 0},
        {"not a template", true, "<TfrxReport><broken", false, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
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
        m_window->PrintBitBtnClick();
        const QPoint cell = grid->visualRect(m_window->Model()->index(1, 0)).center();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell);
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell);
        EXPECT_TRUE(m_jobs.isEmpty());
        EXPECT_EQ(m_messages.messages.size(), c.messages);
        TearDown();
        QFile::remove(m_dir.filePath(QStringLiteral("program/report.fr3")));
    }
}

TEST_F(StatisticPrint, PreviewExportsWriteTheChosenFileAndOpenIt)
{
    UseTemplate();
    Open();
    const PrintJob job = m_window->BuildPrintJob(false);

    struct Case {
        const char *name;
        void (TMainForm::*exportJob)(const PrintJob &);
        QString preset, suffix, file;
        QByteArray magic;
    };
    const QList<Case> cases = {
        {"spreadsheet", &TMainForm::ExportJobToSpreadsheet, "StatsticVRD.xlsx", "xlsx", "out.xlsx", "PK"},
        {"pdf", &TMainForm::ExportJobToPdf, "StatsticVRD.pdf", "pdf", "out.pdf", "%PDF"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_opened.clear();
        m_messages.fileDialogs.clear();
        // Cancelled first, then a file.
        const QString path = m_dir.filePath(c.file);
        m_messages.fileAnswers = {QString(), path};
        ((*m_window).*c.exportJob)(job);
        EXPECT_FALSE(QFile::exists(path));
        EXPECT_TRUE(m_opened.isEmpty());

        ((*m_window).*c.exportJob)(job);
        ASSERT_EQ(m_messages.fileDialogs.size(), 2);
        EXPECT_TRUE(m_messages.fileDialogs[1].save);
        EXPECT_EQ(m_messages.fileDialogs[1].preset, c.preset);
        EXPECT_EQ(m_messages.fileDialogs[1].defaultSuffix, c.suffix);
        QFile written(path);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        EXPECT_TRUE(written.read(4).startsWith(c.magic));
        EXPECT_EQ(m_opened, (QList<QUrl>{QUrl::fromLocalFile(path)}));
        EXPECT_TRUE(m_messages.messages.isEmpty());
    }
}

// The real preview dialog, with its export buttons, shown for a moment; its
// first page is kept for people to look at.
TEST_F(StatisticPrint, ScreenshotOfThePreview)
{
    UseTemplate();
    TMainForm::Environment environment;
    environment.reportFolder = m_reportDir;
    environment.openUrl = [](const QUrl &) {};
    Window(std::move(environment)).show();
    ASSERT_EQ(Shown().size(), 6);

    bool seen = false;
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<QPrintPreviewDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        seen = true;
        EXPECT_NE(dialog->findChild<QAction *>(QStringLiteral("PdfExportAction")), nullptr);
        EXPECT_NE(dialog->findChild<QAction *>(QStringLiteral("XlsExportAction")), nullptr);
        dialog->resize(1000, 700);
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
    ASSERT_EQ(m_window->PaintJob(&writer, m_window->BuildPrintJob(false), &error), report::RenderResult::Done);
    const QString png = ScreenshotPath(QStringLiteral("statistic_print_page"));
    RunTool(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("60"),
                                         QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                         QStringLiteral("1"), QStringLiteral("-singlefile"), pdf, png});
    EXPECT_TRUE(QFile::exists(png + QStringLiteral(".png")));
}

} // namespace
