#pragma once

#include <cstdio>

// Starts vrd-sim for a benchmark and counts the bytes a driver moves.

#include "link/serialdriver.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace bench {

// vrd-sim on a pty linked in a temporary folder, with a scenario written there.
class Sim
{
public:
    Sim(const QString &scenarioJson, const QStringList &extra);
    ~Sim();
    bool Ready() const { return m_ready; }
    QString Port() const { return m_dir.filePath(QStringLiteral("tty")); }
    QString Folder() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    bool m_ready = false;
};

// Passes every call on and counts the bytes written and read.
class CountingDriver final : public vrd::link::SerialDriver
{
public:
    explicit CountingDriver(vrd::link::SerialDriver &inner) : m_inner(inner) {}
    vrd::link::DriverStatus Open(int i) override { return m_inner.Open(i); }
    vrd::link::DriverStatus SetBaudRate(std::uint32_t b) override { return m_inner.SetBaudRate(b); }
    vrd::link::DriverStatus SetTimeouts(std::uint32_t r, std::uint32_t w) override { return m_inner.SetTimeouts(r, w); }
    vrd::link::DriverStatus SetDataCharacteristics(std::uint8_t a, std::uint8_t b, std::uint8_t c) override
    {
        return m_inner.SetDataCharacteristics(a, b, c);
    }
    vrd::link::DriverStatus Write(const std::uint8_t *d, std::uint32_t n, std::uint32_t *w) override
    {
        const auto s = m_inner.Write(d, n, w);
        bytes += *w;
        return s;
    }
    vrd::link::DriverStatus GetQueueStatus(std::uint32_t *q) override { return m_inner.GetQueueStatus(q); }
    vrd::link::DriverStatus Read(std::uint8_t *d, std::uint32_t n, std::uint32_t *r) override
    {
        const auto s = m_inner.Read(d, n, r);
        bytes += *r;
        return s;
    }
    vrd::link::DriverStatus PurgeRx() override { return m_inner.PurgeRx(); }
    vrd::link::DriverStatus Close() override { return m_inner.Close(); }
    void WaitForInput(vrd::link::Clock &clock, int ms, std::uint32_t wanted) override
    {
        m_inner.WaitForInput(clock, ms, wanted);
    }

    std::uint64_t bytes = 0;

private:
    vrd::link::SerialDriver &m_inner;
};

// Seconds the bytes take on the wire at `baud`, 10 bits a byte.
inline double WireSeconds(std::uint64_t bytes, double baud)
{
    return static_cast<double>(bytes) * 10.0 / baud;
}

// The time some exchanges took and the bytes they moved.
struct WireFigure {
    double seconds = 0;
    std::uint64_t bytes = 0;
};

// One line: rounds, time, bytes, their wire time at 38400 and the ratio.
inline void PrintWireFigure(const char *label, int rounds, const WireFigure &figure)
{
    const double wire = WireSeconds(figure.bytes, 38400);
    std::printf("%-6s %d rounds in %.3f s; %llu bytes, wire time at 38400 %.3f s, ratio %.3f\n", label, rounds,
                figure.seconds, static_cast<unsigned long long>(figure.bytes), wire, figure.seconds / wire);
}

} // namespace bench
