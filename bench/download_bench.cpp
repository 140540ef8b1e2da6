// The whole download against vrd-sim over a pseudo-terminal, into a fresh
// stat.mdb: unpaced (records per second) and paced at 38400 baud (measured
// time over the wire time of every byte exchanged). With a PostgreSQL URI as
// argument (or in VRD_BENCH_PG) the same again into that database, whose
// `Tests` is made anew for every run.

#include "benchsim.h"

#include "link/clock.h"
#include "link/linuxserialdriver.h"
#include "statistic/core/downloader.h"
#include "statistic/core/pglocation.h"
#include "statistic/core/storefactory.h"
#include "statistic/core/vrd.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <cstdio>
#include <memory>

namespace {

// The simulator's scenario: a fixed serial and version, plus `count` generated log entries 30 s
// apart with seed 5, so every run downloads the same records.
QString Scenario(int count)
{
    return QStringLiteral(R"({"serial": "012345", "version": "3.05", "log": {"start": 0, "entries":
        [{"generate": {"count": %1, "seed": 5, "from": "2020-01-01T00:00:00", "stepSeconds": 30}}]}})")
        .arg(count);
}

// Drops the server database's `Tests`, so that the run starts empty.
bool DropTests(const QString &uri, QString *error)
{
    vrd::statistic::PgLocation location;
    if (!vrd::statistic::PgLocation::Parse(uri, &location, error))
        return false;
    // A connection name of its own. The inner scope below ends before removeDatabase so the
    // connection is no longer in use when removed.
    const QString name = QStringLiteral("bench-drop");
    bool ok = false;
    {
        QSqlDatabase db = location.AddConnection(name);
        QSqlQuery query(db);
        ok = db.open() && query.exec(QStringLiteral("DROP TABLE IF EXISTS Tests CASCADE"));
        if (!ok)
            *error = query.lastError().isValid() ? query.lastError().text() : db.lastError().text();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

// `server`: a PostgreSQL URI, or empty for an SQLite file.
bool RunOnce(int count, bool paced, const char *label, const QString &server = {})
{
    // Only the paced runs slow the simulator to 38400 baud; unpaced runs measure the download code
    // itself.
    const QStringList extra = paced ? QStringList{QStringLiteral("--baud"), QStringLiteral("38400")} : QStringList{};
    bench::Sim sim(Scenario(count), extra);
    if (!sim.Ready()) {
        std::fprintf(stderr, "vrd-sim did not start\n");
        return false;
    }
    // Without a server, the SQLite file lives in the simulator's temporary folder and is deleted
    // with it.
    const QString db = server.isEmpty() ? sim.Folder() + QStringLiteral("/stat.mdb") : server;
    QString error;
    std::unique_ptr<vrd::statistic::TestStore> opened;
    // On a server the old table is dropped and then created anew, so `storedRows` counts only this
    // run. Short-circuiting opens the store only if every earlier step succeeded, and `error`
    // holds the first failure.
    if ((server.isEmpty() || DropTests(server, &error)) && vrd::statistic::CreateTestDatabase(db, &error))
        opened = vrd::statistic::OpenTestStore(db, &error);
    if (!opened) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return false;
    }
    vrd::statistic::TestStore &store = *opened;
    vrd::link::LinuxSerialDriver port(sim.Port());
    // Every byte read or written passes through the counter, which later gives the wire time the
    // measured time is compared with.
    bench::CountingDriver driver(port);
    vrd::statistic::VRD device(driver, vrd::link::SystemClock::Instance());
    vrd::statistic::Downloader downloader(device, store);

    // The timing covers preparation, the download and Finish, so closing work counts too.
    QElapsedTimer timer;
    timer.start();
    if (downloader.Prepare().outcome != vrd::statistic::Downloader::Prepared::Ready) {
        std::fprintf(stderr, "preparation failed\n");
        return false;
    }
    const vrd::statistic::Downloader::Result result = downloader.DownloadRecords({});
    downloader.Finish();
    const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    // A run counts only if it completed and stored every generated record; 65535 of 65535, for
    // example.
    if (!result.completed || result.storedRows != count) {
        std::fprintf(stderr, "download failed: %d of %d stored\n", result.storedRows, count);
        return false;
    }
    // Ten bits per byte at 38400 baud: 384000 bytes take 100 s on the wire, and a ratio of 1.0
    // would mean the link adds nothing to that.
    const double wire = bench::WireSeconds(driver.bytes, 38400);
    std::printf("%s: %d records in %.3f s = %.0f records/s; %llu bytes, wire time at 38400 %.3f s, ratio %.3f\n",
                label, count, seconds, count / seconds, static_cast<unsigned long long>(driver.bytes), wire,
                seconds / wire);
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // The server URI is the first argument, else VRD_BENCH_PG. MaskPassword overwrites the
    // password in argv so it does not stay visible in the process list.
    const QString server = argc > 1 ? QString::fromLocal8Bit(argv[1]) : qEnvironmentVariable("VRD_BENCH_PG");
    if (argc > 1)
        vrd::statistic::PgLocation::MaskPassword(argv[1]);
    // SQLite runs first. The PostgreSQL pair runs only if both SQLite runs passed and a server was
    // given.
    bool ok = RunOnce(65535, false, "SQLite unpaced (goal >= 20000 records/s)")
              && RunOnce(1500, true, "SQLite paced at 38400 (goal ratio <= 1.05)");
    if (ok && !server.isEmpty())
        ok = RunOnce(65535, false, "PostgreSQL unpaced", server)
             && RunOnce(1500, true, "PostgreSQL paced at 38400 (goal ratio <= 1.05)", server);
    return ok ? 0 : 1;
}
