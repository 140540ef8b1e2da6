#pragma once

#include "link/serialdriver.h"

#include <QByteArray>
#include <QList>

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>

namespace vrd::link {
class Clock;
}

namespace vrd::link::testing {

// A scriptable adapter for tests: bytes are fed to arrive at a moment of the
// virtual clock, every written frame is kept, and each operation can be made
// to fail. A responder may answer written frames like a terminal would.
class FakeSerialDriver final : public SerialDriver
{
public:
    explicit FakeSerialDriver(Clock &clock);

    // Makes `bytes` readable `delayMs` after the current virtual time.
    void Feed(const QByteArray &bytes, std::uint64_t delayMs = 0);
    // Called with every frame written; what it returns is fed back after
    // `responseDelayMs`. An empty answer means no answer.
    std::function<QByteArray(const QByteArray &request)> responder;
    std::uint64_t responseDelayMs = 0;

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
    QString LastError() const override { return lastError; }

    // Injected results.
    DriverStatus openStatus = StatusOk;
    DriverStatus baudStatus = StatusOk;
    DriverStatus timeoutsStatus = StatusOk;
    DriverStatus dataStatus = StatusOk;
    DriverStatus writeStatus = StatusOk;
    DriverStatus queueStatus = StatusOk;
    DriverStatus readStatus = StatusOk;
    DriverStatus closeStatus = StatusOk;
    std::optional<std::uint32_t> shortWrite; // report this many bytes written
    QString lastError;                       // the driver's words for a failure

    // What happened.
    QByteArray written;            // every byte written, in order
    QList<QByteArray> frames;      // each Write call
    int openCalls = 0;
    int closeCalls = 0;
    int purgeCalls = 0;
    bool isOpen = false;
    std::uint32_t baud = 0, readTimeout = 0, writeTimeout = 0;
    std::uint8_t wordLength = 0, stopBits = 0xFF, parity = 0xFF;

    // Bytes fed but not read yet (arrived or still on their way).
    int PendingBytes() const;

private:
    struct Chunk {
        std::uint64_t at;
        QByteArray bytes;
    };
    void Arrive();

    Clock &m_clock;
    std::deque<Chunk> m_inFlight;
    QByteArray m_queue;
};

} // namespace vrd::link::testing
