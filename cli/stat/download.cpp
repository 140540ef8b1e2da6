#include "statcommon.h"

#include "statistic/core/downloader.h"
#include "statistic/core/sqliteteststore.h"
#include "statistic/core/vrd.h"

#include "link/clock.h"
#include "link/linuxserialdriver.h"

#include <csignal>
#include <unistd.h>

namespace vrd::cli {

using namespace vrd::statistic;

namespace {

Downloader *g_downloader = nullptr;

void StopOnSignal(int)
{
    if (g_downloader)
        g_downloader->Stop();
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
    const Downloader::Preparation prepared = downloader.Prepare();
    if (prepared.outcome != Downloader::Prepared::Ready) {
        // A link failure's reason is on the message's second line.
        Err() << Downloader::PrepareNotice(prepared).text << "\n";
        return prepared.outcome == Downloader::Prepared::NothingNew ? 0 : 1;
    }
    // From here a Ctrl+C keeps what is stored: before the terminal's number is
    // shown, so that one pressed on seeing it is heard.
    g_downloader = &downloader;
    struct sigaction action {};
    action.sa_handler = StopOnSignal;
    action.sa_flags = SA_RESETHAND;  // a second Ctrl+C ends the program at once
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    Err() << "Зав. номер: " << prepared.deviceId << ": " << prepared.version << "\n";
    Err().flush();

    const bool tty = ::isatty(STDERR_FILENO);
    const Downloader::Result result = downloader.DownloadRecords([&](const DownloadProgress &p) {
        if (!tty)
            return;
        Err() << "\rЗаписей: " << p.RecordsText() << "  Прошло: " << p.ElapsedText()
              << "  Осталось: " << p.RemainingText() << "   ";
        Err().flush();
    });
    g_downloader = nullptr;
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    downloader.Finish();
    if (tty)
        Err() << "\n";

    if (!result.completed) {
        if (!result.databaseError.isEmpty())
            Err() << result.databaseError << "\n";   // the store's message, the engine's text at its end
        else if (result.stopped)
            Err() << "Загрузка прервана.\n";
        else {
            Err() << "Блок записей не получен: загрузка остановлена.\n";
            if (!result.linkError.isEmpty())
                Err() << result.linkError << "\n";
        }
    }
    Out() << "Терминал " << prepared.deviceId << ": сохранено записей: " << result.storedRows;
    if (result.skippedRows > 0)
        Out() << ", пропущено: " << result.skippedRows;
    Out() << (result.completed ? "" : " (загрузка не завершена)") << "\n";
    return result.completed ? 0 : 1;
}

} // namespace vrd::cli
