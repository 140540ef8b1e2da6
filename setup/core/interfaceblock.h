#pragma once

#include "interfacesettings.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <span>

namespace vrd::link {
class LinkChannel;
}

namespace vrd::setup {

class Fields;
class RuleTable;

// 0xC2, 0xC3, 0xC4 and 0xC5, then the page and the rule table are filled.
// The first failed exchange, wrong marker or short answer ends the read and
// both stay as they were. The link must be open and the unit's presence
// confirmed; no service mode is needed.
bool ReadInterfaceBlock(link::LinkChannel &channel, Fields &fields, RuleTable &rules);

// Fills the interface unit page and replaces the rule table from the answers.
// Checks each frame's marker and length first and changes nothing when one is
// wrong or too short. Rules are whole byte pairs: an odd byte at the end of
// an answer is dropped. The pairs behind the 0xC4 marker follow those of
// 0xC3 whichever of its two markers came; beyond 128 rules none is kept.
bool DecodeInterfaceBlock(const InterfaceAnswers &answers, Fields &fields, RuleTable &rules);

// The settings request 0xD3: 33, or 0 at the first field that fails
// (marked, its name in `failedField`).
std::size_t EncodeInterfaceSettings(Fields &fields, std::span<std::uint8_t, kInterfaceSettingsRequest> out,
                                    QString *failedField = nullptr);
// The texts request 0xD5, each line blank padded to 16 bytes: 65.
std::size_t EncodeInterfaceTexts(const Fields &fields, std::span<std::uint8_t, kInterfaceTextsRequest> out);
// Rule frame `part` (1: rules 1..64, 2: rules 65..128) as request 0xD4:
// 1 + 2 x rules, or 0 when that part holds no rule.
std::size_t EncodeRuleFrame(const RuleTable &rules, int part, std::span<std::uint8_t, kRuleFrameRequest> out);
// All four; false, with nothing to send, when the settings fail.
bool EncodeInterfaceBlocks(Fields &fields, const RuleTable &rules, InterfaceRequests &requests,
                           QString *failedField = nullptr);

// Settings, texts, then the rule frames that hold rules, each acknowledged
// before the next; the first refusal ends it (what was sent before stays in
// the unit). Needs the link open, service mode on and the unit present.
bool WriteInterfaceBlock(link::LinkChannel &channel, const InterfaceRequests &requests);

} // namespace vrd::setup
