#pragma once

#include "frame.h"

#include <QString>

#include <cstdint>
#include <span>

namespace vrd::seam {
class MessageSeam;
}

namespace vrd::link {

class Clock;
class SerialDriver;

// How a program uses the channel.
struct LinkSettings {
    std::uint32_t readTimeoutMs = 1000;
    std::uint32_t writeTimeoutMs = 1000;
    // Open and Close show their own messages (caption "Ошибка").
    bool reportErrors = false;

    // The statistics program: long driver time-outs, silent, answers are read
    // in place from the channel's buffer.
    static LinkSettings Statistics() { return {1000, 1000, false}; }
    // The configurator: short time-outs, Open/Close report their failures,
    // every answer is copied to the caller's buffer.
    static LinkSettings Configurator() { return {100, 100, true}; }
};

// One request frame out, one answer frame back, over the adapter.
class LinkChannel
{
public:
    static constexpr std::uint32_t kBaudRate = 38400;
    static constexpr std::uint64_t kAnswerLimitMs = 10000;

    LinkChannel(SerialDriver &driver, Clock &clock, LinkSettings settings,
                seam::MessageSeam *messages = nullptr);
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

private:
    enum class Wait { Queued, TimedOut, DriverFailed };
    Wait WaitQueued(std::uint32_t count, std::uint64_t since, std::uint32_t *queued);
    bool Fail(QString why);
    bool DriverFailed();
    void Report(const char *what, std::uint32_t status);

    SerialDriver &m_driver;
    Clock &m_clock;
    LinkSettings m_settings;
    seam::MessageSeam *m_messages;
    bool m_open = false;
    std::size_t m_received = 0;
    FrameBuffer m_rx = {};
    QString m_lastError;
};

} // namespace vrd::link
