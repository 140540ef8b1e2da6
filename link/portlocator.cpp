#include "portlocator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <algorithm>

namespace vrd::link {

PortLocator::PortLocator(QString commandLinePort, QString sysClassTty)
    : m_commandLinePort(std::move(commandLinePort)), m_sysClassTty(std::move(sysClassTty))
{
}

QString PortLocator::Locate() const
{
    Sources sources;
    sources.commandLine = m_commandLinePort;
    sources.environment = qEnvironmentVariable("VRD_PORT");
    sources.settings =
        QSettings(QStringLiteral("zorvex"), QStringLiteral("VRD")).value(QStringLiteral("Link/Port")).toString();
    sources.sysClassTty = m_sysClassTty;
    return Choose(sources);
}

QString PortLocator::Choose(const Sources &sources)
{
    for (const QString *named : {&sources.commandLine, &sources.environment, &sources.settings}) {
        if (!named->isEmpty())
            return *named;
    }
    return FindFtdiPort(sources.sysClassTty);
}

QString PortLocator::FindFtdiPort(const QString &sysClassTty)
{
    QDir dir(sysClassTty);
    QStringList names = dir.entryList(QDir::Dirs | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    // ttyUSB2 before ttyUSB10.
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    for (const QString &name : names) {
        // device -> the USB interface; its parents lead to the USB device with idVendor.
        QString path = QFileInfo(dir.filePath(name + QStringLiteral("/device"))).canonicalFilePath();
        for (int depth = 0; !path.isEmpty() && depth < 4; ++depth) {
            QFile vendor(path + QStringLiteral("/idVendor"));
            if (vendor.open(QIODevice::ReadOnly)) {
                if (vendor.readAll().trimmed() == "0403")
                    return QStringLiteral("/dev/") + name;
                break;
            }
            path = QFileInfo(path).path();
        }
    }
    return {};
}

} // namespace vrd::link
