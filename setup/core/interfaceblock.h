#pragma once

#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace vrd::link {
class LinkChannel;
}

namespace vrd::setup {

class Fields;
class RuleTable;

// The interface unit's settings (address 1): its serial number, a block of
// 32 bytes (version, outputs, tamper, flags, Wiegand input and output), the
// event rules behind the block and in a second answer, and two texts of two
// lines of 16 characters in code page 1251.
enum InterfaceCommand : std::uint8_t {
    InterfaceReadSerialCommand = 0xC2,
    InterfaceReadBlockCommand = 0xC3,
    InterfaceReadRulesCommand = 0xC4,
    InterfaceReadTextsCommand = 0xC5,
    InterfaceWriteBlockCommand = 0xD3,
    InterfaceWriteRulesCommand = 0xD4,
    InterfaceWriteTextsCommand = 0xD5,
};

// The unit's 0xC4 marker when it has no rules beyond those of 0xC3 (it then
// sends nothing behind it; what it does send is read as rules all the same).
inline constexpr std::uint8_t kNoMoreRules = 0;

inline constexpr std::size_t kInterfaceBlockBytes = 32;
inline constexpr std::size_t kInterfaceSettingsRequest = kInterfaceBlockBytes + 1;
inline constexpr std::size_t kInterfaceTextsRequest = 65;
inline constexpr int kRulesPerFrame = 64;
inline constexpr std::size_t kRuleFrameRequest = 1 + 2 * kRulesPerFrame;

// The answer frames a read collected, whole (header, payload, sum).
struct InterfaceAnswers {
    std::span<const std::uint8_t> serial;   // 0xC2
    std::span<const std::uint8_t> block;    // 0xC3: the block, then the first rules
    std::span<const std::uint8_t> rules;    // 0xC4: further rules
    std::span<const std::uint8_t> texts;    // 0xC5
};

// The write requests, all encoded before the first is sent. A rule frame of
// length 0 is not sent.
struct InterfaceRequests {
    std::array<std::uint8_t, kInterfaceSettingsRequest> settings{};
    std::array<std::uint8_t, kInterfaceTextsRequest> texts{};
    std::array<std::array<std::uint8_t, kRuleFrameRequest>, 2> rules{};
    std::array<std::size_t, 2> ruleLengths{};
};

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

// The settings request 0xD3: 33, or 0 at the first field that fails (marked
// unless it held a negative number; its name in `failedField`).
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
