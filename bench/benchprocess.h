#pragma once

// What the benchmarks read about their own process and the machine.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <sys/resource.h>

namespace vrd::bench {

inline QByteArray ProcText(const char *path)
{
    QFile file(QString::fromLatin1(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A line of /proc/self/status ("VmRSS:", "VmHWM:") in MB; -1 without it.
inline double StatusMb(const char *key)
{
    const QByteArray name(key);
    for (const QByteArray &line : ProcText("/proc/self/status").split('\n'))
        if (line.startsWith(name))
            return line.mid(name.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

inline double RssMb() { return StatusMb("VmRSS:"); }

// The peak resident memory since the last ResetPeak(): the kernel's
// high-water mark, which writing 5 to clear_refs resets; the peak of the
// whole run where there is no such mark.
inline double PeakMb()
{
    const double hwm = StatusMb("VmHWM:");
    if (hwm >= 0)
        return hwm;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

// Starts the peak over from the resident memory of now; false where the
// kernel cannot.
inline bool ResetPeak()
{
    QFile file(QStringLiteral("/proc/self/clear_refs"));
    return file.open(QIODevice::WriteOnly) && file.write("5") == 1;
}

// The load average over the last minute; -1 without /proc.
inline double LoadAverage()
{
    const QList<QByteArray> parts = ProcText("/proc/loadavg").split(' ');
    return parts.isEmpty() || parts[0].isEmpty() ? -1 : parts[0].toDouble();
}

// The three load averages as the kernel writes them.
inline QString LoadAverages()
{
    const QList<QByteArray> parts = ProcText("/proc/loadavg").split(' ');
    return parts.size() >= 3 ? QString::fromLatin1(parts[0] + ' ' + parts[1] + ' ' + parts[2]) : QStringLiteral("?");
}

} // namespace vrd::bench
