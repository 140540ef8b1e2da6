#pragma once

#include "frame.h"
#include "serialdriver.h"

#include <QString>

#include <cstdint>
#include <span>

namespace vrd::link {

class Clock;
class SerialDriver;

// How a program uses the channel.
struct LinkSettings {
    std::uint32_t readTimeoutMs = 1000;
    std::uint32_t writeTimeoutMs = 1000;
    // An adapter that opened but refused its configuration is closed again
    // at once; otherwise it stays open for the caller's clean-up.
    bool closeUnconfigured = false;

    // The statistics program: long driver time-outs, answers read in place
    // from the channel's buffer, an unconfigured adapter left to its caller.
    static LinkSettings Statistics() { return {1000, 1000, false}; }
    // The configurator: short time-outs, every answer copied to the caller's
    // buffer, an unconfigured adapter closed at once.
    static LinkSettings Configurator() { return {100, 100, true}; }
};

// The adapter call that failed in the last Open or Close, with the driver's
// status as it stands: the configurator shows the number to the user.
struct DriverFailure {
    enum class Call { None, Open, Configure, Close };
    Call call = Call::None;
    DriverStatus status = StatusOk;

    friend bool operator==(const DriverFailure &, const DriverFailure &) = default;
};

// One request frame out, one answer frame back, over the adapter.
class LinkChannel
{
public:
    static constexpr std::uint32_t kBaudRate = 38400;
    static constexpr std::uint64_t kAnswerLimitMs = 10000;

    LinkChannel(SerialDriver &driver, Clock &clock, LinkSettings settings);
    ~LinkChannel();
    LinkChannel(const LinkChannel &) = delete;
    LinkChannel &operator=(const LinkChannel &) = delete;

    bool Open();
    bool SendFrame(std::uint8_t address, std::span<const std::uint8_t> payload);
    // Waits for one answer and checks its sum. The frame stays in the channel's
    // own buffer (rx()); the second form also copies it to `destination`.
    bool ReceiveFrame();
    bool ReceiveFrame(std::span<std::uint8_t, kBufferSize> destination);
    bool Close();

    bool IsOpen() const { return m_open; }
    const std::uint8_t *rx() const { return m_rx; }
    // The length byte of the last frame received (0 before any).
    std::size_t RxLength() const { return m_rx[1]; }
    const LinkSettings &Settings() const { return m_settings; }
    // Drop any bytes waiting in the adapter's receive queue.
    bool PurgeInput();

    // Why the last Open, SendFrame, ReceiveFrame or exchange failed, in words
    // for the user (the port and the system's reason, a time-out, a bad sum);
    // empty after a success or when the driver has no words for its status.
    const QString &LastError() const { return m_lastError; }
    // For the layer above the frames: the answer was whole but not the one
    // asked for.
    void SetLastError(QString why) { m_lastError = std::move(why); }
    // What the adapter refused in the last Open or Close; Call::None after a
    // success.
    const DriverFailure &LastDriverFailure() const { return m_driverFailure; }
    // The port the adapter is on, as the driver names it; empty when it does not.
    QString PortName() const { return m_driver.PortName(); }

private:
    enum class Wait { Queued, TimedOut, DriverFailed };
    Wait WaitQueued(std::uint32_t count, std::uint64_t since, std::uint32_t *queued);
    bool Fail(QString why);
    bool DriverFailed();

    SerialDriver &m_driver;
    Clock &m_clock;
    LinkSettings m_settings;
    bool m_open = false;
    std::size_t m_received = 0;
    FrameBuffer m_rx = {};
    QString m_lastError;
    DriverFailure m_driverFailure;
};

} // namespace vrd::link
