#include "statcommon.h"

#include "statistic/core/downloader.h"
#include "statistic/core/sqliteteststore.h"
#include "statistic/core/vrd.h"

#include "link/clock.h"
#include "link/linuxserialdriver.h"

#include <atomic>
#include <csignal>
#include <unistd.h>

namespace vrd::cli {

using namespace vrd::statistic;

namespace {

std::atomic<bool> *g_running = nullptr;
volatile std::sig_atomic_t g_stopRequested = 0;

void StopOnSignal(int)
{
    g_stopRequested = 1;
    if (g_running)
        g_running->store(false);
}

} // namespace

int Download(const QStringList &args)
{
    QCommandLineParser parser;
    parser.addOption(PortOption());
    parser.addOption(DbOption());
    int code = 0;
    if (!Parse(parser, args,
               QStringLiteral("Downloads the new part of the terminal's log into the test database.\n"
                              "Ctrl+C stops after the block being read; that block is not stored."),
               &code))
        return code;
    const std::unique_ptr<TestStore> opened = OpenStore(parser);
    if (!opened)
        return 1;
    TestStore &store = *opened;

    link::LinuxSerialDriver driver(Port(parser));
    VRD device(driver, link::SystemClock::Instance());
    Downloader downloader(device, store);
    const Downloader::Prepared prepared = downloader.Prepare();
    if (prepared != Downloader::Prepared::Ready) {
        Err() << downloader.PrepareNotice(prepared).text << "\n";
        // The connection message carries the reason already; the window's
        // texts for the other link failures have none, the command line adds it.
        if (prepared != Downloader::Prepared::ConnectFailed && !downloader.LinkError.isEmpty())
            Err() << downloader.LinkError << "\n";
        return prepared == Downloader::Prepared::NothingNew ? 0 : 1;
    }
    // From here a Ctrl+C keeps what is stored: before the terminal's number is
    // shown, so that one pressed on seeing it is heard.
    g_running = &device.Running;
    struct sigaction action {};
    action.sa_handler = StopOnSignal;
    action.sa_flags = SA_RESETHAND;  // a second Ctrl+C ends the program at once
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    Err() << "Зав. номер: " << downloader.DeviceID << ": " << downloader.Version << "\n";
    Err().flush();

    const bool tty = ::isatty(STDERR_FILENO);
    const bool ok = downloader.DownloadRecords([&](const DownloadProgress &p) {
        if (!tty)
            return;
        Err() << "\rЗаписей: " << p.RecordsText() << "  Прошло: " << p.ElapsedText()
              << "  Осталось: " << p.RemainingText() << "   ";
        Err().flush();
    });
    const bool stopped = g_stopRequested != 0;
    g_running = nullptr;
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    downloader.Finish();
    if (tty)
        Err() << "\n";

    if (!ok) {
        if (!downloader.DatabaseError.isEmpty())
            Err() << downloader.DatabaseError << "\n";   // the store's message, the engine's text at its end
        else if (stopped)
            Err() << "Загрузка прервана.\n";
        else {
            Err() << "Блок записей не получен: загрузка остановлена.\n";
            if (!downloader.LinkError.isEmpty())
                Err() << downloader.LinkError << "\n";
        }
    }
    Out() << "Терминал " << downloader.DeviceID << ": сохранено записей: " << downloader.StoredRows;
    if (downloader.SkippedRows > 0)
        Out() << ", пропущено: " << downloader.SkippedRows;
    Out() << (ok ? "" : " (загрузка не завершена)") << "\n";
    return ok ? 0 : 1;
}

} // namespace vrd::cli
