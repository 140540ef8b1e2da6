// Printing a large view from the window: the time to the preview's first
// painted page, paging through the preview, PDF and .xlsx of every row with
// their progress, and the memory all of it costs above the opened view.
//   print_bench [rows [folder]]   (default 200000; runs offscreen; with a
//                                  folder, pictures of the preview are saved there)
// Goals: first preview page within 1 s; at most 150 MB above the view at any time.
#include "benchdb.h"
#include "benchprocess.h"
#include "statistic/app/mainform.h"
#include "statistic/app/progressseam.h"
#include "statistic/app/reportactions.h"
#include "statistic/app/reportpreview.h"
#include "statistic/app/testsmodel.h"
#include "statistic/core/oledate.h"
#include "statistic/core/sqliteteststore.h"

#include "seam/messageseam.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <cstdio>

using namespace vrd::statistic;

using namespace vrd::bench;

namespace {

// With the default 200000 rows, each of the twenty terminals gets 10000 entries.
constexpr int kDevices = 20;

// Counts the steps and notes the peak memory while a report runs.
class WatchingProgress : public ProgressSeam
{
public:
    // Reset at each Begin, so after a report `steps` holds only that report's count.
    void Begin(const QString &, qint64) override { steps = 0; }
    bool Step(qint64, qint64) override
    {
        ++steps;
        return true;
    }
    void End() override {}
    int steps = 0;
};

} // namespace

int main(int argc, char *argv[])
{
    // Offscreen unless the caller chose a platform, so the bench runs without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir temp;
    // Both the environment variable (set before QApplication exists) and the QSettings path point
    // into the temporary folder, so the run neither reads nor changes the user's settings.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(temp.filePath(QStringLiteral("config"))));
    QApplication app(argc, argv);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, temp.filePath(QStringLiteral("config")));
    // Row count defaults to 200000; a non-numeric argument gives 0.
    const qint64 rows = argc > 1 ? QString::fromLocal8Bit(argv[1]).toLongLong() : 200000;
    const QString pictures = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();

    const QString path = temp.filePath(QStringLiteral("stat.mdb"));
    QString error;
    if (!SqliteTestStore::CreateDatabase(path, &error) || !FillMinuteLog(path, rows, kDevices)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    std::printf("Tests: %lld rows\n", static_cast<long long>(rows));

    vrd::seam::RecordingMessageSeam messages;
    WatchingProgress progress;
    TMainForm::Environment environment;
    environment.messages = &messages;
    environment.databaseLocation = path;   // this file, whatever VRD_DB names
    environment.reportFolder = QCoreApplication::applicationDirPath();
    // Reports "opened" without starting any viewer.
    environment.openUrl = [](const QUrl &) { return true; };
    environment.progress = &progress;
    TMainForm window(environment);
    window.show();
    QApplication::processEvents();
    if (!window.DatabaseOpened() || !window.Reports().ReportLoaded()) {
        std::fprintf(stderr, "database or report.fr3 not opened\n");
        return 1;
    }
    // Every row in the view.
    window.findChild<QToolButton *>(QStringLiteral("FilterSpeedButton"))->setChecked(false);
    // With the filter button unchecked, applying the filter puts every row into the view.
    window.ApplyFilter();
    // Forces an actual paint, so the baseline below includes what painting the view costs.
    window.Grid()->viewport()->repaint();
    QApplication::processEvents();
    // The baseline that every peak below is measured against.
    const double viewRss = RssMb();
    std::printf("view of every row (%d rows) opened and painted: %.1f MB resident\n\n", window.Model()->rowCount(),
                viewRss);
    bool over = false;
    // Peak since the last ResetPeak minus the baseline; any value over 150 MB marks the run as
    // over.
    const auto peak = [&](const char *what) {
        const double above = PeakMb() - viewRss;
        std::printf("  peak memory during %s: +%.1f MB above the view (%s 150 MB)\n", what, above,
                    above <= 150 ? "within" : "OVER");
        over = over || above > 150;
    };

    // Preview: from the button to the first page on screen, then paging.
    ResetPeak();
    QElapsedTimer timer;
    double firstPageMs = 0;
    // A zero-delay timer fires once an event loop runs, which is the preview's modal loop started
    // by PrintBitBtnClick. That is why the preview is found as the active modal widget.
    QTimer::singleShot(0, [&] {
        auto *preview = qobject_cast<ReportPreview *>(QApplication::activeModalWidget());
        if (!preview) {
            std::fprintf(stderr, "no preview\n");
            return;
        }
        // grab paints the widget offscreen, so the time taken after it is the time to a painted
        // first page. The timer was started just before the click.
        preview->grab();
        firstPageMs = timer.nsecsElapsed() / 1e6;
        const int pages = preview->Pages().Pages();
        std::printf("preview: %d pages laid out; first page painted %.1f ms after the click (%s 1000 ms)\n", pages,
                    firstPageMs, firstPageMs <= 1000 ? "within" : "OVER");
        over = over || firstPageMs > 1000;
        if (!pictures.isEmpty())
            preview->grab().save(QDir(pictures).filePath(QStringLiteral("preview_first.png")));
        QElapsedTimer paging;
        paging.start();
        constexpr int kPaged = 100;
        for (int i = 1; i <= kPaged; ++i) {
            // Jumps spread evenly across the report: with 500 pages, pages 5, 10, …, 500.
            preview->ShowPage(i * pages / kPaged);
            preview->grab();
        }
        std::printf("preview: %d jumps across the report, %.1f ms a page on average\n", kPaged,
                    paging.nsecsElapsed() / 1e6 / kPaged);
        paging.restart();
        preview->ShowPage(pages);
        preview->grab();
        std::printf("preview: last page %.1f ms\n", paging.nsecsElapsed() / 1e6);
        if (!pictures.isEmpty())
            preview->grab().save(QDir(pictures).filePath(QStringLiteral("preview_last.png")));
        std::printf("preview: %lld pages painted in all, %d pictures held\n",
                    static_cast<long long>(preview->PaintedPages().size()), preview->CachedPages());
        // Closing the preview ends its modal loop, and PrintBitBtnClick then returns.
        preview->reject();
    });
    timer.start();
    window.PrintBitBtnClick();
    peak("the preview");
    QApplication::processEvents();
    std::printf("  resident after the preview closed: %.1f MB (+%.1f MB)\n\n", RssMb(), RssMb() - viewRss);

    // One print job serves both exports.
    const PrintJob job = window.Reports().BuildPrintJob(false);
    struct Export {
        const char *name;
        const char *file;
        void (ReportActions::*run)(const PrintJob &);
    };
    for (const Export &e : {Export{"PDF", "all.pdf", &ReportActions::ExportJobToPdf},
                            Export{"xlsx", "all.xlsx", &ReportActions::ExportJobToSpreadsheet}}) {
        const QString file = temp.filePath(QString::fromLatin1(e.file));
        // Answers the save dialog with the file in the temporary folder.
        messages.fileAnswers = {file};
        ResetPeak();
        timer.restart();
        (window.Reports().*e.run)(job);
        const double ms = timer.nsecsElapsed() / 1e6;
        // An export counts as written only if the file exists and no message was shown.
        if (!QFileInfo::exists(file) || !messages.messages.isEmpty()) {
            std::fprintf(stderr, "%s not written: %s\n", e.name,
                         messages.messages.isEmpty() ? "" : qPrintable(messages.messages.last().text));
            return 1;
        }
        std::printf("%s of every row: %.1f s, %lld KiB, %d progress steps\n", e.name, ms / 1000.0,
                    static_cast<long long>(QFileInfo(file).size() / 1024), progress.steps);
        peak(e.name);
    }
    // Exit status 1 if any goal was missed.
    std::printf("\n%s\n", over ? "OVER a goal" : "within the goals");
    return over ? 1 : 0;
}
