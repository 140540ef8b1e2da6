/*
 * Implements the identity command: it opens the terminal on the chosen port, reads its identity
 * and prints the serial number and firmware version on one line, separated by ": ".
 */
#include "statcommon.h"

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
    // The channel's last error is read before Close, so nothing Close does can change it. Both
    // failure paths print their message and then that reason and return 1.
    const auto failed = [&](const QString &message) {
        const QString why = device.Channel().LastError();
        device.Close();
        Err() << message << "\n";
        if (!why.isEmpty())
            Err() << why << "\n";
        return 1;
    };
    if (!device.Open())
        return failed(ConnectFailedText());
    if (!device.ReadIdentity())
        return failed(IdentityFailedText());
    device.Close();
    Out() << device.SerialNumber() << ": " << device.Version() << "\n";
    return 0;
}

} // namespace vrd::cli
