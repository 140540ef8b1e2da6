// Whole-terminal read and write of the gas analyser and the RS-485 unit
// against vrd-sim paced at 38400 baud: measured time over the wire time of
// every byte exchanged (goal at most 1.05).

#include "benchsim.h"

#include "link/clock.h"
#include "link/linkchannel.h"
#include "link/linuxserialdriver.h"
#include "setup/core/commands.h"
#include "setup/core/gasanalyserblock.h"
#include "setup/core/memoryfields.h"
#include "setup/core/rs485block.h"
#include "setup/core/units.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

namespace {

using namespace vrd;

// The read fills `fields` and `units`, and the next Write encodes those same values back, so each
// round writes back what the terminal reported in the read before it.
struct Terminal {
    link::LinkChannel &channel;
    setup::MemoryFields fields;
    setup::Units units;

    bool Read()
    {
        // The `&&` chain stops at the first failure, so a failed Open skips both reads, and a
        // failed gas analyser read skips the RS-485 read.
        const bool ok = channel.Open() && setup::ReadGasAnalyserBlock(channel, fields, units)
                        && setup::ReadRs485Block(channel, fields);
        // Close comes first in the expression, so it runs whether or not the reads succeeded; the
        // result is false if either the close or the reads failed.
        return channel.Close() && ok;
    }

    bool Write()
    {
        setup::GasAnalyserRequests gasAnalyser;
        setup::Rs485Request rs485{};
        // Both blocks are encoded before the channel opens, so an encoding failure costs nothing
        // on the wire; an RS-485 encoding that returns 0 counts as a failure.
        if (!setup::EncodeGasAnalyserBlocks(fields, units, gasAnalyser) || setup::EncodeRs485Block(fields, rs485) == 0)
            return false;
        if (!channel.Open())
            return false;
        bool ok = false;
        if (setup::SetServiceMode(channel, true)) {
            ok = setup::WriteGasAnalyserBlocks(channel, gasAnalyser) && setup::QueryUnitPresent(channel, 2)
                 && setup::WriteRs485Block(channel, rs485);
            // Service mode is switched off even after a failed write, and because this call comes
            // before `&& ok` it always runs once service mode was entered.
            ok = setup::SetServiceMode(channel, false) && ok;
        }
        return channel.Close() && ok;
    }
};

using Figure = bench::WireFigure;
constexpr auto Print = bench::PrintWireFigure;

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Rounds come from the first argument, at least 1: a non-numeric argument parses to 0 and
    // becomes 1; without an argument there are 20 rounds.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    // The simulator is paced at the same 38400 baud that the wire-time figure assumes.
    bench::Sim sim(QStringLiteral(R"({"serial": "012345", "version": "3.05", "units": {"rs485": true}})"),
                   {QStringLiteral("--baud"), QStringLiteral("38400")});
    if (!sim.Ready()) {
        std::fprintf(stderr, "vrd-sim did not start\n");
        return 1;
    }
    link::LinuxSerialDriver port(sim.Port());
    bench::CountingDriver driver(port);
    link::LinkChannel channel(driver, link::SystemClock::Instance(), link::LinkSettings::Configurator());
    Terminal terminal{channel, {}, {}};

    Figure read, write;
    // Time and byte counts are added to the figure only when the operation succeeds; a failure
    // prints its name and makes main exit with 1.
    const auto timed = [&](Figure &figure, bool (Terminal::*operation)(), const char *what) {
        const std::uint64_t before = driver.bytes;
        QElapsedTimer timer;
        timer.start();
        if (!(terminal.*operation)()) {
            std::fprintf(stderr, "%s failed\n", what);
            return false;
        }
        figure.seconds += static_cast<double>(timer.nsecsElapsed()) / 1e9;
        figure.bytes += driver.bytes - before;
        return true;
    };
    for (int i = 0; i < rounds; ++i) {
        // Each round reads and then writes; `||` ends the run at the first failure.
        if (!timed(read, &Terminal::Read, "read") || !timed(write, &Terminal::Write, "write"))
            return 1;
    }
    Print("read", rounds, read);
    Print("write", rounds, write);
    // The combined figure is the sums of the read and write seconds and bytes.
    Print("both", rounds, Figure{read.seconds + write.seconds, read.bytes + write.bytes});
    return 0;
}
