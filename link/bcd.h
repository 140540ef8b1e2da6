#pragma once

#include <cstdint>

namespace vrd::link {

// Two decimal digits in one byte, tens in the high nibble.
constexpr std::uint8_t EncodeBcd(unsigned value)
{
    return static_cast<std::uint8_t>(((value / 10) % 16) * 16 + value % 10);
}

// The terminal's firmware does not check its nibbles, so neither do we:
// 0x1A decodes to 20.
constexpr int DecodeBcd(std::uint8_t byte)
{
    return (byte >> 4) * 10 + (byte & 0x0F);
}

} // namespace vrd::link
