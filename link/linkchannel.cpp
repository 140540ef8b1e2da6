/*
 * Runs one request-and-answer exchange over a SerialDriver. Open configures the adapter, and
 * SendFrame writes a frame built by BuildFrame. ReceiveFrame polls the driver's queue count
 * against the Clock, reads the two header bytes and then the rest into m_rx, and checks the sum.
 * Failures leave words in m_lastError, while Open and Close also record the refusing adapter call
 * in m_driverFailure. SendFrame and ReceiveFrame return false at once unless Open has set m_open.
 */
#include "linkchannel.h"

#include "clock.h"

#include <QString>

#include <algorithm>

namespace vrd::link {

LinkChannel::LinkChannel(SerialDriver &driver, Clock &clock, LinkSettings settings)
    : m_driver(driver), m_clock(clock), m_settings(settings)
{
}

LinkChannel::~LinkChannel()
{
    // Only a handle still held is given back, so one closed by Open or Close is not closed twice.
    if (m_open)
        m_driver.Close();
}

bool LinkChannel::Fail(QString why)
{
    m_lastError = std::move(why);
    return false;
}

bool LinkChannel::DriverFailed()
{
    return Fail(m_driver.LastError());
}

bool LinkChannel::Open()
{
    m_lastError.clear();
    // Cleared first so that a successful Open leaves no failure from an earlier attempt.
    m_driverFailure = {};
    const DriverStatus opened = m_driver.Open(0);
    if (opened != StatusOk) {
        // The handle is not valid: there is nothing to give back to the driver.
        m_open = false;
        m_lastError = m_driver.LastError();
        m_driverFailure = {DriverFailure::Call::Open, opened};
        return false;
    }
    m_open = true;
    // In this order, and no further than the first refusal: its status is the
    // one worth showing.
    DriverStatus configured = m_driver.SetBaudRate(kBaudRate);
    if (configured == StatusOk)
        configured = m_driver.SetTimeouts(m_settings.readTimeoutMs, m_settings.writeTimeoutMs);
    if (configured == StatusOk)
        configured = m_driver.SetDataCharacteristics(8, 0, 0);
    if (configured != StatusOk) {
        m_lastError = m_driver.LastError();
        m_driverFailure = {DriverFailure::Call::Configure, configured};
        // Without this setting m_open stays true, leaving the adapter to the caller's Close or the
        // destructor.
        if (m_settings.closeUnconfigured) {
            m_driver.Close();
            m_open = false;
        }
        return false;
    }
    return true;
}

bool LinkChannel::SendFrame(std::uint8_t address, std::span<const std::uint8_t> payload)
{
    m_lastError.clear();
    if (!m_open)
        return false;
    // The buffer's 256 bytes cover the longest frame, 255, because BuildFrame refuses any payload
    // over kMaxPayload.
    std::uint8_t frame[kBufferSize];
    const std::size_t n = BuildFrame(address, payload, frame);
    // An oversized payload fails here with LastError left empty.
    if (n == 0)
        return false;
    std::uint32_t written = 0;
    if (m_driver.Write(frame, static_cast<std::uint32_t>(n), &written) != StatusOk)
        return DriverFailed();
    // The driver reports a write time-out as success with fewer bytes written, so a short count is
    // checked here.
    if (written != n)
        return Fail(QStringLiteral("Запрос передан не полностью: %1 из %2 байт").arg(written).arg(n));
    return true;
}

// Polls the queue count until it reaches `count` or more than kAnswerLimitMs have passed since
// `since`, pausing in WaitForInput between polls. `queued` keeps the last count, which the
// time-out messages report.
LinkChannel::Wait LinkChannel::WaitQueued(std::uint32_t count, std::uint64_t since, std::uint32_t *queued)
{
    for (;;) {
        if (m_driver.GetQueueStatus(queued) != StatusOk)
            return Wait::DriverFailed;
        if (*queued >= count)
            return Wait::Queued;
        if (m_clock.TickMs() - since > kAnswerLimitMs)
            return Wait::TimedOut;
        m_driver.WaitForInput(m_clock, 1, count);
    }
}

bool LinkChannel::ReceiveFrame()
{
    m_received = 0;
    m_lastError.clear();
    if (!m_open)
        return false;
    std::uint32_t queued = 0;
    std::uint32_t got = 0;

    // Phase 1: more than two bytes queued, although only two are read now.
    const Wait head = WaitQueued(3, m_clock.TickMs(), &queued);
    if (head == Wait::DriverFailed)
        return DriverFailed();
    if (head == Wait::TimedOut) {
        return Fail(queued == 0 ? QStringLiteral("Нет ответа от терминала")
                                : QStringLiteral("Ответ оборван: получено байт: %1").arg(queued));
    }
    // Phase 2's limit starts here, so a whole answer may take close to twice kAnswerLimitMs.
    const std::uint64_t headerTick = m_clock.TickMs();
    if (m_driver.Read(m_rx, 2, &got) != StatusOk)
        return DriverFailed();
    if (got != 2)
        return Fail(QStringLiteral("Ответ оборван: получено байт: %1").arg(got));

    // Phase 2: the rest of the frame, as its length byte announces it. Lengths
    // 0 and 1 wrap to a count that never arrives, so they fail when the time
    // limit runs out.
    const std::uint32_t n = m_rx[1];
    // A length byte of 10 gives need = 8, read into m_rx[2..9].
    const std::uint32_t need = n - 2;
    const Wait rest = WaitQueued(need, headerTick, &queued);
    if (rest == Wait::DriverFailed)
        return DriverFailed();
    if (rest == Wait::TimedOut) {
        // A length under 3 is reported as wrong rather than as a cut-off answer.
        return Fail(n < 3 ? QStringLiteral("Неверная длина ответа: %1").arg(n)
                          : QStringLiteral("Ответ оборван: получено %1 из %2 байт").arg(queued + 2).arg(n));
    }
    // need is 0 only for length 2, which then fails the length check below.
    if (need > 0) {
        if (m_driver.Read(m_rx + 2, need, &got) != StatusOk)
            return DriverFailed();
        if (got != need)
            return Fail(QStringLiteral("Ответ оборван: получено %1 из %2 байт").arg(got + 2).arg(n));
    }
    // Set before the length and sum checks, so the copying overload also hands over a frame that
    // was rejected.
    m_received = n;
    if (n < 3)
        return Fail(QStringLiteral("Неверная длина ответа: %1").arg(n));
    if (m_rx[n - 1] != FrameSum(std::span<const std::uint8_t>(m_rx, n - 1)))
        return Fail(QStringLiteral("Неверная контрольная сумма ответа"));
    return true;
}

bool LinkChannel::ReceiveFrame(std::span<std::uint8_t, kBufferSize> destination)
{
    m_received = 0;
    const bool ok = ReceiveFrame();
    // Copies nothing when the receive failed before a whole frame was read.
    std::copy(m_rx, m_rx + m_received, destination.begin());
    return ok;
}

bool LinkChannel::PurgeInput()
{
    return m_open && m_driver.PurgeRx() == StatusOk;
}

bool LinkChannel::Close()
{
    if (!m_open)
        return false;
    // Cleared before the driver call, so a close that fails is not repeated by the destructor.
    m_open = false;
    const DriverStatus status = m_driver.Close();
    m_driverFailure = status == StatusOk ? DriverFailure{} : DriverFailure{DriverFailure::Call::Close, status};
    return status == StatusOk;
}

} // namespace vrd::link
