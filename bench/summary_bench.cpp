// The supervisor's questions over a large test database: a year summed up by
// day, every grouping over all rows, and every row of one card, on an SQLite
// file and (with --pg URI or VRD_BENCH_PG) on a PostgreSQL server.
//   summary_bench [rows] [--pg URI]
#include "benchsql.h"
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

constexpr double kFirstDay = 45000.0;   // 15.03.2023; one row a minute from there

// A terminal's log of four terminals taking turns: mostly results, a fault,
// a stopped test; 5000 cards.
const QString kSqliteFill = QStringLiteral(
    "INSERT INTO Tests (DeviceID, SerialNo, DateTime, Event, EventCode, Info, Result, Counter)"
    " WITH RECURSIVE s(n, first) AS (SELECT 0, ? UNION ALL SELECT n + 1, first FROM s WHERE n + 1 < ?)"
    " SELECT printf('%06d', 100000 + n % 4), n / 4, first + n / 1440.0,"
    "  CASE n % 10 WHEN 0 THEN 'Включение газоанализатора.' WHEN 3 THEN 'Ошибка газоанализатора.'"
    "   WHEN 6 THEN 'Выход из измерения до получения результата.' WHEN 7 THEN 'Результат выше порога.'"
    "   ELSE 'Результат ниже порога.' END,"
    "  CASE n % 10 WHEN 0 THEN 1 WHEN 3 THEN 2 WHEN 6 THEN 6 WHEN 7 THEN 5 ELSE 4 END,"
    "  CASE n % 10 WHEN 0 THEN NULL WHEN 3 THEN 'Неверное время.'"
    "   WHEN 6 THEN printf('Код карты: %d-%d.', n % 5000 / 100, 10000 + n % 5000)"
    "   ELSE printf('Концентрация: 0.%02d мг/л. Код карты: %d-%d.', n % 90, n % 5000 / 100, 10000 + n % 5000) END,"
    "  CASE WHEN n % 10 IN (0, 3, 6) THEN NULL ELSE (n % 90) / 100.0 END,"
    "  n + 1"
    " FROM s");

const QString kPgFill = QStringLiteral(
    "INSERT INTO Tests (DeviceID, SerialNo, DateTime, Event, EventCode, Info, Result, Counter)"
    " SELECT lpad((100000 + n % 4)::text, 6, '0'), n / 4, ?::float8 + n::float8 / 1440.0::float8,"
    "  CASE n % 10 WHEN 0 THEN 'Включение газоанализатора.' WHEN 3 THEN 'Ошибка газоанализатора.'"
    "   WHEN 6 THEN 'Выход из измерения до получения результата.' WHEN 7 THEN 'Результат выше порога.'"
    "   ELSE 'Результат ниже порога.' END,"
    "  CASE n % 10 WHEN 0 THEN 1 WHEN 3 THEN 2 WHEN 6 THEN 6 WHEN 7 THEN 5 ELSE 4 END,"
    "  CASE n % 10 WHEN 0 THEN NULL WHEN 3 THEN 'Неверное время.'"
    "   WHEN 6 THEN format('Код карты: %s-%s.', n % 5000 / 100, 10000 + n % 5000)"
    "   ELSE format('Концентрация: 0.%s мг/л. Код карты: %s-%s.', lpad((n % 90)::text, 2, '0'),"
    "               n % 5000 / 100, 10000 + n % 5000) END,"
    "  CASE WHEN n % 10 IN (0, 3, 6) THEN NULL ELSE (n % 90)::float8 / 100.0::float8 END,"
    "  n + 1"
    " FROM generate_series(0::bigint, ?::bigint - 1) AS s(n)");

// The median of five runs of `call`, in milliseconds; -1 when a run fails.
double Median(const std::function<bool()> &call)
{
    std::vector<double> times;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer timer;
        timer.start();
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
    if (!CreateTestDatabase(location, &error) || !(store = OpenTestStore(location, &error))) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return false;
    }
    QElapsedTimer filling;
    filling.start();
    if (!FillTests(*store, kSqliteFill, kPgFill, {kFirstDay, rows}))
        return false;
    std::printf("%s: %lld rows filled in %.1f s\n", qPrintable(engine), static_cast<long long>(rows),
                filling.elapsed() / 1000.0);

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
    year.From = OleEpoch().addDays(static_cast<qint64>(kFirstDay) + 100);
    year.To = year.From.addYears(1).addDays(-1);
    qsizetype count = 0;
    double ms = Median(summary(year, SummaryGrouping::Day, &count));
    std::printf("%s summary_year_by_day_ms: %.1f (%lld days)\n", qPrintable(engine), ms,
                static_cast<long long>(count));
    for (SummaryGrouping grouping : {SummaryGrouping::Day, SummaryGrouping::Week, SummaryGrouping::Month,
                                     SummaryGrouping::Hour, SummaryGrouping::Terminal, SummaryGrouping::Card}) {
        ms = Median(summary({}, grouping, &count));
        std::printf("%s summary_all_by_%s_ms: %.1f (%lld rows)\n", qPrintable(engine),
                    qPrintable(GroupingName(grouping)), ms, static_cast<long long>(count));
    }

    ViewFilter card;
    card.Card = QStringLiteral("21-12142");
    qint64 found = 0;
    ms = Median([&] {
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
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QStringList args;
    const QString uri = ServerArgument(argc, argv, &args);
    QCoreApplication app(argc, argv);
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
    DropServerTests(uri);
    return ok ? 0 : 1;
}
