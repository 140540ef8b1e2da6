// Stores rows the way a download does (blocks of 15, one transaction each)
// into a fresh stat.mdb and prints the rate and the file size per row.
//   store_bench [rows] [folder] [rows per block]
#include "statistic/core/oledate.h"
#include "statistic/core/sqliteteststore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <ctime>

using vrd::statistic::TestRow;
using vrd::statistic::SqliteTestStore;
using vrd::statistic::ViewFilter;

namespace {

// A global so that the third argument can override the default of 15 before any block is built;
// values of 0 or below end the run with the usage message.
int kBlock = 15;

// A log as a terminal writes it: mostly test results, now and then other
// events, one entry a minute.
TestRow MakeRow(qint64 n)
{
    TestRow row;
    row.DeviceID = QStringLiteral("012345");
    row.SerialNo = n;
    // Rows are one minute apart because a day has 1440 minutes: row 1440 lands exactly one day
    // after 45000.0.
    row.DateTime = 45000.0 + n / 1440.0;
    // One row in ten (n % 10 == 0) gets event code 0, one in ten (n % 10 == 7) gets code 5 with a
    // result, and the other eight get code 4 with result 0.
    switch (n % 10) {
    case 0:
        row.Event = QStringLiteral("Включение.");
        row.EventCode = 0;
        break;
    case 7:
        row.Event = QStringLiteral("Результат выше порога.");
        row.EventCode = 5;
        // For example, n = 17 gives 17 % 90 + 10 = 27, so the text reads "0.27" and Result is
        // 0.27; 100000 + n % 900000 always yields a six-digit card number.
        row.Info = QStringLiteral("0.%1 мг/л; карта %2").arg(n % 90 + 10).arg(100000 + n % 900000);
        row.Result = (n % 90 + 10) / 100.0;
        break;
    default:
        row.Event = QStringLiteral("Результат ниже порога.");
        row.EventCode = 4;
        row.Info = QStringLiteral("0.00 мг/л; карта %1").arg(100000 + n % 900000);
        row.Result = 0.0;
        break;
    }
    return row;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // A non-numeric third argument parses to 0 and ends the run with the usage message.
    if (argc > 3)
        kBlock = QString::fromLocal8Bit(argv[3]).toInt();
    const qint64 total = argc > 1 ? QString::fromLocal8Bit(argv[1]).toLongLong() : 1000000;
    // The temporary directory goes under the given folder or the system temp path, and
    // QTemporaryDir removes it, database included, when main returns.
    QTemporaryDir temp(argc > 2 ? QDir(QString::fromLocal8Bit(argv[2])).filePath(QStringLiteral("bench-XXXXXX"))
                                : QDir::tempPath() + QStringLiteral("/bench-XXXXXX"));
    if (!temp.isValid() || total <= 0 || kBlock <= 0) {
        std::fprintf(stderr, "usage: store_bench [rows] [folder] [rows per block]\n");
        return 2;
    }
    const QString path = temp.filePath(QStringLiteral("stat.mdb"));
    QString error;
    if (!SqliteTestStore::CreateDatabase(path, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }

    qint64 stored = 0;
    double storeSeconds = 0;
    double storeCpuSeconds = 0;
    {
        SqliteTestStore store;
        if (!store.Open(path, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        QList<TestRow> block;
        block.reserve(kBlock);
        // Only StoreBlock is timed, not the making of the rows.
        QElapsedTimer storing;
        qint64 storeNs = 0;
        std::clock_t storeCpu = 0;   // on a shared machine the wall time also holds others' work
        // Blocks start at rows 1, 16, 31 and so on; the inner bound trims the last block, so with
        // 20 rows the blocks are rows 1–15 and 16–20.
        for (qint64 n = 1; n <= total; n += kBlock) {
            block.clear();
            for (qint64 k = n; k < n + kBlock && k <= total; ++k)
                block << MakeRow(k);
            int count = 0;
            storing.start();
            // `std::clock` measures the process's processor time, counted around StoreBlock alone,
            // like the wall timer.
            const std::clock_t cpuStart = std::clock();
            const bool ok = store.StoreBlock(block, &count, &error);
            storeCpu += std::clock() - cpuStart;
            storeNs += storing.nsecsElapsed();
            if (!ok) {
                std::fprintf(stderr, "%s\n", qPrintable(error));
                return 1;
            }
            stored += count;
        }
        storeSeconds = storeNs / 1e9;
        storeCpuSeconds = static_cast<double>(storeCpu) / CLOCKS_PER_SEC;

        // What the program does next on such a table.
        QElapsedTimer timer;
        timer.start();
        qint64 serial = 0;
        double dateTime = 0;
        bool found = false;
        // The results of the three follow-up queries are not checked; only their timings and the
        // newest serial are printed.
        store.LastRow(QStringLiteral("012345"), &serial, &dateTime, &found, &error);
        const double lastRowMs = timer.nsecsElapsed() / 1e6;

        timer.restart();
        QStringList ids;
        store.DeviceIds(&ids, &error);
        const double idsMs = timer.nsecsElapsed() / 1e6;

        ViewFilter week;
        week.UseDates = true;
        // The view ends on the date of the last stored row and starts six days earlier, seven days
        // inclusive.
        week.To = vrd::statistic::FromOleDate(45000.0 + total / 1440.0).date();
        week.From = week.To.addDays(-6);
        qint64 viewRows = 0;
        timer.restart();
        // The callback only counts rows and returns true for every row.
        store.ForEachRow(week, [&viewRows](const TestRow &) { ++viewRows; return true; }, &error);
        const double weekMs = timer.nsecsElapsed() / 1e6;

        std::printf("newest row: %.3f ms (serial %lld), device list: %.3f ms, 7-day view: %lld rows in %.1f ms\n",
                    lastRowMs, static_cast<long long>(serial), idsMs, static_cast<long long>(viewRows), weekMs);
        // The store is closed inside this scope so the file size below is taken after closing.
        store.Close();
    }

    const qint64 bytes = QFileInfo(path).size();
    std::printf("stored %lld of %lld rows in blocks of %d: %.2f s, %.0f rows/s\n",
                static_cast<long long>(stored), static_cast<long long>(total), kBlock, storeSeconds,
                stored / storeSeconds);
    std::printf("CPU time in StoreBlock: %.2f s, %.0f rows per CPU second\n", storeCpuSeconds,
                stored / storeCpuSeconds);
    // The report also says whether a "-wal" file is still beside the database after the close.
    std::printf("file %s: %lld bytes, %.1f bytes/row; -wal left: %s\n", qPrintable(path),
                static_cast<long long>(bytes), static_cast<double>(bytes) / stored,
                QFileInfo::exists(path + QStringLiteral("-wal")) ? "yes" : "no");
    // The run succeeds only if StoreBlock reported every generated row as stored.
    return stored == total ? 0 : 1;
}
