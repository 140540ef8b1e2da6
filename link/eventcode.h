#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace vrd::link {

// What a log entry records: entry byte 6, after the six stamp bytes. The code
// fixes the length of the tail that follows it.
enum class EventCode : std::uint8_t {
    MemoryFormatted = 0,        // no tail
    AnalyserOn = 1,             // no tail
    Fault = 2,                  // unit, fault number
    SettingChanged = 3,         // setting number
    ResultBelowThreshold = 4,   // concentration, card code
    ResultAboveThreshold = 5,   // concentration, card code
    TestLeft = 6,               // card code
    UnitConnected = 7,          // unit, its serial number
    UnitEvent = 8,              // unit, event number (little-endian)
    CardCodeHalf = 9,           // which half, four bytes of the card code
    ExhaleInterrupted = 10,     // card code
    CalibrationCheck = 11,      // concentration, integral value, temperature code
};

inline constexpr std::uint8_t kMaxEventCode = static_cast<std::uint8_t>(EventCode::CalibrationCheck);

// Six stamp bytes and the code.
inline constexpr std::size_t kEntryHeadSize = 7;

// Length of a whole entry of event code `code`, stamp and code included, or
// 0 for a code the terminal does not log.
constexpr std::size_t EntryLength(std::uint8_t code)
{
    constexpr std::array<std::size_t, kMaxEventCode + 1> kLengths = {7, 7, 9, 8, 12, 12, 11, 12, 12, 12, 11, 12};
    return code <= kMaxEventCode ? kLengths[code] : 0;
}

} // namespace vrd::link
