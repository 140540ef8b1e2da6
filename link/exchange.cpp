/*
 * Carries out one request and answer on a LinkChannel and judges the answer against an Expect. A
 * mismatch becomes the channel's last error, so callers find every failure in one place.
 */
#include "exchange.h"

#include "linkchannel.h"

#include <QStringList>

#include <algorithm>

namespace vrd::link {

namespace {

QString HexByte(std::uint8_t byte)
{
    // Two upper-case hex digits, e.g. 0x2c gives "2C".
    return QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
}

bool SendAndReceive(LinkChannel &channel, std::uint8_t address, std::span<const std::uint8_t> request,
                    std::uint8_t *copy)
{
    // copy selects the ReceiveFrame overload that also fills the caller's buffer; with null the
    // answer stays only in the channel.
    channel.PurgeInput();
    if (!channel.SendFrame(address, request))
        return false;
    if (copy)
        return channel.ReceiveFrame(std::span<std::uint8_t, kBufferSize>(copy, kBufferSize));
    return channel.ReceiveFrame();
}

// A whole answer with a good sum, but not the one asked for: the channel
// keeps why, as it does for its own failures.
bool Check(LinkChannel &channel, const Expect &expect)
{
    QString mismatch = expect.Mismatch(std::span<const std::uint8_t>(channel.rx(), channel.RxLength()));
    if (mismatch.isEmpty())
        return true;
    channel.SetLastError(std::move(mismatch));
    return false;
}

} // namespace

QString Expect::Mismatch(std::span<const std::uint8_t> frame) const
{
    // Header, the payload bytes the caller reads, the sum byte.
    const std::size_t wanted = std::max<std::size_t>(m_payloadBytes, 1);
    // Even with payloadBytes 0 the marker byte must be present, and this check also keeps
    // frame[kAnswerByte] in range; e.g. Read(c, 3) needs kHeaderSize + 4 bytes.
    if (frame.size() < kHeaderSize + wanted + 1) {
        const std::size_t payload = frame.size() > kFrameOverhead ? frame.size() - kFrameOverhead : 0;
        return QStringLiteral("Неполный ответ: %1 из %2 байт данных").arg(payload).arg(wanted);
    }
    const std::uint8_t *end = m_markers + m_count;
    if (std::find(m_markers, end, frame[kAnswerByte]) != end)
        return {};
    // The markers are listed in the order given: the one from Read or Acknowledge first, then
    // those added by Or.
    QStringList expected;
    for (const std::uint8_t *m = m_markers; m != end; ++m)
        expected << HexByte(*m);
    return QStringLiteral("Неверный ответ: %1 вместо %2")
        .arg(HexByte(frame[kAnswerByte]), expected.join(QStringLiteral(" или ")));
}

bool Exchange(LinkChannel &channel, std::uint8_t address, std::span<const std::uint8_t> request,
              const Expect &expect, std::span<std::uint8_t, kBufferSize> answer)
{
    // && stops at a send or receive failure, so the channel's own error is kept and Check runs
    // only on a received frame.
    return SendAndReceive(channel, address, request, answer.data()) && Check(channel, expect);
}

bool Exchange(LinkChannel &channel, std::uint8_t address, std::span<const std::uint8_t> request,
              const Expect &expect)
{
    return SendAndReceive(channel, address, request, nullptr) && Check(channel, expect);
}

} // namespace vrd::link
