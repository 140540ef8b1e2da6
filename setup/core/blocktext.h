#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace vrd::setup {

// Texts of the settings blocks' shared fields. BCD nibbles become characters
// by adding them to '0', so a nibble above 9 shows as ':' .. '?' and never
// stops a read.

// "07.03.2014" from the BCD bytes day, month, year - 2000.
QString DateText(std::uint8_t day, std::uint8_t month, std::uint8_t year);
// "07.03.2014 09:05" from BCD day, month, year - 2000, hour, minute.
QString ClockText(std::uint8_t day, std::uint8_t month, std::uint8_t year, std::uint8_t hour,
                  std::uint8_t minute);
// Tenths of a second: 25 -> "2.5", 5 -> "0.5", 0 -> "0.0".
QString TenthsText(unsigned tenths);

// The two BCD bytes of a firmware version text as the units take it back:
// "" counts as "1.00", a "0" goes in front of "d.dd". A text of another
// shape has no bytes: its characters would be sent as whatever they add up to.
std::optional<std::array<std::uint8_t, 2>> VersionBytes(const QString &text);

} // namespace vrd::setup
