/*
 * Builds and checks the line's frames. BuildFrame lays out the four-byte header, copies the
 * payload and ends with the low eight bits of the sum of all earlier bytes, and FrameSumValid
 * recomputes that sum after matching the length byte to the frame's size.
 */
#include "frame.h"

#include <algorithm>

namespace vrd::link {

std::uint8_t FrameSum(std::span<const std::uint8_t> bytes)
{
    std::uint8_t sum = 0;
    for (std::uint8_t b : bytes)
        sum = static_cast<std::uint8_t>(sum + b);
    return sum;
}

std::size_t BuildFrame(std::uint8_t address, std::span<const std::uint8_t> payload,
                       std::span<std::uint8_t> out)
{
    const std::size_t n = payload.size() + kFrameOverhead;
    if (payload.size() > kMaxPayload || out.size() < n)
        return 0;
    out[0] = kStartByte;
    out[1] = static_cast<std::uint8_t>(n);
    out[2] = address;
    out[3] = kFrameType;
    std::copy(payload.begin(), payload.end(), out.begin() + kHeaderSize);
    // A 3-byte payload gives n = 8, so the sum of out[0..6] goes to out[7].
    out[n - 1] = FrameSum(out.first(n - 1));
    return n;
}

bool FrameSumValid(std::span<const std::uint8_t> frame)
{
    if (frame.size() < 2)
        return false;
    const std::size_t n = frame[1];
    if (n < 3 || n != frame.size())
        return false;
    return frame[n - 1] == FrameSum(frame.first(n - 1));
}

} // namespace vrd::link
