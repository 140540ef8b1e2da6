#include "interfaceblock.h"

#include "fieldcheck.h"
#include "fields.h"
#include "ruletable.h"

#include "link/devicetext.h"
#include "link/exchange.h"
#include "link/frame.h"

#include <algorithm>
#include <vector>

namespace vrd::setup {

namespace {

using link::Expect;

// Payload bytes each answer must carry, marker included.
constexpr std::size_t kSerialAnswer = 5;
constexpr std::size_t kBlockAnswer = kInterfaceBlockBytes + 1;
constexpr std::size_t kRulesAnswer = 1;
constexpr std::size_t kTextsAnswer = 65;
constexpr int kTextWidth = 16;
constexpr int kTexts = 4;

constexpr Expect kSerial = Expect::Read(InterfaceReadSerialCommand, kSerialAnswer);
constexpr Expect kBlock = Expect::Read(InterfaceReadBlockCommand, kBlockAnswer);
constexpr Expect kRules = Expect::Read(InterfaceReadRulesCommand, kRulesAnswer).Or(kNoMoreRules);
constexpr Expect kTextLines = Expect::Read(InterfaceReadTextsCommand, kTextsAnswer);

QString Name(const char *name)
{
    return QString::fromLatin1(name);
}

// Block byte 4, bit 0 first; bits 1..3 are the tamper lists.
const char *const kFlags[8] = {
    "ControlCopyFromMainCheckBox", "ControlTamper1ComboBox",       "ControlTamper2ComboBox",
    "ControlTamper3ComboBox",      "WiegandSaveCodeSinglCheckBox", "WiegandOutEvenBitsCheckBox",
    "WiegandInEvenBitsCheckBox",   "WiegandSaveCodeCheckBox",
};
constexpr bool IsList(int bit)
{
    return bit >= 1 && bit <= 3;
}

// The numeric fields in the order they are read and checked, with their
// block byte and width.
struct Number {
    const char *name;
    std::size_t offset;
    int bytes;
};
constexpr Number kNumbers[] = {
    {"ControlOutDurLabeledEdit", 5, 2},
    {"WiegandOutBitsLabeledEdit", 7, 1},
    {"WiegandInBitsLabeledEdit", 8, 1},
    {"ControlTestCardOut1Edit", 9, 1},
    {"ControlTestCardOut2Edit", 10, 1},
    {"ControlTestCardOut3Edit", 11, 1},
    {"ControlTestCardOut4Edit", 12, 1},
    {"ControlTestCardOut5Edit", 13, 1},
    {"ControlTestCardOut6Edit", 14, 1},
    {"ControlTestCardOut7Edit", 15, 1},
    {"ControlTestCardOut8Edit", 16, 1},
    {"ControlTestCard1Edit", 17, 1},
    {"ControlTestCard2Edit", 18, 1},
    {"ControlTestCard3Edit", 19, 1},
    {"ControlTestCard4Edit", 20, 1},
    {"ControlTestCard5Edit", 21, 1},
    {"ControlTestCard6Edit", 22, 1},
    {"ControlTestCard7Edit", 23, 1},
    {"ControlTestCard8Edit", 24, 1},
    {"WiegandOutDurLabeledEdit", 25, 2},
    {"WiegandOutPeriodLabeledEdit", 27, 2},
    {"WiegandOutTimeoutLabeledEdit", 29, 2},
    {"WiegandInTimeoutLabeledEdit", 31, 2},
};

// Text lines in the order of the answer and the request.
const char *const kTextNames[kTexts] = {"ControlText1Part1Edit", "ControlText1Part2Edit", "ControlText2Part1Edit",
                                        "ControlText2Part2Edit"};

QString DefaultLevel(int output)
{
    return QStringLiteral("CopyOut%1ComboBox").arg(output + 1);
}
QString WorkMode(int output)
{
    return QStringLiteral("ControlWorkModeOut%1ComboBox").arg(output + 1);
}

// Payload byte n of an answer frame.
std::uint8_t At(std::span<const std::uint8_t> frame, std::size_t n)
{
    return frame[link::kHeaderSize + n];
}

// Whole byte pairs of `frame` from payload byte `first` up to the sum byte.
void AppendRules(std::span<const std::uint8_t> frame, std::size_t first, std::vector<Rule> &rules)
{
    const std::size_t begin = link::kHeaderSize + first;
    const std::size_t end = frame.size() - 1;
    for (std::size_t i = begin; i + 2 <= end; i += 2)
        rules.push_back(Rule{frame[i], frame[i + 1]});
}

// A display line as shown: up to its zero byte, converted from code page
// 1251, without the blanks and control codes (up to 32) at its end. The
// unit's DEL (127) is a character like any other here and stays.
QString TextLine(std::span<const std::uint8_t> line)
{
    const auto *bytes = reinterpret_cast<const char *>(line.data());
    QByteArrayView view(bytes, static_cast<qsizetype>(line.size()));
    const qsizetype zero = view.indexOf('\0');
    if (zero >= 0)
        view = view.first(zero);
    QString text = link::DecodeCp1251(view);
    qsizetype end = text.size();
    while (end > 0 && text[end - 1].unicode() <= 0x20)
        --end;
    text.truncate(end);
    return text;
}

std::span<const std::uint8_t> Received(const link::FrameBuffer &buffer)
{
    return std::span<const std::uint8_t>(buffer, buffer[1]);
}

} // namespace

bool ReadInterfaceBlock(link::LinkChannel &channel, Fields &fields, RuleTable &rules)
{
    link::FrameBuffer serial, block, more, texts;
    const auto read = [&](std::uint8_t command, const Expect &expect, link::FrameBuffer &answer) {
        const std::uint8_t request[] = {command};
        return link::Exchange(channel, link::InterfaceUnit, request, expect, answer);
    };
    if (!read(InterfaceReadSerialCommand, kSerial, serial) || !read(InterfaceReadBlockCommand, kBlock, block)
        || !read(InterfaceReadRulesCommand, kRules, more) || !read(InterfaceReadTextsCommand, kTextLines, texts))
        return false;
    return DecodeInterfaceBlock({Received(serial), Received(block), Received(more), Received(texts)}, fields, rules);
}

bool DecodeInterfaceBlock(const InterfaceAnswers &answers, Fields &fields, RuleTable &rules)
{
    if (!kSerial.Matches(answers.serial) || !kBlock.Matches(answers.block) || !kRules.Matches(answers.rules)
        || !kTextLines.Matches(answers.texts))
        return false;

    const auto serial = answers.serial;
    // Eight BCD digits of which the last six are shown.
    fields.SetText(QStringLiteral("ControlSerialLabeledEdit"),
                   link::SerialNumberText(At(serial, 2), At(serial, 3), At(serial, 4)));

    const auto block = answers.block;
    fields.SetText(QStringLiteral("ControlFWLabeledEdit"), link::VersionText(At(block, 1), At(block, 2)));
    for (int output = 0; output < 4; ++output) {
        fields.SetItemIndex(DefaultLevel(output), (At(block, 3) >> output) & 1);
        fields.SetItemIndex(WorkMode(output), (At(block, 3) >> (4 + output)) & 1);
    }
    for (int bit = 0; bit < 8; ++bit) {
        const bool set = (At(block, 4) >> bit) & 1;
        if (IsList(bit))
            fields.SetItemIndex(Name(kFlags[bit]), set ? 1 : 0);
        else
            fields.SetChecked(Name(kFlags[bit]), set);
    }
    for (const Number &number : kNumbers) {
        unsigned value = At(block, number.offset);
        if (number.bytes == 2)
            value |= static_cast<unsigned>(At(block, number.offset + 1)) << 8;
        fields.SetText(Name(number.name), QString::number(value));
    }

    for (int i = 0; i < kTexts; ++i) {
        // Each line ends at its own zero byte or width: none runs on into the next.
        fields.SetText(Name(kTextNames[i]),
                       TextLine(answers.texts.subspan(link::kHeaderSize + 1 + i * kTextWidth, kTextWidth)));
    }

    std::vector<Rule> table;
    AppendRules(block, kBlockAnswer, table);
    // Whatever follows either marker is rules; the unit's usual "no more" is
    // marker 0 with nothing behind it.
    AppendRules(answers.rules, kRulesAnswer, table);
    // Two rule frames carry no more, and seven bits cannot name a rule past 128.
    if (table.size() > static_cast<std::size_t>(RuleTable::kMaxRules))
        table.resize(RuleTable::kMaxRules);
    rules.Replace(table);
    return true;
}

std::size_t EncodeInterfaceSettings(Fields &fields, std::span<std::uint8_t, kInterfaceSettingsRequest> out,
                                    QString *failedField)
{
    FieldCheck check(fields, failedField);
    std::fill(out.begin(), out.end(), 0);
    out[0] = InterfaceWriteBlockCommand;
    if (!check.Version(QStringLiteral("ControlFWLabeledEdit"), &out[1], &out[2]))
        return 0;

    for (int output = 0; output < 4; ++output) {
        // Any index but 0 sets the bit, also none selected (-1).
        if (fields.ItemIndex(DefaultLevel(output)) != 0)
            out[3] |= static_cast<std::uint8_t>(1 << output);
        if (fields.ItemIndex(WorkMode(output)) != 0)
            out[3] |= static_cast<std::uint8_t>(1 << (4 + output));
    }
    for (int bit = 0; bit < 8; ++bit) {
        const bool set = IsList(bit) ? fields.ItemIndex(Name(kFlags[bit])) != 0 : fields.IsChecked(Name(kFlags[bit]));
        if (set)
            out[4] |= static_cast<std::uint8_t>(1 << bit);
    }

    for (const Number &number : kNumbers) {
        std::uint32_t value = 0;
        if (!check.Unsigned(Name(number.name), number.bytes, &value))
            return 0;
        out[number.offset] = static_cast<std::uint8_t>(value & 0xFF);
        if (number.bytes == 2)
            out[number.offset + 1] = static_cast<std::uint8_t>(value >> 8);
    }
    return kInterfaceSettingsRequest;
}

std::size_t EncodeInterfaceTexts(const Fields &fields, std::span<std::uint8_t, kInterfaceTextsRequest> out)
{
    out[0] = InterfaceWriteTextsCommand;
    for (int i = 0; i < kTexts; ++i) {
        const QByteArray line = link::WriteDeviceText(fields.Text(Name(kTextNames[i])), kTextWidth);
        std::copy(line.cbegin(), line.cbegin() + kTextWidth, out.begin() + 1 + i * kTextWidth);
    }
    return kInterfaceTextsRequest;
}

std::size_t EncodeRuleFrame(const RuleTable &rules, int part, std::span<std::uint8_t, kRuleFrameRequest> out)
{
    std::fill(out.begin(), out.end(), 0);
    out[0] = InterfaceWriteRulesCommand;
    const int first = part == 2 ? kRulesPerFrame : 0;
    const int count = std::clamp(rules.Count() - first, 0, kRulesPerFrame);
    if (part < 1 || part > 2 || count == 0)
        return 0;
    for (int i = 0; i < count; ++i) {
        const Rule rule = rules.At(first + i);
        out[1 + 2 * i] = rule.bt1;
        out[2 + 2 * i] = rule.bt2;
    }
    return 1 + 2 * static_cast<std::size_t>(count);
}

bool EncodeInterfaceBlocks(Fields &fields, const RuleTable &rules, InterfaceRequests &requests, QString *failedField)
{
    if (EncodeInterfaceSettings(fields, requests.settings, failedField) == 0)
        return false;
    EncodeInterfaceTexts(fields, requests.texts);
    for (int part = 0; part < 2; ++part)
        requests.ruleLengths[part] = EncodeRuleFrame(rules, part + 1, requests.rules[part]);
    return true;
}

bool WriteInterfaceBlock(link::LinkChannel &channel, const InterfaceRequests &requests)
{
    link::FrameBuffer answer;
    const auto write = [&](std::span<const std::uint8_t> request) {
        return link::Exchange(channel, link::InterfaceUnit, request, Expect::Acknowledge(), answer);
    };
    if (!write(requests.settings) || !write(requests.texts))
        return false;
    for (int part = 0; part < 2; ++part) {
        // The second frame exists only when the first is there and full.
        if (requests.ruleLengths[part] == 0)
            return true;
        if (!write(std::span<const std::uint8_t>(requests.rules[part].data(), requests.ruleLengths[part])))
            return false;
    }
    return true;
}

} // namespace vrd::setup
