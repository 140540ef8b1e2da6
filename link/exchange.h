#pragma once

#include "frame.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>

namespace vrd::link {

class LinkChannel;

// Payload byte 0 of a request is the command code. Payload byte 0 of an answer
// (frame offset 4) is the marker of a read, the command code with its two
// halves exchanged (0xC2 -> 0x2C), or the acknowledgement of a write or
// control command: 1 accepted, anything else refused.
inline constexpr std::size_t kAnswerByte = kHeaderSize;
inline constexpr std::uint8_t kAccepted = 1;

constexpr std::uint8_t ReadMarker(std::uint8_t command)
{
    return static_cast<std::uint8_t>((command << 4) | (command >> 4));
}

// What the answer to one request must look like: one of up to three markers
// (or the acknowledgement), and at least `payloadBytes` payload bytes, the
// marker included, before the sum byte. A shorter answer would leave the
// caller reading what an earlier frame left in the buffer.
class Expect
{
public:
    // A read of `command` whose caller reads `payloadBytes` bytes from the
    // marker on.
    static constexpr Expect Read(std::uint8_t command, std::size_t payloadBytes)
    {
        return Expect({ReadMarker(command)}, payloadBytes);
    }
    // A write or control command: the acknowledgement byte must be 1.
    static constexpr Expect Acknowledge() { return Expect({kAccepted}, 1); }

    // The same, also taking `marker` (an answer the command may give instead).
    constexpr Expect Or(std::uint8_t marker) const
    {
        Expect e = *this;
        if (e.m_count < kMaxMarkers)
            e.m_markers[e.m_count++] = marker;
        return e;
    }

    // `frame` is a whole frame whose sum the channel has checked.
    bool Matches(std::span<const std::uint8_t> frame) const { return Mismatch(frame).isEmpty(); }
    // What is wrong with `frame`, for the user; empty when it matches.
    QString Mismatch(std::span<const std::uint8_t> frame) const;

    std::size_t PayloadBytes() const { return m_payloadBytes; }

private:
    static constexpr std::size_t kMaxMarkers = 3;
    constexpr Expect(std::initializer_list<std::uint8_t> markers, std::size_t payloadBytes)
        : m_payloadBytes(payloadBytes)
    {
        for (std::uint8_t m : markers)
            m_markers[m_count++] = m;
    }

    std::uint8_t m_markers[kMaxMarkers] = {};
    std::size_t m_count = 0;
    std::size_t m_payloadBytes = 0;
};

// One request to `address` and its answer, checked against `expect`. Bytes
// left in the receive queue are dropped first: a late answer to an earlier
// request would otherwise be taken for this one's, and every later exchange
// would be one behind. The answer stays in the channel's buffer (rx()); with
// `answer` it is also copied there, whatever its contents.
bool Exchange(LinkChannel &channel, std::uint8_t address, std::span<const std::uint8_t> request,
              const Expect &expect, std::span<std::uint8_t, kBufferSize> answer);
bool Exchange(LinkChannel &channel, std::uint8_t address, std::span<const std::uint8_t> request,
              const Expect &expect);

} // namespace vrd::link
