// vrd-stat status over a large database: the terminals' status from
// `Tests` and the download journal, on an SQLite file and, given a server,
// on PostgreSQL with the same rows.
//   status_bench [rows] [--pg URI]
//     rows     default 1000000, of 20 terminals; the journal holds 1000 entries
//     URI      a PostgreSQL database whose `Tests` and `Downloads` are REPLACED
//              (also taken from VRD_BENCH_PG)
#include "benchdb.h"

#include "statistic/core/storefactory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace vrd::statistic;

namespace {

// 20 terminals, 1000 journal entries and 7 timed rounds; the 200 ms goal applies to the worst
// round.
constexpr int kDevices = 20;
constexpr int kJournal = 1000;
constexpr int kRounds = 7;
constexpr double kGoalMs = 200;

// Device IDs cycle through the 20 terminals: i = 0 gives "100000" and i = 21 gives "100001".
// Entries are an hour apart, from 1000 hours before now (i = 0) to one hour before now (i = 999).
// Every seventh entry, starting at i = 0, is a failure with a reason, and hosts cycle through
// three names.
bool FillJournal(TestStore &store)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < kJournal; ++i) {
        DownloadEntry entry;
        entry.deviceId = QStringLiteral("%1").arg(100000 + i % kDevices, 6, 10, QLatin1Char('0'));
        entry.started = entry.finished = now.addSecs(-3600LL * (kJournal - i));
        entry.host = QStringLiteral("pc-%1").arg(i % 3);
        entry.user = QStringLiteral("vrd");
        entry.outcome = i % 7 == 0 ? DownloadEntry::Outcome::Failed : DownloadEntry::Outcome::Stored;
        entry.reason = entry.outcome == DownloadEntry::Outcome::Failed ? QStringLiteral("нет ответа") : QString();
        entry.storedRows = 40;
        QString error;
        if (!store.RecordDownload(entry, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return false;
        }
    }
    return true;
}

// Times TerminalStatuses; false when it fails or misses the goal.
bool Measure(const char *engine, const QString &location)
{
    QString error;
    // The same call opens both the SQLite file path and the PostgreSQL URI; on failure the error
    // text it filled in is printed.
    std::unique_ptr<TestStore> store = OpenTestStore(location, &error);
    if (!store || !FillJournal(*store)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return false;
    }
    std::vector<double> ms;
    for (int round = 0; round < kRounds; ++round) {
        QList<TerminalStatus> statuses;
        QElapsedTimer timer;
        timer.start();
        // A result with other than 20 statuses counts as a failure just as a failed call does.
        if (!store->TerminalStatuses(&statuses, &error) || statuses.size() != kDevices) {
            std::fprintf(stderr, "%s: %s\n", engine, qPrintable(error));
            return false;
        }
        ms.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    // The first round is kept before sorting, since the sort would otherwise mix it in with the
    // rest.
    const double first = ms.front();
    std::sort(ms.begin(), ms.end());
    // With 7 rounds the median is the element at index 3.
    const double median = ms[ms.size() / 2];
    std::printf("%-10s status of %d terminals: first %.1f ms, median %.1f ms, worst %.1f ms (goal <= %.0f ms)\n",
                engine, kDevices, first, median, ms.back(), kGoalMs);
    // The goal is met only if the slowest round stays within 200 ms.
    return ms.back() <= kGoalMs;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments();
    QString server = qEnvironmentVariable("VRD_BENCH_PG");
    // Removing `--pg` and its value leaves the row count at index 1; if `--pg` is the last
    // argument, only it is removed and `value()` yields an empty server, which skips PostgreSQL.
    if (const qsizetype pg = arguments.indexOf(QStringLiteral("--pg")); pg >= 0) {
        server = arguments.value(pg + 1);
        arguments.remove(pg, qMin<qsizetype>(2, arguments.size() - pg));
    }
    // A non-numeric row count parses to 0, which fails the `rows < kDevices` check below and exits
    // with 2.
    const qint64 rows = arguments.size() > 1 ? arguments[1].toLongLong() : 1000000;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("stat.mdb"));
    QString error;
    if (!dir.isValid() || rows < kDevices || !SqliteTestStore::CreateDatabase(path, &error)
        || !vrd::bench::FillMinuteLog(path, rows, kDevices)) {
        std::fprintf(stderr, "status_bench: %s\n", qPrintable(error));
        return 2;
    }
    std::printf("%lld rows, %d journal entries\n", static_cast<long long>(rows), kJournal);
    bool met = Measure("SQLite", path);
    if (!server.isEmpty()) {
        std::unique_ptr<TestStore> dropper = OpenTestStore(server, nullptr);
        if (dropper) {
            // Made anew by the fill's CreateTestDatabase.
            QSqlQuery query(static_cast<SqlTestStore &>(*dropper).Database());
            query.exec(QStringLiteral("DROP TABLE IF EXISTS Downloads"));
        }
        // The dropping connection is released before the fill opens the server again.
        dropper.reset();
        if (!vrd::bench::FillServerMinuteLog(server, rows, kDevices))
            return 2;
        // Measure is evaluated before `&& met`, so PostgreSQL is measured even when SQLite missed
        // the goal.
        met = Measure("PostgreSQL", server) && met;
    }
    // The exit code is 0 when every engine met the goal, 1 when one missed, and 2 when setup
    // failed.
    return met ? 0 : 1;
}
