#pragma once

#include "rs485settings.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <span>

namespace vrd::link {
class LinkChannel;
}

namespace vrd::setup {

class Fields;

// Asks the gas analyser whether the unit is there, then 0xC2 and 0xC3 to the
// unit; the page is filled only when all three succeeded. Needs the link open.
bool ReadRs485Block(link::LinkChannel &channel, Fields &fields);

// Fills the RS-485 page from the two answer frames (whole, sum included).
// Checks both markers and lengths first and changes nothing when one is wrong.
bool DecodeRs485Block(std::span<const std::uint8_t> serialAnswer, std::span<const std::uint8_t> blockAnswer,
                      Fields &fields);

// The write request: 141, or 0 at the first field that fails (marked, its name in `failedField`).
std::size_t EncodeRs485Block(Fields &fields, std::span<std::uint8_t, kRs485Request> out,
                             QString *failedField = nullptr);

// Sends the request to the unit; true when acknowledged. Needs the link open,
// service mode on and the unit's presence confirmed.
bool WriteRs485Block(link::LinkChannel &channel, std::span<const std::uint8_t, kRs485Request> request);

} // namespace vrd::setup
