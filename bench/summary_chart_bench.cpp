// "Сводка" painting a year by day: from the figures in hand (365 days of
// results, stopped tests and faults) to the window's table and chart painted,
// offscreen. The count itself is summary_bench's.
//   summary_chart_bench [rounds [picture.png]]
#include "statistic/app/mainform.h"
#include "statistic/app/summaryform.h"
#include "statistic/core/storefactory.h"

#include "seam/messageseam.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace vrd::statistic;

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
    QTemporaryDir dir;
    QSettings(QStringLiteral("zorvex"), QStringLiteral("StatisticVRD")).clear();
    const QString path = dir.filePath(QStringLiteral("stat.mdb"));
    QString error;
    if (!CreateTestDatabase(path, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 2;
    }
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
    messages.answers = {vrd::seam::MessageSeam::Answer::Yes};
    window.close();
    return times.back() <= kGoalMs ? 0 : 1;
}
