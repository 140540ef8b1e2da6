// SetupVRD's window offscreen: start-up to the first paint, and a
// whole-terminal read into the window ("Загрузить" -> "Устройство") against
// vrd-sim with all three units paced at 38400 baud, as measured time over
// the wire time of every byte exchanged (goal at most 1.05).

#include "benchsim.h"

#include "setup/app/tmainform.h"
#include "setup/core/boxpresenter.h"
#include "setup/core/memoryfields.h"
#include "setup/core/ruletable.h"
#include "setup/core/statusbar.h"
#include "setup/core/terminalflows.h"
#include "setup/core/units.h"

#include "link/clock.h"
#include "link/linkchannel.h"

#include "link/linuxserialdriver.h"
#include "seam/messageseam.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>

namespace {

using namespace vrd;

// Notes the first paint of the window it watches.
class PaintWatch : public QObject
{
public:
    // Set by the filter and polled by main; it is never reset, so each start-up round makes its
    // own watch.
    bool painted = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        // Delegating to QObject's filter returns false, so the paint still reaches the window.
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

int main(int argc, char *argv[])
{
    // Offscreen is forced here whatever QT_QPA_PLATFORM already holds.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;

    // A table of 64 rules so that both parts of the interface unit's table travel.
    QString rules;
    // Each rule is four hex digits, two bytes: the first is (i % 32) * 8 + i % 8 and the second is
    // i % 16. For example, i = 9 gives 73 = 0x49 and 9, written "4909".
    for (int i = 0; i < 64; ++i)
        rules += QStringLiteral("%1%2").arg((i % 32) * 8 + i % 8, 2, 16, QLatin1Char('0')).arg(i % 16, 2, 16, QLatin1Char('0'));
    bench::Sim sim(QStringLiteral(R"({"serial": "012345", "version": "3.05", "units": {"interface": true, "rs485": true},
                                      "settings": {"interfaceRules": "%1"}})").arg(rules),
                   {QStringLiteral("--baud"), QStringLiteral("38400")});
    if (!sim.Ready()) {
        std::fprintf(stderr, "vrd-sim did not start\n");
        return 1;
    }

    // Start-up: the window made, shown and painted once.
    double startup = 0;
    // Each round builds a new window, so the timed span covers construction, show and every event
    // turn until the first paint arrives.
    for (int round = 0; round < rounds; ++round) {
        seam::RecordingMessageSeam messages;
        setup::TMainForm::Environment environment;
        environment.messages = &messages;
        QElapsedTimer timer;
        timer.start();
        setup::TMainForm window(environment);
        PaintWatch watch;
        window.installEventFilter(&watch);
        window.show();
        // Each turn processes events for at most 10 ms before the flag is checked again.
        while (!watch.painted)
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        startup += static_cast<double>(timer.nsecsElapsed()) / 1e9;
    }
    std::printf("start-up to first paint: %.1f ms (mean of %d)\n", startup * 1000 / rounds, rounds);

    // "Загрузить" -> "Устройство" into a shown window.
    double readSeconds = 0;
    std::uint64_t bytes = 0;
    for (int round = 0; round < rounds; ++round) {
        seam::RecordingMessageSeam messages;
        link::LinuxSerialDriver port(sim.Port());
        bench::CountingDriver *counting = nullptr;
        setup::TMainForm::Environment environment;
        environment.messages = &messages;
        // The window owns the driver it makes; the raw pointer is kept only so its byte count can
        // be read after the read. If the window never calls the factory, the pointer stays null
        // and the round adds no bytes.
        environment.driverFactory = [&] {
            auto driver = std::make_unique<bench::CountingDriver>(port);
            counting = driver.get();
            return driver;
        };
        setup::TMainForm window(environment);
        window.show();
        // One event turn after show keeps the window's initial work out of the timed read.
        QApplication::processEvents();

        QElapsedTimer timer;
        timer.start();
        // Only this call is timed, so the read counts as finished when it returns.
        window.DevReadNClick();
        readSeconds += static_cast<double>(timer.nsecsElapsed()) / 1e9;
        bytes += counting ? counting->bytes : 0;
        // Success is judged by the text in status panel 1; on failure the last recorded message is
        // printed, or nothing if none was recorded.
        if (window.Panel(1) != QStringLiteral("Настройки загружены")) {
            std::fprintf(stderr, "the read failed: %s\n",
                         messages.messages.isEmpty() ? "" : qPrintable(messages.messages.constLast().text));
            return 1;
        }
    }
    // The same read into in-memory fields: what the window adds.
    double memorySeconds = 0;
    std::uint64_t memoryBytes = 0;
    // This loop runs the same read without the window, so the difference between the two ratios is
    // the window's own cost.
    for (int round = 0; round < rounds; ++round) {
        seam::RecordingMessageSeam messages;
        link::LinuxSerialDriver port(sim.Port());
        bench::CountingDriver counting(port);
        link::LinkChannel channel(counting, link::SystemClock::Instance(), link::LinkSettings::Configurator());
        setup::MemoryFields fields;
        setup::MemoryStatusBar status;
        setup::Units units;
        setup::RuleTable rules;
        QElapsedTimer timer;
        timer.start();
        // The outcome goes through a temporary BoxPresenter, as the window would present it; this
        // loop does not check whether it succeeded.
        setup::BoxPresenter(messages, status).Present(setup::ReadTerminal({channel, fields, units, rules}));
        memorySeconds += static_cast<double>(timer.nsecsElapsed()) / 1e9;
        memoryBytes += counting.bytes;
    }
    const double memoryWire = bench::WireSeconds(memoryBytes, 38400);
    std::printf("the same read into in-memory fields: ratio %.3f\n", memorySeconds / memoryWire);

    // Both ratios divide measured seconds by the wire time of the bytes counted at 38400 baud.
    const double wire = bench::WireSeconds(bytes, 38400);
    std::printf("whole-terminal read: %d rounds in %.3f s; %llu bytes, wire time at 38400 %.3f s, ratio %.3f\n",
                rounds, readSeconds, static_cast<unsigned long long>(bytes), wire, readSeconds / wire);
    return 0;
}
