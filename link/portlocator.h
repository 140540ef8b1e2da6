#pragma once

#include <QString>

namespace vrd::link {

// Decides which serial port "device 0" is, the same way for every program:
// the port named on the command line (--port), else VRD_PORT, else the entry
// [Link] Port of the settings both programs share, else the first FTDI
// adapter (USB vendor 0403) under /sys/class/tty.
class PortLocator
{
public:
    // What the choice is made from, strongest first.
    struct Sources {
        QString commandLine;
        QString environment;
        QString settings;
        QString sysClassTty = QStringLiteral("/sys/class/tty");
    };

    explicit PortLocator(QString commandLinePort = {}, QString sysClassTty = QStringLiteral("/sys/class/tty"));

    // The device path to open now, or an empty text when no port is named and
    // no adapter is plugged in. The environment, the settings and the adapters
    // are read at each call: an adapter plugged in after the program started
    // is found on the next open.
    QString Locate() const;

    // The /sys/class/tty the adapters (and their settings) are found in.
    const QString &SysClassTty() const { return m_sysClassTty; }

    static QString Choose(const Sources &sources);
    // The first tty whose USB device has vendor 0403, as "/dev/ttyUSB0".
    static QString FindFtdiPort(const QString &sysClassTty = QStringLiteral("/sys/class/tty"));

private:
    QString m_commandLinePort;
    QString m_sysClassTty;
};

} // namespace vrd::link
