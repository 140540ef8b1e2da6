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

bool PortLocator::IsFtdiTty(const QString &name, const QString &sysClassTty)
{
    // device -> the USB interface; its parents lead to the USB device with idVendor.
    QString path = QFileInfo(QDir(sysClassTty).filePath(name + QStringLiteral("/device"))).canonicalFilePath();
    for (int depth = 0; !path.isEmpty() && depth < 4; ++depth) {
        QFile vendor(path + QStringLiteral("/idVendor"));
        if (vendor.open(QIODevice::ReadOnly))
            return vendor.readAll().trimmed() == "0403";
        path = QFileInfo(path).path();
    }
    return false;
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
        if (IsFtdiTty(name, sysClassTty))
            return QStringLiteral("/dev/") + name;
    }
    return {};
}

QList<PortLocator::Adapter> PortLocator::FtdiAdapters(const QString &byId, const QString &sysClassTty)
{
    QList<Adapter> adapters;
    const QDir dir(byId);
    for (const QFileInfo &entry : dir.entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString target = entry.canonicalFilePath();
        // udev's links only; none left over from an adapter that is gone.
        if (!entry.isSymLink() || target.isEmpty())
            continue;
        // The name is udev's, from the adapter's own descriptor: FTDI's chips
        // say so; an adapter whose maker renamed it is known by its vendor.
        if (entry.fileName().startsWith(QStringLiteral("usb-FTDI_"))
            || IsFtdiTty(QFileInfo(target).fileName(), sysClassTty))
            adapters.append({entry.fileName(), entry.absoluteFilePath()});
    }
    return adapters;
}

} // namespace vrd::link
