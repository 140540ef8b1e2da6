#pragma once

#include <QByteArray>

#include <cstdint>
#include <optional>

namespace vrd::sim {

// Cuts the byte stream from the client into request frames the way the
// terminal's receiver does: skip to a start byte, wait for the length, then
// for the whole frame. Bytes that cannot start a frame are dropped.
class FrameAssembler
{
public:
    // A frame and the moment its first byte was read.
    struct Frame {
        QByteArray bytes;
        std::int64_t startNs = 0;
    };

    // Bytes read at `nowNs` (any monotonic nanosecond count). A partial frame
    // left for longer than the gap limit is thrown away first, so a client
    // that gave up in the middle of a frame does not spoil the next one.
    void Feed(const QByteArray &bytes, std::int64_t nowNs);
    // The next complete frame, sum not checked; nothing when none is complete.
    std::optional<Frame> Next();
    // Bytes dropped while looking for a start byte, since the last call.
    int TakeDropped();

    static constexpr std::int64_t kGapLimitNs = 500'000'000;

private:
    QByteArray m_pending;
    std::int64_t m_startNs = 0;
    std::int64_t m_lastNs = 0;
    int m_dropped = 0;
};

} // namespace vrd::sim
