/*
 * Implements a command that opens the terminal on the chosen port, reads its identity and prints
 * "serial: version". A failed connection or a failed read goes to standard error with status 1.
 */
#include "common.h"

#include "statistic/core/messages.h"
#include "statistic/core/vrd.h"

#include "link/clock.h"
#include "link/linuxserialdriver.h"

namespace vrd::cli {

using namespace vrd::statistic;

int Identity(const QStringList &args)
{
    QCommandLineParser parser;
    parser.addOption(PortOption());
    int code = 0;
    if (!Parse(parser, args, QStringLiteral("Reads the terminal's serial number and firmware version."), &code))
        return code;
    link::LinuxSerialDriver driver(Port(parser));
    VRD device(driver, link::SystemClock::Instance());
    // Close runs on this failed-open path as well, so every way out after the device is built
    // closes it before anything is printed.
    if (!device.Open()) {
        device.Close();
        Err() << ConnectFailedText() << "\n";
        return 1;
    }
    const bool ok = device.ReadIdentity();
    device.Close();
    if (!ok) {
        Err() << IdentityFailedText() << "\n";
        return 1;
    }
    Out() << device.SerialNumber << ": " << device.Version << "\n";
    return 0;
}

} // namespace vrd::cli
