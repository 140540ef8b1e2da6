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
volatile std::sig_atomic_t g_stopAsked = 0;   // --all: no further adapter after a Ctrl+C

void StopOnSignal(int)
{
    g_stopAsked = 1;
    if (g_downloader)
        g_downloader->Stop();
}

// One terminal's download on `port` into `store`. Prints the terminal's
// number and the progress as it goes and, at the end, one line on standard
// output (led by `label` when given); false when the download did not end well.
bool DownloadFrom(const link::PortLocator &port, TestStore &store, const QString &label)
{
    const QString lead = label.isEmpty() ? QString() : label + QStringLiteral(": ");
    link::LinuxSerialDriver driver(port);
    VRD device(driver, link::SystemClock::Instance());
    Downloader downloader(device, store);
    downloader.SetPort(port.Locate());
    const Downloader::Preparation prepared = downloader.Prepare();
    if (prepared.outcome != Downloader::Prepared::Ready) {
        // A link failure's reason is on the message's second line.
        QString notice = Downloader::PrepareNotice(prepared).text;
        Err() << lead << notice.replace(QLatin1Char('\n'), QLatin1Char('\n') + lead) << "\n";
        if (!prepared.journalError.isEmpty())
            Err() << lead << prepared.journalError << "\n";
        if (!lead.isEmpty())
            Out() << lead << (prepared.outcome == Downloader::Prepared::NothingNew ? "нет новых записей" : "ошибка")
                  << "\n";
        return prepared.outcome == Downloader::Prepared::NothingNew;
    }
    // From here a Ctrl+C keeps what is stored: before the terminal's number is
    // shown, so that one pressed on seeing it is heard.
    g_downloader = &downloader;
    struct sigaction action {};
    action.sa_handler = StopOnSignal;
    action.sa_flags = SA_RESETHAND;  // a second Ctrl+C ends the program at once
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    Err() << lead << "Зав. номер: " << prepared.deviceId << ": " << prepared.version << "\n";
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
            Err() << lead << result.databaseError << "\n";   // the store's message, the engine's text at its end
        else if (result.stopped)
            Err() << lead << "Загрузка прервана.\n";
        else {
            Err() << lead << "Блок записей не получен: загрузка остановлена.\n";
            if (!result.linkError.isEmpty())
                Err() << lead << result.linkError << "\n";
        }
    }
    // The rows stay stored; only the record of this download is missing.
    if (!result.journalError.isEmpty())
        Err() << lead << result.journalError << "\n";
    Out() << lead << "Терминал " << prepared.deviceId << ": сохранено записей: " << result.storedRows;
    if (result.skippedRows > 0)
        Out() << ", пропущено: " << result.skippedRows;
    Out() << (result.completed ? "" : " (загрузка не завершена)") << "\n";
    return result.completed;
}

} // namespace

int Download(const QStringList &args)
{
    QCommandLineParser parser;
    parser.addOption(PortOption());
    parser.addOption(DbOption());
    const QCommandLineOption all(
        {QStringLiteral("all")},
        QStringLiteral("Every FTDI adapter plugged in (under /dev/serial/by-id), one after another,\n"
                       "one result line each; exit 1 when any failed."));
    parser.addOption(all);
    parser.addOption(CollectConfigOption());
    int code = 0;
    if (!Parse(parser, args,
               QStringLiteral("Downloads the new part of the terminal's log into the test database.\n"
                              "Ctrl+C stops after the block being read; that block is not stored."),
               &code))
        return code;
    if (parser.isSet(all) && parser.isSet(QStringLiteral("port"))) {
        Err() << "download: --all и --port вместе не задаются\n";
        return 2;
    }
    const std::unique_ptr<TestStore> opened = OpenStore(parser);
    if (!opened)
        return 1;
    if (!parser.isSet(all))
        return DownloadFrom(Port(parser), *opened, {}) ? 0 : 1;

    const QString byId = qEnvironmentVariable("VRD_SERIAL_BY_ID", QStringLiteral("/dev/serial/by-id"));
    const QList<link::PortLocator::Adapter> adapters = link::PortLocator::FtdiAdapters(byId);
    if (adapters.isEmpty()) {
        Err() << "Адаптеры FTDI не найдены (" << byId << ").\n";
        return 1;
    }
    bool allWell = true;
    for (const link::PortLocator::Adapter &adapter : adapters) {
        if (g_stopAsked)
            return 1;
        allWell = DownloadFrom(link::PortLocator(adapter.path), *opened, adapter.name) && allWell;
    }
    return allWell ? 0 : 1;
}

} // namespace vrd::cli
