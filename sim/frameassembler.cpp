/*
 * Buffers bytes from the client and cuts them into length-prefixed frames. Feed appends bytes and
 * records times. Next scans for a start byte and the length byte after it. Every byte skipped
 * along the way is added to a count that TakeDropped hands out and resets.
 */
#include "frameassembler.h"

#include "link/frame.h"

namespace vrd::sim {

void FrameAssembler::Feed(const QByteArray &bytes, std::int64_t nowNs)
{
    if (bytes.isEmpty())
        return;
    // A pause longer than kGapLimitNs since the last read discards the unfinished frame. For
    // example, bytes at 0 ns followed by more at 600000000 ns lose the first ones.
    if (!m_pending.isEmpty() && nowNs - m_lastNs > kGapLimitNs) {
        m_dropped += static_cast<int>(m_pending.size());
        m_pending.clear();
    }
    // The start time is set only when the buffer was empty, so a frame spread over several reads
    // keeps the time of its first byte.
    if (m_pending.isEmpty())
        m_startNs = nowNs;
    m_pending.append(bytes);
    m_lastNs = nowNs;
}

std::optional<FrameAssembler::Frame> FrameAssembler::Next()
{
    for (;;) {
        const qsizetype start = m_pending.indexOf(static_cast<char>(link::kStartByte));
        if (start < 0) {
            m_dropped += static_cast<int>(m_pending.size());
            m_pending.clear();
            return std::nullopt;
        }
        m_dropped += static_cast<int>(start);
        m_pending.remove(0, start);
        if (m_pending.size() < 2)
            return std::nullopt;
        // The second byte is read as unsigned and gives the frame's length counted from the start
        // byte, so a frame is at most 255 bytes.
        const qsizetype length = static_cast<std::uint8_t>(m_pending[1]);
        if (length < static_cast<qsizetype>(link::kFrameOverhead + 1)) {
            // No request is that short: this start byte was not one.
            m_dropped += 1;
            // Only the false start byte is dropped and the search goes on, since a real start byte
            // may follow right after it.
            m_pending.remove(0, 1);
            continue;
        }
        if (m_pending.size() < length)
            return std::nullopt;
        Frame frame{m_pending.left(length), m_startNs};
        m_pending.remove(0, length);
        // What is left came in with the last read at the earliest.
        m_startNs = m_lastNs;
        return frame;
    }
}

int FrameAssembler::TakeDropped()
{
    const int dropped = m_dropped;
    m_dropped = 0;
    return dropped;
}

} // namespace vrd::sim
