#pragma once

#include "portlocator.h"
#include "serialdriver.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace vrd::link {

// The adapter as a Linux tty: termios raw 8N1, FIONREAD for the queue count.
// Device 0 is the port the locator names at the moment of the open; it is
// ours alone (flock and TIOCEXCL) until Close.
class LinuxSerialDriver final : public SerialDriver
{
public:
    explicit LinuxSerialDriver(PortLocator locator);
    // `port` as if given with --port: an empty one is located.
    explicit LinuxSerialDriver(QString port);
    ~LinuxSerialDriver() override;

    DriverStatus Open(int deviceIndex) override;
    DriverStatus SetBaudRate(std::uint32_t baud) override;
    DriverStatus SetTimeouts(std::uint32_t readMs, std::uint32_t writeMs) override;
    DriverStatus SetDataCharacteristics(std::uint8_t wordLength, std::uint8_t stopBits,
                                        std::uint8_t parity) override;
    DriverStatus Write(const std::uint8_t *data, std::uint32_t count,
                       std::uint32_t *written) override;
    DriverStatus GetQueueStatus(std::uint32_t *queued) override;
    DriverStatus Read(std::uint8_t *data, std::uint32_t count, std::uint32_t *returned) override;
    DriverStatus PurgeRx() override;
    DriverStatus Close() override;
    void WaitForInput(Clock &clock, int ms, std::uint32_t wanted) override;
    QString LastError() const override { return m_lastError; }

    QString PortPath() const { return m_path; }
    QString PortName() const override { return m_path; }
    // What the "no adapter found" message tells the user to do; by default
    // the command line's --port and VRD_PORT.
    void SetNoAdapterHint(const QString &hint) { m_noAdapterHint = hint; }

private:
    QString m_noAdapterHint = QStringLiteral("укажите порт (--port или VRD_PORT)");
    DriverStatus Fail(DriverStatus status, QString why);
    // "Порт <path>: <the system's reason>".
    DriverStatus PortFailure(DriverStatus status, int errnum);
    DriverStatus NotOpen();
    DriverStatus Busy();
    DriverStatus HungUp();
    // Gives back what Open changed outside the program and the exclusive use,
    // and closes; the close's errno, or 0.
    int CloseFd();
    bool WaitFd(short events, int timeoutMs);
    void LowerLatencyTimer();
    void RestoreOutsideSettings();

    PortLocator m_locator;
    QString m_path;
    QString m_lastError;
    int m_fd = -1;
    bool m_exclusive = false;
    bool m_hungUp = false;
    // Bytes already read from the kernel while waiting for more; they count
    // as queued and are handed out first.
    static constexpr std::size_t kMaxTaken = 4096;
    std::vector<std::uint8_t> m_taken;
    // What Open changed outside the program, to be given back on close.
    QString m_latencyTimerPath;
    QByteArray m_restoreLatency;
    unsigned long m_restoreTimerSlack = 0;
    std::uint32_t m_readTimeoutMs = 1000;
    std::uint32_t m_writeTimeoutMs = 1000;
};

} // namespace vrd::link
