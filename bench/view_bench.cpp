// The statistics window over a large `Tests` table: time from ApplyFilter to
// the first painted rows, the device list, the memory the view costs and
// Ctrl+End to the last row; on an SQLite file and, given a server, on
// PostgreSQL with the same rows.
//   view_bench [rows [folder]] [--pg URI]
//     rows     default 1000000; runs offscreen
//     folder   screenshots of the window on the SQLite file are saved there
//     URI      a PostgreSQL database whose `Tests` is REPLACED by the bench's
//              rows (also taken from VRD_DB when that is a server URI)
#include "benchdb.h"
#include "benchprocess.h"
#include "statistic/app/mainform.h"
#include "statistic/app/testsmodel.h"
#include "statistic/core/oledate.h"
#include "statistic/core/pglocation.h"
#include "statistic/core/sqliteteststore.h"
#include "statistic/core/storefactory.h"

#include "seam/messageseam.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QScrollBar>
#include <QSettings>
#include <QSqlError>
#include <QSqlQuery>
#include <QHeaderView>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace vrd::statistic;

using namespace vrd::bench;

namespace {

// The number of terminals the minute log is filled with, on both engines.
constexpr int kDevices = 20;
// Rounds per timing; with five, the median is the third value after sorting.
constexpr int kRounds = 5;

// First, median and worst time of one measurement, in milliseconds; the closing table shows only
// the worst.
struct Figures {
    double first = 0, median = 0, worst = 0;
};

// `prepare`, untimed, before each round of `run`.
Figures Time(const std::function<void()> &run, const std::function<void()> &prepare = {})
{
    std::vector<double> ms;
    for (int i = 0; i < kRounds; ++i) {
        // prepare runs before the timer starts, so its cost stays out of the figure.
        if (prepare)
            prepare();
        QElapsedTimer timer;
        timer.start();
        run();
        ms.push_back(timer.nsecsElapsed() / 1e6);
    }
    Figures f;
    // Taken before sorting, so first is the first, cold round and not the fastest one.
    f.first = ms.front();
    std::sort(ms.begin(), ms.end());
    f.median = ms[ms.size() / 2];
    f.worst = ms.back();
    return f;
}

void Print(const char *what, const Figures &f, double limit, int rows = -1)
{
    std::printf("%-46s first %7.1f ms  median %7.1f ms  worst %7.1f ms", what, f.first, f.median, f.worst);
    if (rows >= 0)
        std::printf("  (%d rows fetched)", rows);
    // A limit of 0 prints no verdict. The verdict is judged on the worst round, not the median.
    if (limit > 0)
        std::printf("  %s %.0f ms", f.worst <= limit ? "within" : "OVER", limit);
    std::printf("\n");
}

// The window on `location`: first paints of each filter setting (then the
// device list) into `paints`; 0, or 1 when something failed.
int Measure(const QString &location, double limit, const QString &screenshots, std::vector<Figures> *paints,
            std::vector<std::string> *names)
{
    vrd::seam::RecordingMessageSeam messages;
    TMainForm::Environment environment;
    environment.messages = &messages;
    environment.databaseLocation = location;
    TMainForm window(environment);
    // Fails with the last message the window recorded, or with an empty text when there is none.
    if (!window.DatabaseOpened()) {
        std::fprintf(stderr, "database not opened: %s\n",
                     messages.messages.isEmpty() ? "" : qPrintable(messages.messages.last().text));
        return 1;
    }
    window.show();   // first display: last seven days, every terminal
    QApplication::processEvents();

    auto *device = window.findChild<QComboBox *>(QStringLiteral("DeviceComboBox"));
    auto *dates = window.findChild<QToolButton *>(QStringLiteral("FilterSpeedButton"));
    auto *results = window.findChild<QCheckBox *>(QStringLiteral("OnlyResultCheckBox"));
    QTableView *grid = window.Grid();
    TestsModel *model = window.Model();

    // Clearing the model and painting the empty grid gives the memory baseline that the later
    // memory figures are compared with.
    window.Model()->Clear();
    grid->viewport()->repaint();
    const double emptyRss = RssMb();

    const auto shown = [&] {
        window.ApplyFilter();
        // repaint paints before it returns, unlike update, so the timing includes painting the
        // first rows.
        grid->viewport()->repaint();   // the first rows painted, synchronously
    };
    struct Setting {
        const char *name;
        bool dates;
        int device;
        bool results;
    };
    // Each setting is applied through the window's own controls. Device index 0 stands for every
    // terminal and index 5 for one terminal.
    static const Setting settings[] = {
        {"last 7 days, every terminal (start-up view)", true, 0, false},
        {"no filter (every row)", false, 0, false},
        {"one terminal, every date", false, 5, false},
        {"results only, every terminal and date", false, 0, true},
        {"last 7 days, one terminal, results only", true, 5, true},
    };
    std::printf("\nApplyFilter to the first painted rows (%d rounds each):\n", kRounds);
    for (const Setting &s : settings) {
        names->push_back(s.name);
        dates->setChecked(s.dates);
        device->setCurrentIndex(s.device);
        results->setChecked(s.results);
        const Figures f = Time(shown);
        Print(s.name, f, limit, model->rowCount());
        paints->push_back(f);
        // Any message the window shows during a setting counts as a failure and stops the
        // measuring.
        if (!messages.messages.isEmpty()) {
            std::fprintf(stderr, "message: %s\n", qPrintable(messages.messages.last().text));
            return 1;
        }
    }

    std::printf("\nDevice list:\n");
    // Judged against a fixed 50 ms, whatever limit the engine was given.
    const Figures list = Time([&] { window.FillDeviceList(); });
    Print("FillDeviceList", list, 50);
    paints->push_back(list);
    names->push_back("FillDeviceList");
    std::printf("  %d entries\n", device->count());

    // Back to no filter, so the memory figure is for a painted view of every row.
    dates->setChecked(false);
    device->setCurrentIndex(0);
    results->setChecked(false);
    shown();
    QApplication::processEvents();
    const double viewRss = RssMb();
    std::printf("\nMemory (resident): empty view %.1f MB, view of every row opened and painted %.1f MB: +%.1f MB %s 50 MB\n",
                emptyRss, viewRss, viewRss - emptyRss, viewRss - emptyRss <= 50 ? "within" : "OVER");

    std::printf("\nBeyond the limits:\n");
    // A limit of 0: the sort is timed and printed but given no verdict.
    Print("sort by Event (title click), every row", Time([&] {
              model->sort(TestsModel::EventColumn, Qt::AscendingOrder);
              grid->viewport()->repaint();
          }), 0);

    // A title click with a row current a third of the way down: the new order,
    // the same row current again and painted where it now is.
    std::printf("\nSorting with the current row kept, every row:\n");
    for (const int column : {TestsModel::InfoColumn, TestsModel::EventColumn}) {
        for (const char *direction : {"going up", "going down"}) {
            QHeaderView *header = grid->horizontalHeader();
            // kept and key live across all five rounds, so one round that loses the current row
            // fails the whole measurement.
            bool kept = true;
            qint64 key = -1;
            const Figures f = Time([&] {
                // Emitting the header signal acts as a title click. A second click reverses the
                // order, so going down is timed over both clicks.
                emit header->sectionClicked(column);
                if (qstrcmp(direction, "going down") == 0)
                    emit header->sectionClicked(column);
                grid->viewport()->repaint();
                kept = kept && model->Key(grid->currentIndex().row()) == key;
            }, [&] {
                shown();   // unsorted, so that the click sorts going up
                const QModelIndex current = model->index(model->rowCount() / 3, TestsModel::DeviceIDColumn);
                grid->setCurrentIndex(current);
                // The row's key, not its position, is what must stay current after the sort.
                key = model->Key(current.row());
            });
            const std::string what = "sort by " + model->headerData(column, Qt::Horizontal).toString().toStdString()
                                     + ", " + direction;
            // Going down is two clicks: the limit is the second one's.
            Print(what.c_str(), f, qstrcmp(direction, "going down") == 0 ? 2000 : 1000, model->rowCount());
            paints->push_back(f);
            names->push_back(what);
            if (!kept) {
                std::fprintf(stderr, "the current row was not kept\n");
                return 1;
            }
        }
    }

    // "Найти далее" for a text no row holds: the whole view searched; the
    // window is asked to paint meanwhile (the longest time between two
    // chances is the longest the window stood still).
    std::printf("\nSearch for a text no row holds, every row:\n");
    for (const int column : {-1, int(TestsModel::InfoColumn)}) {
        // Not reset between rounds, so the printed figure is the longest pause over all five
        // rounds.
        double stillest = 0;
        int found = 0;
        const Figures f = Time([&] {
            QElapsedTimer still;
            still.start();
            bool stopped = false;
            // Column -1 searches every column, starting a third of the way down. The callback is
            // the window's chance to paint: it records the time since the last chance, handles
            // pending events and returns true.
            const int row = model->FindNext(model->rowCount() / 3, QStringLiteral("Нет такого текста"), column, [&] {
                stillest = std::max(stillest, still.nsecsElapsed() / 1e6);
                still.restart();
                QApplication::processEvents();
                return true;
            }, &stopped);
            // The stretch from the last chance to the end of the search counts as well.
            stillest = std::max(stillest, still.nsecsElapsed() / 1e6);
            // Counts rounds that found a row or were stopped; for a text no row holds this must
            // stay 0, and it is checked after the rounds.
            found += row >= 0 || stopped;
        });
        const std::string what = std::string("absent text, ") + (column < 0 ? "every column" : "Информация");
        Print(what.c_str(), f, 1000);
        std::printf("  the window stood still %.1f ms at most between two chances to paint\n", stillest);
        paints->push_back(f);
        names->push_back(what);
        if (found != 0 || !messages.messages.isEmpty()) {
            std::fprintf(stderr, "the search found a row or failed\n");
            return 1;
        }
    }
    // Ctrl+End on a freshly opened view: the last row current and painted.
    std::vector<double> ends;
    // Each round starts from a freshly opened view with the first cell current, so every round
    // moves from the first row to the last.
    for (int i = 0; i < kRounds; ++i) {
        shown();
        grid->setFocus();
        grid->setCurrentIndex(model->index(0, 0));
        QElapsedTimer timer;
        timer.start();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
        // sendEvent delivers the key press synchronously; the repaint then paints the rows at the
        // end before the clock is read.
        QApplication::sendEvent(grid, &press);
        grid->viewport()->repaint();
        ends.push_back(timer.nsecsElapsed() / 1e6);
        // Ctrl+End must land on the last row of the view; any other row fails the bench.
        if (grid->currentIndex().row() != model->rowCount() - 1) {
            std::fprintf(stderr, "Ctrl+End stopped at row %d of %d\n", grid->currentIndex().row(), model->rowCount());
            return 1;
        }
    }
    Figures end;
    end.first = ends.front();
    std::sort(ends.begin(), ends.end());
    end.median = ends[ends.size() / 2];
    end.worst = ends.back();
    std::printf("\n");
    Print("Ctrl+End to the last row, every row", end, 200, model->rowCount());
    std::printf("resident after Ctrl+End %.1f MB (+%.1f MB over the empty view)\n", RssMb(), RssMb() - emptyRss);

    // With a folder named, what the window looks like on this table, for people to look at.
    if (!screenshots.isEmpty()) {
        // Three pictures are saved: the view after Ctrl+End, the view sorted by Event with a row a
        // third of the way down current, and the window at its minimum size.
        const QDir folder(screenshots);
        window.grab().save(folder.filePath(QStringLiteral("view_end.png")));
        grid->setCurrentIndex(model->index(model->rowCount() / 3, TestsModel::EventColumn));
        grid->scrollTo(grid->currentIndex());
        emit grid->horizontalHeader()->sectionClicked(TestsModel::EventColumn);   // as a title click
        QApplication::processEvents();
        window.grab().save(folder.filePath(QStringLiteral("view_sorted.png")));
        window.resize(window.minimumSize());
        QApplication::processEvents();
        window.grab().save(folder.filePath(QStringLiteral("view_minimum.png")));
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    // The platform is set to offscreen unless one was already chosen, so the bench runs without a
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir temp;
    // Settings are pointed into the temporary folder before QApplication exists, so the window
    // reads and writes none of the user's own settings.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(temp.filePath(QStringLiteral("config"))));
    QApplication app(argc, argv);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, temp.filePath(QStringLiteral("config")));
    QStringList arguments = QApplication::arguments().mid(1);
    QString server;
    const qsizetype pg = arguments.indexOf(QStringLiteral("--pg"));
    if (pg >= 0) {
        server = arguments.value(pg + 1);
        // Removes --pg and its value. When --pg is the last argument, only the flag is removed and
        // server stays empty.
        arguments.remove(pg, qMin<qsizetype>(2, arguments.size() - pg));
    } else if (IsServerLocation(qEnvironmentVariable("VRD_DB"))) {
        server = qEnvironmentVariable("VRD_DB");
    }
    // A row count that is not a number reads as 0.
    const qint64 rows = arguments.isEmpty() ? 1000000 : arguments[0].toLongLong();
    const QString screenshots = arguments.value(1);

    const QString path = temp.filePath(QStringLiteral("stat.mdb"));
    QString error;
    if (!SqliteTestStore::CreateDatabase(path, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    QElapsedTimer fill;
    fill.start();
    if (!FillMinuteLog(path, rows, kDevices))
        return 1;
    std::printf("SQLite file, Tests: %lld rows, %d terminals, one a minute up to now (filled in %.1f s)\n",
                static_cast<long long>(rows), kDevices, fill.elapsed() / 1000.0);
    std::vector<Figures> sqlite, postgres;
    std::vector<std::string> names;
    const double loadBefore = LoadAverage();
    // The SQLite run is held to 100 ms and the PostgreSQL run below to 150 ms; only the SQLite run
    // saves screenshots.
    if (Measure(path, 100, screenshots, &sqlite, &names) != 0)
        return 1;

    if (!server.isEmpty()) {
        PgLocation location;
        if (!PgLocation::Parse(server, &location, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        std::printf("\n==== PostgreSQL %s ====\n", qPrintable(location.Shown()));
        fill.restart();
        if (!vrd::bench::FillServerMinuteLog(server, rows, kDevices))
            return 1;
        std::printf("PostgreSQL, Tests: %lld rows, the same (filled in %.1f s)\n", static_cast<long long>(rows),
                    fill.elapsed() / 1000.0);
        // The PostgreSQL run records the same names in the same order, so these are thrown away
        // and the results are paired by index.
        std::vector<std::string> again;   // the same names
        if (Measure(server, 150, {}, &postgres, &again) != 0)
            return 1;
    }

    std::printf("\nWorst of %d rounds (load average %.2f before, %.2f after):\n", kRounds, loadBefore,
                LoadAverage());
    std::printf("%-46s %10s %12s\n", "", "SQLite", postgres.empty() ? "" : "PostgreSQL");
    // Results are paired by position; the PostgreSQL column stays blank when that engine did not
    // run.
    for (std::size_t i = 0; i < names.size() && i < sqlite.size(); ++i) {
        std::printf("%-46s %7.1f ms", names[i].c_str(), sqlite[i].worst);
        if (i < postgres.size())
            std::printf("   %7.1f ms", postgres[i].worst);
        std::printf("\n");
    }
    return 0;
}
