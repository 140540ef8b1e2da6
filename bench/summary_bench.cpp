// The supervisor's questions over a large test database: a year summed up by
// day, every grouping over all rows, and every row of one card, on an SQLite
// file and (with --pg URI or VRD_BENCH_PG) on a PostgreSQL server.
//   summary_bench [rows] [--pg URI]
#include "benchsql.h"
#include "summaryfill.h"
#include "statistic/core/oledate.h"
#include "statistic/core/pglocation.h"
#include "statistic/core/pgteststore.h"
#include "statistic/core/sqliteteststore.h"
#include "statistic/core/storefactory.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

using namespace vrd::statistic;
using namespace vrd::bench;

namespace {

// The median of five runs of `call`, in milliseconds; -1 when a run fails.
double Median(const std::function<bool()> &call)
{
    // Each of the five runs is timed on its own, and after sorting times[2] is the median, so one
    // slow run does not move the result.
    std::vector<double> times;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer timer;
        timer.start();
        // A failing run stops the timing at once, and the caller then prints -1 as the time.
        if (!call())
            return -1;
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

bool Bench(const QString &engine, const QString &location, qint64 rows)
{
    QString error;
    std::unique_ptr<TestStore> store;
    // The store is opened only when the database was created; either failure leaves its reason in
    // error.
    if (!CreateTestDatabase(location, &error) || !(store = OpenTestStore(location, &error))) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return false;
    }
    QElapsedTimer filling;
    filling.start();
    // FillTests gets both fill statements, the SQLite one and the PostgreSQL one, together with
    // the first day and the row count.
    if (!FillTests(*store, kSqliteFill, kPgFill, {kFirstDay, rows}))
        return false;
    std::printf("%s: %lld rows filled in %.1f s\n", qPrintable(engine), static_cast<long long>(rows),
                filling.elapsed() / 1000.0);

    // Builds a timed call for Median. store is captured by reference, filter and grouping by
    // value, and every run overwrites *count, so the printed count is the last run's.
    const auto summary = [&](const ViewFilter &filter, SummaryGrouping grouping, qsizetype *count) {
        return [&store, filter, grouping, count] {
            QList<SummaryRow> result;
            QString failure;
            const bool ok = store->Summary(filter, grouping, &result, &failure);
            if (!ok)
                std::fprintf(stderr, "%s\n", qPrintable(failure));
            *count = result.size();
            return ok;
        };
    };
    ViewFilter year;
    year.UseDates = true;
    // The fill writes 1440 rows a day from kFirstDay. The default million rows therefore span
    // about 694 days, and a year starting 100 days in lies wholly within them; with far fewer rows
    // the year runs past the data.
    year.From = OleEpoch().addDays(static_cast<qint64>(kFirstDay) + 100);
    year.To = year.From.addYears(1).addDays(-1);
    qsizetype count = 0;
    double ms = Median(summary(year, SummaryGrouping::Day, &count));
    std::printf("%s summary_year_by_day_ms: %.1f (%lld days)\n", qPrintable(engine), ms,
                static_cast<long long>(count));
    for (SummaryGrouping grouping : {SummaryGrouping::Day, SummaryGrouping::Week, SummaryGrouping::Month,
                                     SummaryGrouping::Hour, SummaryGrouping::Terminal, SummaryGrouping::Card}) {
        // An empty filter: every row, grouped each way in turn.
        ms = Median(summary({}, grouping, &count));
        std::printf("%s summary_all_by_%s_ms: %.1f (%lld rows)\n", qPrintable(engine),
                    qPrintable(GroupingName(grouping)), ms, static_cast<long long>(count));
    }

    ViewFilter card;
    // The fill writes this card code into Info for rows whose n % 5000 is 2142 (2142 / 100 = 21,
    // 10000 + 2142 = 12142). That is one row in 5000, so a million rows hold 200 of them.
    card.Card = QStringLiteral("21-12142");
    qint64 found = 0;
    ms = Median([&] {
        // Reset on each run, so the printed count is one run's and not the sum of five.
        found = 0;
        QString failure;
        return store->ForEachRow(card, [&found](const TestRow &) { ++found; return true; }, &failure);
    });
    std::printf("%s list_card_ms: %.1f (%lld rows)\n", qPrintable(engine), ms, static_cast<long long>(found));
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    // Line buffering makes each result appear as soon as it is printed, even when stdout is a
    // pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QStringList args;
    const QString uri = ServerArgument(argc, argv, &args);
    QCoreApplication app(argc, argv);
    // A row count that is not a number reads as 0 and so falls through to the usage message below.
    const qint64 rows = args.isEmpty() ? 1000000 : args.at(0).toLongLong();
    QTemporaryDir temp;
    if (!temp.isValid() || rows < 1 || (!uri.isEmpty() && !IsServerLocation(uri))) {
        std::fprintf(stderr, "usage: summary_bench [rows] [--pg postgresql://...]\n");
        return 2;
    }
    if (!Bench(QStringLiteral("SQLite"), temp.filePath(QStringLiteral("stat.mdb")), rows))
        return 1;
    if (uri.isEmpty()) {
        std::printf("(no PostgreSQL: give --pg URI or VRD_BENCH_PG)\n");
        return 0;
    }
    const bool ok = Bench(QStringLiteral("PostgreSQL"), uri, rows);
    // The server's test rows are dropped whether or not the PostgreSQL run succeeded.
    DropServerTests(uri);
    return ok ? 0 : 1;
}
