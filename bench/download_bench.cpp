// The whole download against vrd-sim over a pseudo-terminal, into a fresh
// stat.mdb: unpaced (records per second) and paced at 38400 baud (measured
// time over the wire time of every byte exchanged).

#include "benchsim.h"

#include "link/clock.h"
#include "link/linuxserialdriver.h"
#include "statistic/core/downloader.h"
#include "statistic/core/sqliteteststore.h"
#include "statistic/core/vrd.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

namespace {

QString Scenario(int count)
{
    return QStringLiteral(R"({"serial": "012345", "version": "3.05", "log": {"start": 0, "entries":
        [{"generate": {"count": %1, "seed": 5, "from": "2020-01-01T00:00:00", "stepSeconds": 30}}]}})")
        .arg(count);
}

bool RunOnce(int count, bool paced, const char *label)
{
    const QStringList extra = paced ? QStringList{QStringLiteral("--baud"), QStringLiteral("38400")} : QStringList{};
    bench::Sim sim(Scenario(count), extra);
    if (!sim.Ready()) {
        std::fprintf(stderr, "vrd-sim did not start\n");
        return false;
    }
    const QString db = sim.Folder() + QStringLiteral("/stat.mdb");
    QString error;
    vrd::statistic::SqliteTestStore store;
    if (!vrd::statistic::SqliteTestStore::CreateDatabase(db, &error) || !store.Open(db, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return false;
    }
    vrd::link::LinuxSerialDriver port(sim.Port());
    bench::CountingDriver driver(port);
    vrd::statistic::VRD device(driver, vrd::link::SystemClock::Instance());
    vrd::statistic::Downloader downloader(device, store);

    QElapsedTimer timer;
    timer.start();
    if (downloader.Prepare() != vrd::statistic::Downloader::Prepared::Ready) {
        std::fprintf(stderr, "preparation failed\n");
        return false;
    }
    const bool ok = downloader.DownloadRecords({});
    downloader.Finish();
    const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    if (!ok || downloader.StoredRows != count) {
        std::fprintf(stderr, "download failed: %d of %d stored\n", downloader.StoredRows, count);
        return false;
    }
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
    const bool ok = RunOnce(65535, false, "unpaced (goal >= 20000 records/s)")
                    && RunOnce(1500, true, "paced at 38400 (goal ratio <= 1.05)");
    return ok ? 0 : 1;
}
