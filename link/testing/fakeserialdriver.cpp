/*
 * Simulates the adapter against the virtual clock. Feed and the responder put chunks into an
 * in-flight list stamped with their arrival time. Each queue poll, read or purge first moves every
 * chunk whose time has come into the receive queue. Writes record each frame and can trigger a
 * scripted answer. Every call returns its injected status and counts or stores its arguments, so a
 * test can drive and inspect the link without hardware.
 */
#include "fakeserialdriver.h"

#include "link/clock.h"

#include <cstring>

namespace vrd::link::testing {

FakeSerialDriver::FakeSerialDriver(Clock &clock) : m_clock(clock) {}

void FakeSerialDriver::Feed(const QByteArray &bytes, std::uint64_t delayMs)
{
    m_inFlight.push_back({m_clock.TickMs() + delayMs, bytes});
}

void FakeSerialDriver::Arrive()
{
    const std::uint64_t now = m_clock.TickMs();
    // Chunks arrive in the order they were fed: a chunk fed with a short delay after one with a
    // longer delay waits behind it.
    while (!m_inFlight.empty() && m_inFlight.front().at <= now) {
        m_queue += m_inFlight.front().bytes;
        m_inFlight.pop_front();
    }
}

int FakeSerialDriver::PendingBytes() const
{
    // Counts the in-flight chunks too, without moving them, so the result does not depend on the
    // clock.
    int n = static_cast<int>(m_queue.size());
    for (const Chunk &c : m_inFlight)
        n += static_cast<int>(c.bytes.size());
    return n;
}

DriverStatus FakeSerialDriver::Open(int)
{
    ++openCalls;
    // A failed open leaves isOpen false, so later reads and writes return StatusInvalidHandle.
    if (openStatus != StatusOk)
        return openStatus;
    isOpen = true;
    return StatusOk;
}

DriverStatus FakeSerialDriver::SetBaudRate(std::uint32_t b)
{
    baud = b;
    return baudStatus;
}

DriverStatus FakeSerialDriver::SetTimeouts(std::uint32_t readMs, std::uint32_t writeMs)
{
    readTimeout = readMs;
    writeTimeout = writeMs;
    return timeoutsStatus;
}

DriverStatus FakeSerialDriver::SetDataCharacteristics(std::uint8_t w, std::uint8_t s, std::uint8_t p)
{
    wordLength = w;
    stopBits = s;
    parity = p;
    return dataStatus;
}

DriverStatus FakeSerialDriver::Write(const std::uint8_t *data, std::uint32_t count,
                                     std::uint32_t *out)
{
    // A write before Open or after Close records nothing and triggers no answer.
    if (!isOpen)
        return StatusInvalidHandle;
    const QByteArray frame(reinterpret_cast<const char *>(data), count);
    // The whole frame is recorded even when shortWrite reports fewer bytes written.
    written += frame;
    frames.append(frame);
    *out = shortWrite.value_or(count);
    // Only a write that reports success draws an answer, which is fed responseDelayMs after the
    // current tick.
    if (writeStatus == StatusOk && responder) {
        const QByteArray answer = responder(frame);
        if (!answer.isEmpty())
            Feed(answer, responseDelayMs);
    }
    return writeStatus;
}

DriverStatus FakeSerialDriver::GetQueueStatus(std::uint32_t *queued)
{
    if (!isOpen)
        return StatusInvalidHandle;
    Arrive();
    *queued = static_cast<std::uint32_t>(m_queue.size());
    return queueStatus;
}

DriverStatus FakeSerialDriver::Read(std::uint8_t *data, std::uint32_t count, std::uint32_t *returned)
{
    if (!isOpen)
        return StatusInvalidHandle;
    // The injected failure is checked before Arrive, so a failing read consumes nothing.
    if (readStatus != StatusOk)
        return readStatus;
    Arrive();
    // Returns at most what has arrived and never waits: asking for 10 with 4 queued returns 4.
    const std::uint32_t n = std::min<std::uint32_t>(count, static_cast<std::uint32_t>(m_queue.size()));
    std::memcpy(data, m_queue.constData(), n);
    m_queue.remove(0, n);
    *returned = n;
    return StatusOk;
}

DriverStatus FakeSerialDriver::PurgeRx()
{
    // Counts even when closed. Only arrived bytes are dropped; chunks still in flight survive the
    // purge.
    ++purgeCalls;
    Arrive();
    m_queue.clear();
    return isOpen ? StatusOk : StatusInvalidHandle;
}

DriverStatus FakeSerialDriver::Close()
{
    ++closeCalls;
    // A second Close still counts but returns StatusInvalidHandle.
    if (!isOpen)
        return StatusInvalidHandle;
    isOpen = false;
    return closeStatus;
}

} // namespace vrd::link::testing
