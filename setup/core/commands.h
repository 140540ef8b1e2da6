#pragma once

#include <QDateTime>

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace vrd::link {
class LinkChannel;
}

namespace vrd::setup {

// Control commands of the gas analyser (address 0); each is answered with
// the acknowledgement byte.
enum ControlCommand : std::uint8_t {
    QueryUnitPresentCommand = 0xC5,
    SetServiceModeCommand = 0xD0,
    SetClockCommand = 0xD1,
    ShowDisplayTextsCommand = 0xD5,
};

// A received answer frame accepts its request only with byte 4 equal to 1;
// 0, 2 and every other value refuse it.
bool Acknowledged(std::span<const std::uint8_t> answerFrame);

// How a control command went: accepted, refused by a whole answer, or lost
// on the link (no answer, cut short, wrong sum; the channel keeps why).
enum class ControlAnswer { Accepted, Refused, Lost };

ControlAnswer AskUnitPresent(link::LinkChannel &channel, std::uint8_t unit);
ControlAnswer AskServiceMode(link::LinkChannel &channel, bool on);

// The gas analyser confirms that unit 1 (interface unit) or 2 (RS-485 unit)
// is connected.
bool QueryUnitPresent(link::LinkChannel &channel, std::uint8_t unit);
// Service mode on before every write, the clock and the display test; off after.
bool SetServiceMode(link::LinkChannel &channel, bool on);

// D1, day, month, year - 2000, hour, minute, each as BCD; the seconds are not
// sent. Nothing for a year outside 2000..2099, which the byte cannot carry.
std::optional<std::array<std::uint8_t, 6>> ClockRequest(const QDateTime &when);
bool SetClock(link::LinkChannel &channel, const QDateTime &when);

// The terminal shows its display texts until service mode is left.
bool ShowDisplayTexts(link::LinkChannel &channel);

} // namespace vrd::setup
