#pragma once

#include "rule.h"

#include "link/exchange.h"

#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vrd::setup {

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
inline constexpr int kInterfaceTexts = 4;

// The answers a read expects: marker and payload bytes, marker included.
inline constexpr link::Expect kInterfaceSerialAnswer = link::Expect::Read(InterfaceReadSerialCommand, 5);
inline constexpr link::Expect kInterfaceBlockAnswer =
    link::Expect::Read(InterfaceReadBlockCommand, kInterfaceBlockBytes + 1);
inline constexpr link::Expect kInterfaceRulesAnswer = link::Expect::Read(InterfaceReadRulesCommand, 1).Or(kNoMoreRules);
inline constexpr link::Expect kInterfaceTextsAnswer = link::Expect::Read(InterfaceReadTextsCommand, 65);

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

// The interface unit's settings as values.
struct InterfaceSettings {
    std::array<std::uint8_t, 3> serial{};    // BCD, the last six of eight digits; read only
    std::array<std::uint8_t, 2> version{};   // BCD, major and minor

    // Byte 3: outputs 1..4, their level at rest (bits 0..3) and work mode (bits 4..7).
    std::array<bool, 4> outputLevels{};
    std::array<bool, 4> outputModes{};
    // Byte 4, bit 0 first.
    bool copyFromMain = false;
    std::array<bool, 3> tampers{};
    bool saveCodeSingle = false;
    bool outEvenBits = false;
    bool inEvenBits = false;
    bool saveCode = false;

    std::uint16_t outputDuration = 0;
    std::uint8_t wiegandOutBits = 0;
    std::uint8_t wiegandInBits = 0;
    // Bytes 9..16 and 17..24.
    std::array<std::uint8_t, 8> testCardOutputs{};
    std::array<std::uint8_t, 8> testCards{};
    std::uint16_t wiegandOutDuration = 0;
    std::uint16_t wiegandOutPeriod = 0;
    std::uint16_t wiegandOutTimeout = 0;
    std::uint16_t wiegandInTimeout = 0;

    // Text 1 line 1, text 1 line 2, text 2 line 1, text 2 line 2.
    std::array<QString, kInterfaceTexts> texts;

    // Rule 1 first; at most 128.
    std::vector<Rule> rules;

    friend bool operator==(const InterfaceSettings &, const InterfaceSettings &) = default;
};

// The settings from the answers; nothing when a frame's marker or length is
// wrong. Rules are whole byte pairs: an odd byte at the end of an answer is
// dropped. The pairs behind the 0xC4 marker follow those of 0xC3 whichever
// of its two markers came; beyond 128 rules none is kept. A text line ends
// at its zero byte and loses the blanks and control codes at its end.
std::optional<InterfaceSettings> DecodeInterfaceSettings(const InterfaceAnswers &answers);

// The settings request 0xD3.
void EncodeInterfaceSettingsRequest(const InterfaceSettings &settings,
                                    std::span<std::uint8_t, kInterfaceSettingsRequest> out);
// The texts request 0xD5, each line blank padded to 16 bytes.
void EncodeInterfaceTextsRequest(const InterfaceSettings &settings,
                                 std::span<std::uint8_t, kInterfaceTextsRequest> out);
// Rule frame `part` (1: rules 1..64, 2: rules 65..128) as request 0xD4:
// 1 + 2 x rules, or 0 when that part holds no rule.
std::size_t EncodeRuleFrameRequest(std::span<const Rule> rules, int part,
                                   std::span<std::uint8_t, kRuleFrameRequest> out);

} // namespace vrd::setup
