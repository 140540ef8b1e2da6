#pragma once

#include "gasanalysersettings.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <span>

namespace vrd::link {
class LinkChannel;
}

namespace vrd::setup {

class Fields;
class Units;

// 0xC3, 0xC2, 0xC6, 0xC1 and the four lines, then the page is filled. The
// first failed exchange, wrong marker or short answer ends the read and the
// page stays as it was. The link must be open; no service mode is needed.
bool ReadGasAnalyserBlock(link::LinkChannel &channel, Fields &fields, Units &units);

// Fills the gas analyser page from the answers. Checks each frame's marker
// and length first and changes nothing when one is wrong or too short.
bool DecodeGasAnalyserBlock(const GasAnalyserAnswers &answers, Fields &fields, Units &units);

// The open-settings request 0xD3: 13, or 0 at the first field that fails
// (marked, its name in `failedField`).
std::size_t EncodeOpenSettings(Fields &fields, Units &units, std::span<std::uint8_t, kOpenSettingsRequest> out,
                               QString *failedField = nullptr);
// The calibration-check interval request 0xD6: 2 (0 months with no choice).
std::size_t EncodeCheckInterval(const Fields &fields, std::span<std::uint8_t, kCheckIntervalRequest> out);
// The four display line requests 0xD4, blank padded: 136.
std::size_t EncodeDisplayTexts(const Fields &fields, GasAnalyserRequests &requests);
// All three in that order; false when the open settings fail.
bool EncodeGasAnalyserBlocks(Fields &fields, Units &units, GasAnalyserRequests &requests,
                             QString *failedField = nullptr);

// Open settings, interval, lines 0..3, each acknowledged before the next;
// the first refusal ends it (what was sent before stays on the terminal).
// Needs the link open and service mode on.
bool WriteGasAnalyserBlocks(link::LinkChannel &channel, const GasAnalyserRequests &requests);

} // namespace vrd::setup
