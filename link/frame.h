#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace vrd::link {

// One frame on the line: AA, length of the whole frame, unit address, A1,
// payload, 8-bit sum of everything before the sum byte.
inline constexpr std::uint8_t kStartByte = 0xAA;
inline constexpr std::uint8_t kFrameType = 0xA1;
inline constexpr std::size_t kHeaderSize = 4;      // start, length, address, type
inline constexpr std::size_t kFrameOverhead = 5;   // header + sum byte
inline constexpr std::size_t kMaxFrame = 255;      // the length is one byte
inline constexpr std::size_t kMaxPayload = kMaxFrame - kFrameOverhead;
inline constexpr std::size_t kBufferSize = 256;

enum UnitAddress : std::uint8_t {
    GasAnalyser = 0,
    InterfaceUnit = 1,
    Rs485Unit = 2,
};

using FrameBuffer = std::uint8_t[kBufferSize];

// Low 8 bits of the plain sum, no seed, no complement.
std::uint8_t FrameSum(std::span<const std::uint8_t> bytes);

// Writes the frame for `payload` to `out` and returns its length N, or 0 when
// the payload does not fit in one frame.
std::size_t BuildFrame(std::uint8_t address, std::span<const std::uint8_t> payload,
                       std::span<std::uint8_t> out);

// True when `frame` is as long as its length byte says and its last byte is
// the sum of the others. The start byte, address and type are not checked:
// the terminal's receiver never did either.
bool FrameSumValid(std::span<const std::uint8_t> frame);

} // namespace vrd::link
