// "Сводка" painting a year by day: from the figures in hand (365 days of
// results, stopped tests and faults) to the window's table and chart painted,
// offscreen. Then, over `rows` rows (default a million; 0 leaves it out), a
// year counted again by day and by week while the window is watched: how long
// until the figures are shown, and the longest the window went without
// handling its events meanwhile (the count itself is summary_bench's).
//   summary_chart_bench [rounds [rows]]
#include "benchsql.h"
#include "summaryfill.h"

#include "statistic/app/mainform.h"
#include "statistic/app/summaryform.h"
#include "statistic/core/oledate.h"
#include "statistic/core/storefactory.h"

#include "seam/messageseam.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPixmap>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <cstdio>
#include <vector>

using namespace vrd::statistic;
using namespace vrd::bench;

namespace {

constexpr double kGoalMs = 200;

// A year of a site's days: most tests below the threshold, a few above, a
// quiet weekend.
QList<SummaryRow> YearByDay()
{
    QList<SummaryRow> rows;
    const QDate first(2025, 1, 1);
    for (int d = 0; d < 365; ++d) {
        SummaryRow row;
        row.From = row.To = first.addDays(d);
        row.Key = row.From.toString(Qt::ISODate);
        const bool weekend = row.From.dayOfWeek() >= 6;
        row.Below = weekend ? 20 + d % 7 : 300 + (d * 37) % 90;
        row.Above = d % 11 == 0 ? 3 : d % 3;
        row.Tests = row.Below + row.Above;
        row.Stopped = d % 5;
        row.Interrupted = d % 4;
        row.Faults = d % 13 == 0;
        row.Highest = row.Above ? 0.3 + (d % 20) / 10.0 : 0.12;
        rows << row;
    }
    return rows;
}

} // namespace

int main(int argc, char *argv[])
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 9;
    const qint64 rows = argc > 2 ? QString::fromLocal8Bit(argv[2]).toLongLong() : 1000000;
    QTemporaryDir dir;
    QSettings(QStringLiteral("zorvex"), QStringLiteral("StatisticVRD")).clear();
    const QString path = dir.filePath(QStringLiteral("stat.mdb"));
    QString error;
    std::unique_ptr<TestStore> store;
    if (!CreateTestDatabase(path, &error) || !(store = OpenTestStore(path, &error))) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 2;
    }
    if (rows > 0 && !FillTests(*store, kSqliteFill, kPgFill, {kFirstDay, rows}))
        return 2;
    store.reset();
    vrd::seam::RecordingMessageSeam messages;
    TMainForm::Environment environment;
    environment.messages = &messages;
    environment.databaseLocation = path;
    TMainForm window(environment);
    window.show();
    window.findChild<QPushButton *>(QStringLiteral("SummaryBitBtn"))->click();
    TSummaryForm *summary = window.SummaryForm();
    summary->resize(1280, 800);
    QApplication::processEvents();

    const QList<SummaryRow> year = YearByDay();
    ViewFilter filter;
    filter.UseDates = true;
    filter.From = year.constFirst().From;
    filter.To = year.constLast().From;
    std::vector<double> times;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        summary->ShowFigures(filter, SummaryGrouping::Day, year);
        // The chart lays itself out on posted events; then the whole window
        // is painted into a picture, table and chart.
        QApplication::processEvents();
        const QPixmap painted = summary->grab();
        times.push_back(timer.nsecsElapsed() / 1e6);
        if (round == 0 && argc > 2)
            painted.save(QString::fromLocal8Bit(argv[2]));
    }
    std::sort(times.begin(), times.end());
    const double median = times[times.size() / 2];
    std::printf("chart of a year by day (365 bars), figures to painted window: first %.1f ms, median %.1f ms, "
                "worst %.1f ms over %d rounds (goal <= %.0f ms)\n",
                times.front(), median, times.back(), rounds, kGoalMs);
    const bool painted = times.back() <= kGoalMs;

    if (rows > 0) {
        // A year of the database in the main window, then groupings changed
        // in turn: each is a count over the year's rows.
        const QDate from = OleEpoch().addDays(static_cast<qint64>(kFirstDay) + 100);
        window.ShowPeriod(from, from.addYears(1).addDays(-1));
        QElapsedTimer clock;
        clock.start();
        qint64 lastTick = 0, longestGap = 0;
        QTimer ticks;
        QObject::connect(&ticks, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            longestGap = std::max(longestGap, now - lastTick);
            lastTick = now;
        });
        // Waits in an event loop that sleeps between events, as the
        // program's own does, until the summary has shown its figures.
        const auto waitForFigures = [summary] {
            QEventLoop loop;
            QTimer poll;
            QObject::connect(&poll, &QTimer::timeout, [&] {
                if (!summary->Pending())
                    loop.quit();
            });
            poll.start(2);
            loop.exec();
        };
        std::vector<double> shown;
        for (int round = 0; round < rounds; ++round) {
            waitForFigures();
            summary->SetGrouping(round % 2 ? SummaryGrouping::Week : SummaryGrouping::Day);
            QElapsedTimer timer;
            timer.start();
            lastTick = clock.elapsed();
            ticks.start(5);
            waitForFigures();
            ticks.stop();
            shown.push_back(timer.nsecsElapsed() / 1e6);
        }
        std::sort(shown.begin(), shown.end());
        std::printf("a year of %lld rows counted again by day or week: shown after median %.1f ms, worst %.1f ms; "
                    "the window went at most %lld ms without handling its events\n",
                    static_cast<long long>(rows), shown[shown.size() / 2], shown.back(),
                    static_cast<long long>(longestGap));
    }
    messages.answers = {vrd::seam::MessageSeam::Answer::Yes};
    window.close();
    return painted ? 0 : 1;
}
