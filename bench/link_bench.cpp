// Identity round trips against vrd-sim paced at 38400 baud: how close the
// link comes to the pure wire time of the bytes it exchanges.

#include "benchsim.h"

#include "link/clock.h"
#include "link/linuxserialdriver.h"
#include "statistic/core/vrd.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Rounds default to 300. atoi yields 0 for a non-numeric argument.
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 300;
    bench::Sim sim(QStringLiteral(R"({"serial": "012345", "version": "3.05"})"),
                   {QStringLiteral("--baud"), QStringLiteral("38400")});
    if (!sim.Ready()) {
        std::fprintf(stderr, "vrd-sim did not start\n");
        return 1;
    }
    vrd::link::LinuxSerialDriver port(sim.Port());
    bench::CountingDriver driver(port);
    vrd::statistic::VRD device(driver, vrd::link::SystemClock::Instance());
    // The first identity read happens before the timer, so opening the link and the first exchange
    // are not measured.
    if (!device.Open() || !device.ReadIdentity()) {
        std::fprintf(stderr, "no answer from vrd-sim\n");
        return 1;
    }
    // Resets the byte count so that only the timed rounds count toward the wire time.
    driver.bytes = 0;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < rounds; ++i) {
        if (!device.ReadIdentity()) {
            std::fprintf(stderr, "round %d failed\n", i);
            return 1;
        }
    }
    // Measured before Close, so closing the port stays outside the figure.
    const double measured = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    device.Close();
    const double wire = bench::WireSeconds(driver.bytes, 38400);
    std::printf("identity round trips: %d (%llu bytes)\n", rounds, static_cast<unsigned long long>(driver.bytes));
    // The ratio is the measured time over the pure wire time; for example, 1.03 means the link
    // adds 3 % to what the bytes alone need.
    std::printf("measured %.3f s, wire %.3f s, ratio %.3f (goal <= 1.05)\n", measured, wire, measured / wire);
    return 0;
}
