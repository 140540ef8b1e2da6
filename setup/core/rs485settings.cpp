/*
 * Converts between the RS-485 unit's 140-byte settings block and Rs485Settings. Block byte n is
 * payload byte n of the 0xC3 answer and byte n of the 0xD3 request, whose byte 0 holds the
 * command, so both directions use the same offsets. The member-pointer tables let decoding and
 * encoding walk the same bit positions of bytes 3, 111 and 112, so a flag moved in a table moves
 * in both directions.
 */
#include "rs485settings.h"

#include "link/devicetext.h"
#include "link/exchange.h"
#include "link/frame.h"

#include <algorithm>

namespace vrd::setup {

namespace {

using link::Expect;
using S = Rs485Settings;

constexpr int kTextWidth = 32;
// Start bytes of the two 32-byte reader texts, which fill 35..66 and 67..98.
constexpr std::size_t kTexts[2] = {35, 67};
// Bytes 99..106, one per input.
constexpr std::size_t kInputs = 99;
constexpr std::uint8_t kTimerMask = 0x7F;
// Event codes fill 113..120, and key codes run from 121 to the request's end at 140.
constexpr std::size_t kEventCodes = 113;
constexpr std::size_t kKeyCodes = 121;

// Byte 3 above its three input bits, from bit 3.
constexpr bool S::*kModes[5] = {&S::coding, &S::defaultKey, &S::blockStartEnd, &S::accessSound, &S::accessText};
// Byte 111, bit 0 first.
constexpr bool S::*kSends[8] = {&S::sendError,  &S::sendLow,       &S::sendHigh,     &S::sendBlockCode,
                                &S::sendNoBlow, &S::sendAbortBlow, &S::clickEnabled, &S::clickSecondReader};
// Byte 112.
constexpr struct {
    int bit;
    bool S::*member;
} kAdds[4] = {{0, &S::errorAddCode}, {1, &S::lowAddResult}, {2, &S::highAddResult}, {7, &S::addPinCode}};

} // namespace

std::optional<Rs485Settings> DecodeRs485Settings(std::span<const std::uint8_t> serialAnswer,
                                                 std::span<const std::uint8_t> blockAnswer)
{
    // Both answers are checked first, so the fixed offsets below stay inside frames of the checked
    // lengths, and a bad frame gives nothing.
    if (!Expect::Read(Rs485ReadSerialCommand, kRs485SerialAnswer).Matches(serialAnswer)
        || !Expect::Read(Rs485ReadBlockCommand, kRs485BlockAnswer).Matches(blockAnswer))
        return std::nullopt;
    // b[n] is block byte n (payload byte n of the answer).
    const std::uint8_t *b = blockAnswer.data() + link::kHeaderSize;
    const std::uint8_t *serial = serialAnswer.data() + link::kHeaderSize;

    Rs485Settings s;
    s.serial = {serial[2], serial[3], serial[4]};
    s.version = {b[1], b[2]};
    s.startInput = b[3] & 7;
    for (int i = 0; i < 5; ++i)
        s.*kModes[i] = (b[3] >> (3 + i)) & 1;
    s.clickPeriod = b[4];
    s.address1 = b[5];
    s.address2 = b[6];
    // Little-endian. Byte 10 is widened before the 24-bit shift because a promoted int would
    // overflow at 0x80 and above. 9600 arrives as 80 25 00 00.
    s.speed = b[7] | b[8] << 8 | b[9] << 16 | static_cast<std::uint32_t>(b[10]) << 24;
    std::copy(b + 11, b + 19, s.inputFunctions.begin());
    std::copy(b + 19, b + 35, s.outputFunctions.begin());
    for (int i = 0; i < 2; ++i) {
        s.readerTexts[i] = link::ReadDeviceText(
            QByteArrayView(reinterpret_cast<const char *>(b + kTexts[i]), kTextWidth), kTextWidth);
    }
    for (int i = 0; i < 8; ++i) {
        // For example, 0x85 gives the value set and timer 5.
        s.inputValues[i] = (b[kInputs + i] >> 7) != 0;
        s.inputTimers[i] = b[kInputs + i] & kTimerMask;
    }
    s.blockTimeout = b[107];
    s.baseCode = b[108];
    s.baseCard = static_cast<std::uint16_t>(b[109] | b[110] << 8);
    for (int bit = 0; bit < 8; ++bit)
        s.*kSends[bit] = (b[111] >> bit) & 1;
    for (const auto &add : kAdds)
        s.*add.member = (b[112] >> add.bit) & 1;
    std::copy(b + kEventCodes, b + kKeyCodes, s.eventCodes.begin());
    std::copy(b + kKeyCodes, b + kRs485Request, s.keyCodes.begin());
    return s;
}

void EncodeRs485Settings(const Rs485Settings &s, std::span<std::uint8_t, kRs485Request> out)
{
    // Cleared first so the OR loops below start from zero and bits 3..6 of byte 112 go out as 0.
    std::fill(out.begin(), out.end(), 0);
    out[0] = Rs485WriteBlockCommand;
    out[1] = s.version[0];
    out[2] = s.version[1];
    // Masked so that a start input above 7 cannot set the mode bits.
    out[3] = s.startInput & 7;
    for (int i = 0; i < 5; ++i) {
        if (s.*kModes[i])
            out[3] |= static_cast<std::uint8_t>(1 << (3 + i));
    }
    out[4] = s.clickPeriod;
    out[5] = s.address1;
    out[6] = s.address2;
    for (int i = 0; i < 4; ++i)
        out[7 + i] = static_cast<std::uint8_t>(s.speed >> (8 * i));
    std::copy(s.inputFunctions.cbegin(), s.inputFunctions.cend(), out.begin() + 11);
    std::copy(s.outputFunctions.cbegin(), s.outputFunctions.cend(), out.begin() + 19);
    for (int i = 0; i < 2; ++i) {
        const QByteArray text = link::WriteDeviceText(s.readerTexts[i], kTextWidth);
        std::copy(text.cbegin(), text.cend(), out.begin() + kTexts[i]);
    }
    for (int i = 0; i < 8; ++i)
        out[kInputs + i] = static_cast<std::uint8_t>((s.inputValues[i] ? 0x80 : 0) | (s.inputTimers[i] & kTimerMask));
    out[107] = s.blockTimeout;
    out[108] = s.baseCode;
    out[109] = static_cast<std::uint8_t>(s.baseCard & 0xFF);
    out[110] = static_cast<std::uint8_t>(s.baseCard >> 8);
    for (int bit = 0; bit < 8; ++bit) {
        if (s.*kSends[bit])
            out[111] |= static_cast<std::uint8_t>(1 << bit);
    }
    for (const auto &add : kAdds) {
        if (s.*add.member)
            out[112] |= static_cast<std::uint8_t>(1 << add.bit);
    }
    std::copy(s.eventCodes.cbegin(), s.eventCodes.cend(), out.begin() + kEventCodes);
    std::copy(s.keyCodes.cbegin(), s.keyCodes.cend(), out.begin() + kKeyCodes);
}

} // namespace vrd::setup
