/*
 * Converts between the interface unit's raw answer frames and InterfaceSettings, and from settings
 * to write requests. Decoding first checks all four frames with their Expect values, then reads
 * payload bytes at fixed offsets; byte 3 and byte 4 are unpacked bit by bit. Rules are gathered
 * from the tail of the block frame and from the 0xC4 frame, then capped at 128. Encoding puts the
 * command at out[0], so out[n] matches answer payload byte n, the marker being payload byte 0; the
 * same offsets and bits are used both ways.
 */
#include "interfacesettings.h"

#include "ruletable.h"

#include "link/devicetext.h"
#include "link/frame.h"

#include <algorithm>

namespace vrd::setup {

namespace {

// Bytes per display line, both in the 0xC5 answer and in the 0xD5 request.
constexpr int kTextWidth = 16;

using S = InterfaceSettings;

// Byte 4 but for the tamper bits 1..3.
constexpr struct {
    // The bit of byte 4 that holds `member`.
    int bit;
    bool S::*member;
} kSwitches[] = {{0, &S::copyFromMain}, {4, &S::saveCodeSingle}, {5, &S::outEvenBits}, {6, &S::inEvenBits},
                 {7, &S::saveCode}};

// Payload byte n of an answer frame.
std::uint8_t At(std::span<const std::uint8_t> frame, std::size_t n)
{
    // Payload byte 0 is the marker, so settings bytes start at n = 1.
    return frame[link::kHeaderSize + n];
}

std::uint16_t Word(std::span<const std::uint8_t> frame, std::size_t n)
{
    // Little-endian, e.g. bytes 0x10 then 0x27 give 0x2710 = 10000.
    return static_cast<std::uint16_t>(At(frame, n) | At(frame, n + 1) << 8);
}

void PutWord(std::span<std::uint8_t> out, std::size_t n, std::uint16_t value)
{
    // Low byte first, the reverse of Word.
    out[n] = static_cast<std::uint8_t>(value & 0xFF);
    out[n + 1] = static_cast<std::uint8_t>(value >> 8);
}

// Whole byte pairs of `frame` from payload byte `first` up to the sum byte.
void AppendRules(std::span<const std::uint8_t> frame, std::size_t first, std::vector<Rule> &rules)
{
    // Payload byte `first` is the first byte after the part that Expect checked.
    const std::size_t begin = link::kHeaderSize + first;
    // The last byte is the sum and is never read as a rule.
    const std::size_t end = frame.size() - 1;
    // A pair needs both bytes before `end`. With 5 bytes left, pairs start at offsets 0 and 2, and
    // byte 4 is dropped.
    for (std::size_t i = begin; i + 2 <= end; i += 2)
        rules.push_back(Rule{frame[i], frame[i + 1]});
}

// A display line as shown, by the rule of every unit's texts.
QString TextLine(std::span<const std::uint8_t> line)
{
    return link::ReadDeviceText(
        QByteArrayView(reinterpret_cast<const char *>(line.data()), static_cast<qsizetype>(line.size())), kTextWidth);
}

} // namespace

std::optional<InterfaceSettings> DecodeInterfaceSettings(const InterfaceAnswers &answers)
{
    // Every frame is checked before any byte is read, so a short frame is never indexed.
    if (!kInterfaceSerialAnswer.Matches(answers.serial) || !kInterfaceBlockAnswer.Matches(answers.block)
        || !kInterfaceRulesAnswer.Matches(answers.rules) || !kInterfaceTextsAnswer.Matches(answers.texts))
        return std::nullopt;

    InterfaceSettings s;
    // Eight BCD digits of which the last six are shown.
    s.serial = {At(answers.serial, 2), At(answers.serial, 3), At(answers.serial, 4)};

    const auto block = answers.block;
    s.version = {At(block, 1), At(block, 2)};
    for (int output = 0; output < 4; ++output) {
        // Bit `output` of byte 3 is the level; bit 4 + output is the mode.
        s.outputLevels[output] = (At(block, 3) >> output) & 1;
        s.outputModes[output] = (At(block, 3) >> (4 + output)) & 1;
    }
    for (const auto &sw : kSwitches)
        s.*sw.member = (At(block, 4) >> sw.bit) & 1;
    for (int tamper = 0; tamper < 3; ++tamper)
        s.tampers[tamper] = (At(block, 4) >> (1 + tamper)) & 1;
    s.outputDuration = Word(block, 5);
    s.wiegandOutBits = At(block, 7);
    s.wiegandInBits = At(block, 8);
    for (int i = 0; i < 8; ++i) {
        s.testCardOutputs[i] = At(block, 9 + i);
        s.testCards[i] = At(block, 17 + i);
    }
    s.wiegandOutDuration = Word(block, 25);
    s.wiegandOutPeriod = Word(block, 27);
    s.wiegandOutTimeout = Word(block, 29);
    s.wiegandInTimeout = Word(block, 31);

    for (int i = 0; i < kInterfaceTexts; ++i) {
        // Each line ends at its own zero byte or width: none runs on into the next.
        s.texts[i] = TextLine(answers.texts.subspan(link::kHeaderSize + 1 + i * kTextWidth, kTextWidth));
    }

    // PayloadBytes() is 33 here, so the rules begin right after the 32 settings bytes.
    AppendRules(block, kInterfaceBlockAnswer.PayloadBytes(), s.rules);
    // Whatever follows either marker is rules; the unit's usual "no more" is
    // marker 0 with nothing behind it.
    AppendRules(answers.rules, kInterfaceRulesAnswer.PayloadBytes(), s.rules);
    // Two rule frames carry no more, and seven bits cannot name a rule past 128.
    if (s.rules.size() > static_cast<std::size_t>(RuleTable::kMaxRules))
        s.rules.resize(RuleTable::kMaxRules);
    return s;
}

void EncodeInterfaceSettingsRequest(const InterfaceSettings &s, std::span<std::uint8_t, kInterfaceSettingsRequest> out)
{
    // Zeroed first because bytes 3 and 4 are built up by OR.
    std::fill(out.begin(), out.end(), 0);
    out[0] = InterfaceWriteBlockCommand;
    out[1] = s.version[0];
    out[2] = s.version[1];
    for (int output = 0; output < 4; ++output) {
        if (s.outputLevels[output])
            out[3] |= static_cast<std::uint8_t>(1 << output);
        if (s.outputModes[output])
            out[3] |= static_cast<std::uint8_t>(1 << (4 + output));
    }
    for (const auto &sw : kSwitches) {
        if (s.*sw.member)
            out[4] |= static_cast<std::uint8_t>(1 << sw.bit);
    }
    for (int tamper = 0; tamper < 3; ++tamper) {
        if (s.tampers[tamper])
            out[4] |= static_cast<std::uint8_t>(1 << (1 + tamper));
    }
    PutWord(out, 5, s.outputDuration);
    out[7] = s.wiegandOutBits;
    out[8] = s.wiegandInBits;
    std::copy(s.testCardOutputs.cbegin(), s.testCardOutputs.cend(), out.begin() + 9);
    std::copy(s.testCards.cbegin(), s.testCards.cend(), out.begin() + 17);
    PutWord(out, 25, s.wiegandOutDuration);
    PutWord(out, 27, s.wiegandOutPeriod);
    PutWord(out, 29, s.wiegandOutTimeout);
    PutWord(out, 31, s.wiegandInTimeout);
}

void EncodeInterfaceTextsRequest(const InterfaceSettings &s, std::span<std::uint8_t, kInterfaceTextsRequest> out)
{
    out[0] = InterfaceWriteTextsCommand;
    for (int i = 0; i < kInterfaceTexts; ++i) {
        const QByteArray line = link::WriteDeviceText(s.texts[i], kTextWidth);
        // Takes exactly the first 16 bytes of the line WriteDeviceText returns for that width.
        std::copy(line.cbegin(), line.cbegin() + kTextWidth, out.begin() + 1 + i * kTextWidth);
    }
}

std::size_t EncodeRuleFrameRequest(std::span<const Rule> rules, int part, std::span<std::uint8_t, kRuleFrameRequest> out)
{
    std::fill(out.begin(), out.end(), 0);
    out[0] = InterfaceWriteRulesCommand;
    // Part 2 starts at index 64, i.e. rule 65; any other part starts at 0 until the range check
    // below.
    const int first = part == 2 ? kRulesPerFrame : 0;
    // With 100 rules, part 1 gets 64 and part 2 gets clamp(36, 0, 64) = 36; with 50 rules, part 2
    // gets clamp(-14) = 0.
    const int count = std::clamp(static_cast<int>(rules.size()) - first, 0, kRulesPerFrame);
    // Even when returning 0, `out` has already been zeroed and holds the command.
    if (part < 1 || part > 2 || count == 0)
        return 0;
    for (int i = 0; i < count; ++i) {
        const Rule rule = rules[static_cast<std::size_t>(first + i)];
        out[1 + 2 * i] = rule.bt1;
        out[2 + 2 * i] = rule.bt2;
    }
    // Marker plus two bytes per rule: 36 rules give 73, a full part 129.
    return 1 + 2 * static_cast<std::size_t>(count);
}

} // namespace vrd::setup
