// The configurator's whole-terminal read and write of all three units (a
// full rule table of 128 rules) against vrd-sim paced at 38400 baud:
// measured time over the wire time of every byte exchanged (goal at most
// 1.05), and the write guarded by a copy taken before and a read-back after
// (the copy kept in a history in the simulator's folder). Then saving and loading an .acf settings file of that terminal:
// time per save and per load, in memory and through the file.

#include "benchsim.h"

#include "link/clock.h"
#include "link/linkchannel.h"
#include "link/linuxserialdriver.h"
#include "seam/messageseam.h"
#include "setup/core/boxpresenter.h"
#include "setup/core/memoryfields.h"
#include "setup/core/ruletable.h"
#include "setup/core/settingsfile.h"
#include "setup/core/statusbar.h"
#include "setup/core/terminalflows.h"
#include "setup/core/units.h"
#include "setup/core/writeguard.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

namespace {

using namespace vrd;

using Figure = bench::WireFigure;
constexpr auto Print = bench::PrintWireFigure;

QString Scenario()
{
    QString rules;
    for (int i = 0; i < 128; ++i)
        rules += QStringLiteral("%1%2").arg((i % 16) * 8 + i % 2, 2, 16, QLatin1Char('0')).arg(i % 16, 2, 16,
                                                                                                QLatin1Char('0'));
    return QStringLiteral(R"({"serial": "012345", "version": "3.05", "units": {"interface": true, "rs485": true},
        "settings": {"interfaceRules": "%1"}})")
        .arg(rules);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const int fileRounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1000;
    bench::Sim sim(Scenario(), {QStringLiteral("--baud"), QStringLiteral("38400")});
    if (!sim.Ready()) {
        std::fprintf(stderr, "vrd-sim did not start\n");
        return 1;
    }
    link::LinuxSerialDriver port(sim.Port());
    bench::CountingDriver driver(port);
    seam::RecordingMessageSeam messages;
    link::LinkChannel channel(driver, link::SystemClock::Instance(), link::LinkSettings::Configurator());
    setup::MemoryStatusBar status;
    setup::BoxPresenter presenter(messages, status);
    setup::MemoryFields fields;
    setup::Units units;
    setup::RuleTable rules;
    const setup::FlowContext context{channel, fields, units, rules};

    // Each flow with the window's telling of its outcome, as the window runs it.
    Figure read, write;
    const auto timed = [&](Figure &figure, setup::FlowOutcome (*flow)(const setup::FlowContext &), const char *what) {
        const std::uint64_t before = driver.bytes;
        QElapsedTimer timer;
        timer.start();
        const setup::FlowOutcome outcome = flow(context);
        presenter.Present(outcome);
        if (!outcome.Succeeded()) {
            std::fprintf(stderr, "%s failed\n", what);
            return false;
        }
        figure.seconds += static_cast<double>(timer.nsecsElapsed()) / 1e9;
        figure.bytes += driver.bytes - before;
        return true;
    };
    for (int i = 0; i < rounds; ++i) {
        if (!timed(read, setup::ReadTerminal, "read") || !timed(write, setup::WriteTerminal, "write"))
            return 1;
    }
    // Copy, write, read-back: each against the same terminal, with what the
    // command line does in between (the copy saved, the encoders run again).
    Figure guarded;
    const QString history = sim.Folder() + QStringLiteral("/history");
    for (int i = 0; i < rounds; ++i) {
        const std::uint64_t before = driver.bytes;
        QElapsedTimer timer;
        timer.start();
        const setup::TerminalCopy copy = setup::ReadTerminalCopy(channel, setup::SettingsScope::All());
        const bool kept = copy.Taken() && setup::KeepBeforeWrite(history, copy, QDateTime::currentDateTime()).kept;
        const setup::FlowOutcome outcome = kept ? setup::WriteTerminal(context) : setup::FlowOutcome(setup::FlowKind::WriteTerminal);
        const bool verified = outcome.Succeeded() && setup::VerifyWrite(context, outcome.done).Succeeded();
        presenter.Present(outcome);
        if (!kept || !verified) {
            std::fprintf(stderr, "guarded write failed\n");
            return 1;
        }
        guarded.seconds += static_cast<double>(timer.nsecsElapsed()) / 1e9;
        guarded.bytes += driver.bytes - before;
    }
    if (rules.Count() != 128) {
        std::fprintf(stderr, "read %d rules, not 128\n", rules.Count());
        return 1;
    }
    Print("read", rounds, read);
    Print("write", rounds, write);
    Print("both", rounds, Figure{read.seconds + write.seconds, read.bytes + write.bytes});
    Print("guarded", rounds, guarded);
    std::printf("guarded: whole-terminal write with copy and verify, all frames included\n");

    // The .acf of that terminal, in memory and through a file.
    const setup::SettingsScope all = setup::SettingsScope::All();
    QByteArray bytes;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < fileRounds; ++i)
        bytes = setup::SaveSettings(fields, units, rules, all);
    const double save = static_cast<double>(timer.nsecsElapsed()) / 1e3 / fileRounds;
    timer.restart();
    for (int i = 0; i < fileRounds; ++i) {
        setup::MemoryFields loaded;
        setup::Units loadedUnits;
        setup::RuleTable loadedRules;
        setup::LoadSettings(bytes, loaded, loadedUnits, loadedRules);
    }
    const double load = static_cast<double>(timer.nsecsElapsed()) / 1e3 / fileRounds;
    std::printf(".acf   %lld bytes; SaveSettings %.1f us, LoadSettings (fresh state included) %.1f us\n",
                static_cast<long long>(bytes.size()), save, load);

    const QString file = sim.Folder() + QStringLiteral("/terminal.acf");
    Figure fileSave, fileLoad;
    for (int i = 0; i < fileRounds; ++i) {
        timer.restart();
        const setup::SettingsFileOutcome saved = setup::WriteSettingsFile(file, all, fields, units, rules);
        presenter.Present(saved);
        if (!saved.done) {
            std::fprintf(stderr, "saving %s failed\n", qPrintable(file));
            return 1;
        }
        fileSave.seconds += static_cast<double>(timer.nsecsElapsed()) / 1e9;
        timer.restart();
        const setup::SettingsFileOutcome loaded = setup::ReadSettingsFile(file, fields, units, rules);
        presenter.Present(loaded);
        if (!loaded.done) {
            std::fprintf(stderr, "loading %s failed\n", qPrintable(file));
            return 1;
        }
        fileLoad.seconds += static_cast<double>(timer.nsecsElapsed()) / 1e9;
        messages.messages.clear();
    }
    std::printf(".acf   file: WriteSettingsFile %.1f us, ReadSettingsFile %.1f us\n",
                fileSave.seconds * 1e6 / fileRounds, fileLoad.seconds * 1e6 / fileRounds);
    return 0;
}
