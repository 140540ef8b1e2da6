#pragma once

#include <QList>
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

    // Whether the tty `name` (as "ttyUSB0") belongs to a USB device of vendor 0403.
    static bool IsFtdiTty(const QString &name, const QString &sysClassTty = QStringLiteral("/sys/class/tty"));

    // An adapter as udev names it for good: its link under /dev/serial/by-id.
    struct Adapter {
        QString name;   // e.g. usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0
        QString path;   // the link, which keeps its name from one plug-in to the next
        friend bool operator==(const Adapter &, const Adapter &) = default;
    };
    // Every FTDI adapter plugged in, by the name of its link in `byId`.
    static QList<Adapter> FtdiAdapters(const QString &byId = QStringLiteral("/dev/serial/by-id"),
                                       const QString &sysClassTty = QStringLiteral("/sys/class/tty"));

private:
    QString m_commandLinePort;
    QString m_sysClassTty;
};

} // namespace vrd::link
