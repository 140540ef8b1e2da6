#include "rs485block.h"

#include "blocktext.h"
#include "commands.h"
#include "fieldcheck.h"
#include "fields.h"
#include "rs485functions.h"

#include "link/devicetext.h"
#include "link/exchange.h"
#include "link/frame.h"

namespace vrd::setup {

namespace {

using link::Expect;

constexpr std::size_t kSerialAnswer = 5;
constexpr std::size_t kBlockAnswer = kRs485BlockBytes + 1;
constexpr int kTextWidth = 32;
constexpr std::size_t kText1 = 35;
constexpr std::size_t kText2 = 67;
constexpr std::size_t kInputs = 99;
constexpr std::uint32_t kTimerMask = 0x7F;

QString Name(const char *name)
{
    return QString::fromLatin1(name);
}

// Byte 3 above its three input bits, from bit 3.
const char *const kModeFlags[5] = {"RS485CodingCheckBox", "RS485DefaultKeyCheckBox", "RS485BlockStartEndCheckBox",
                                   "RS485SKUDSoundCheckBox", "RS485SKUDTextCheckBox"};
// Byte 111, bit 0 first.
const char *const kSendFlags[8] = {"RS485ErrorSendCheckBox",   "RS485LowSendCheckBox",
                                   "RS485HightSendCheckBox",   "RS485BlockCodeCheckBox",
                                   "RS485NoBlowSendCheckBox",  "RS485AbortBlowSendCheckBox",
                                   "RS485ClickEnabledCheckBox", "RS485ClickSecondReaderCheckBox"};
// Byte 112: bits 0..2 and 7; bits 3..6 are always 0.
struct Bit {
    int bit;
    const char *name;
};
constexpr Bit kAddFlags[4] = {{0, "RS485ErrorAddCodeCheckBox"}, {1, "RS485LowAddResultCheckBox"},
                              {2, "RS485HightAddResultCheckBox"}, {7, "RS485AddPinCodeCheckBox"}};

// Output-function bytes 19..34 in block order.
const char *const kOutputs[16] = {
    "RS485VirtFuncOut1ComboBox",       "RS485VirtFuncOut2ComboBox",         "RS485VirtFuncOut3ComboBox",
    "RS485VirtFuncOut4ComboBox",       "RS485VirtFuncOut5ComboBox",         "RS485VirtFuncOut6ComboBox",
    "RS485VirtFuncOut7ComboBox",       "RS485VirtFuncOut8ComboBox",         "RS485VirtFuncOutText1ComboBox",
    "RS485VirtFuncOutText2ComboBox",   "RS485VirtFuncOutLed1RedComboBox",   "RS485VirtFuncOutLed1GreenComboBox",
    "RS485VirtFuncOutLed2RedComboBox", "RS485VirtFuncOutLed2GreenComboBox", "RS485VirtFuncOutBuzzer1ComboBox",
    "RS485VirtFuncOutBuzzer2ComboBox",
};

// One-byte codes 113..140 in block order.
const char *const kCodes[28] = {
    "RS485ErrorCodeEdit", "RS485LowCodeEdit",        "RS485HightCodeEdit",    "RS485BlockCodeEdit",
    "RS485NoBlowCodeEdit", "RS485AbortBlowCodeEdit", "RS485ClickStartCodeEdit", "RS485ClickEndCodeEdit",
    "WiegandKey0Edit",    "WiegandKey1Edit",         "WiegandKey2Edit",       "WiegandKey3Edit",
    "WiegandKey4Edit",    "WiegandKey5Edit",         "WiegandKey6Edit",       "WiegandKey7Edit",
    "WiegandKey8Edit",    "WiegandKey9Edit",         "WiegandKeyStEdit",      "WiegandKeyShEdit",
    "WiegandKeyF1Edit",   "WiegandKeyF2Edit",        "WiegandKeyF3Edit",      "WiegandKeyF4Edit",
    "WiegandKeyF12Edit",  "WiegandKeyF23Edit",       "WiegandKeyF34Edit",     "WiegandKeyF41Edit",
};
constexpr std::size_t kFirstCode = 113;

QString InputFunction(int i)
{
    return QStringLiteral("RS485VirtFuncIn%1ComboBox").arg(i + 1);
}
QString InputValue(int i)
{
    return QStringLiteral("RS485VirtValIn%1ComboBox").arg(i + 1);
}
QString InputTimer(int i)
{
    return QStringLiteral("RS485VirtTimerIn%1Edit").arg(i + 1);
}

std::span<const std::uint8_t> Received(const link::FrameBuffer &buffer)
{
    return std::span<const std::uint8_t>(buffer, buffer[1]);
}

} // namespace

bool ReadRs485Block(link::LinkChannel &channel, Fields &fields)
{
    if (!QueryUnitPresent(channel, link::Rs485Unit))
        return false;
    link::FrameBuffer serial, block;
    const std::uint8_t serialRequest[] = {Rs485ReadSerialCommand};
    const std::uint8_t blockRequest[] = {Rs485ReadBlockCommand};
    if (!link::Exchange(channel, link::Rs485Unit, serialRequest, Expect::Read(Rs485ReadSerialCommand, kSerialAnswer),
                        serial)
        || !link::Exchange(channel, link::Rs485Unit, blockRequest, Expect::Read(Rs485ReadBlockCommand, kBlockAnswer),
                           block))
        return false;
    return DecodeRs485Block(Received(serial), Received(block), fields);
}

bool DecodeRs485Block(std::span<const std::uint8_t> serialAnswer, std::span<const std::uint8_t> blockAnswer,
                      Fields &fields)
{
    if (!Expect::Read(Rs485ReadSerialCommand, kSerialAnswer).Matches(serialAnswer)
        || !Expect::Read(Rs485ReadBlockCommand, kBlockAnswer).Matches(blockAnswer))
        return false;
    // b[n] is block byte n (payload byte n of the answer).
    const std::uint8_t *b = blockAnswer.data() + link::kHeaderSize;
    const std::uint8_t *s = serialAnswer.data() + link::kHeaderSize;

    fields.SetText(QStringLiteral("RS485SerialLabeledEdit"), link::SerialNumberText(s[2], s[3], s[4]));
    fields.SetText(QStringLiteral("RS485FWLabeledEdit"), link::VersionText(b[1], b[2]));

    fields.SetText(QStringLiteral("RS485BlockFuncEdit"), QString::number((b[3] & 7) + 1));
    for (int i = 0; i < 5; ++i)
        fields.SetChecked(Name(kModeFlags[i]), (b[3] >> (3 + i)) & 1);
    fields.SetText(QStringLiteral("RS485ClickPeriodEdit"), TenthsText(b[4]));
    fields.SetText(QStringLiteral("RS485Addr1Edit"), QString::number(b[5]));
    fields.SetText(QStringLiteral("RS485Addr2Edit"), QString::number(b[6]));

    const std::uint32_t speed = b[7] | b[8] << 8 | b[9] << 16 | static_cast<std::uint32_t>(b[10]) << 24;
    const QString speedText = QString::number(speed);
    const QString speedName = QStringLiteral("RS485SpeedComboBox");
    const qsizetype item = SpeedList().indexOf(speedText);
    if (item >= 0)
        fields.SetItemIndex(speedName, static_cast<int>(item));
    else
        fields.SetText(speedName, speedText);

    // A function byte past its list leaves the list without a choice.
    for (int i = 0; i < 8; ++i)
        fields.SetItemIndex(InputFunction(i), b[11 + i]);
    for (int i = 0; i < 16; ++i)
        fields.SetItemIndex(Name(kOutputs[i]), b[19 + i]);

    const auto text = [&](std::size_t offset) {
        return link::ReadDeviceText(QByteArrayView(reinterpret_cast<const char *>(b + offset), kTextWidth),
                                    kTextWidth);
    };
    fields.SetText(QStringLiteral("RS485VirtReaderOutText1Edit"), text(kText1));
    fields.SetText(QStringLiteral("RS485VirtReaderOutText2Edit"), text(kText2));

    for (int i = 0; i < 8; ++i) {
        fields.SetItemIndex(InputValue(i), b[kInputs + i] >> 7);
        fields.SetText(InputTimer(i), TenthsText(b[kInputs + i] & kTimerMask));
    }
    fields.SetText(QStringLiteral("RS485BlockTimeoutEdit"), TenthsText(b[107]));
    fields.SetText(QStringLiteral("RS485BaseCodeEdit"), QString::number(b[108]));
    fields.SetText(QStringLiteral("RS485BaseCardEdit"), QString::number(b[109] | b[110] << 8));
    for (int bit = 0; bit < 8; ++bit)
        fields.SetChecked(Name(kSendFlags[bit]), (b[111] >> bit) & 1);
    for (const Bit &flag : kAddFlags)
        fields.SetChecked(Name(flag.name), (b[112] >> flag.bit) & 1);
    for (std::size_t i = 0; i < std::size(kCodes); ++i)
        fields.SetText(Name(kCodes[i]), QString::number(b[kFirstCode + i]));
    return true;
}

std::size_t EncodeRs485Block(Fields &fields, std::span<std::uint8_t, kRs485Request> out, QString *failedField)
{
    FieldCheck check(fields, failedField);
    std::fill(out.begin(), out.end(), 0);
    out[0] = Rs485WriteBlockCommand;
    if (!check.Version(QStringLiteral("RS485FWLabeledEdit"), &out[1], &out[2]))
        return 0;

    // Inputs 1..8 travel as 0..7.
    std::uint32_t input = 0;
    if (!check.Int(QStringLiteral("RS485BlockFuncEdit"), 1, 8, &input))
        return 0;
    out[3] = static_cast<std::uint8_t>(input - 1);
    for (int i = 0; i < 5; ++i) {
        if (fields.IsChecked(Name(kModeFlags[i])))
            out[3] |= static_cast<std::uint8_t>(1 << (3 + i));
    }

    std::uint32_t period = 0, address1 = 0, address2 = 0, speed = 0;
    if (!check.Tenths(QStringLiteral("RS485ClickPeriodEdit"), 0xFF, &period)
        || !check.Int(QStringLiteral("RS485Addr1Edit"), 0, 7, &address1)
        || !check.Int(QStringLiteral("RS485Addr2Edit"), 0, 7, &address2)
        || !check.Unsigned(QStringLiteral("RS485SpeedComboBox"), 4, &speed))
        return 0;
    out[4] = static_cast<std::uint8_t>(period);
    out[5] = static_cast<std::uint8_t>(address1);
    out[6] = static_cast<std::uint8_t>(address2);
    for (int i = 0; i < 4; ++i)
        out[7 + i] = static_cast<std::uint8_t>(speed >> (8 * i));

    // No choice travels as 255.
    for (int i = 0; i < 8; ++i)
        out[11 + i] = static_cast<std::uint8_t>(fields.ItemIndex(InputFunction(i)));
    for (int i = 0; i < 16; ++i)
        out[19 + i] = static_cast<std::uint8_t>(fields.ItemIndex(Name(kOutputs[i])));

    const QByteArray text1 = link::WriteDeviceText(fields.Text(QStringLiteral("RS485VirtReaderOutText1Edit")), kTextWidth);
    const QByteArray text2 = link::WriteDeviceText(fields.Text(QStringLiteral("RS485VirtReaderOutText2Edit")), kTextWidth);
    std::copy(text1.cbegin(), text1.cend(), out.begin() + kText1);
    std::copy(text2.cbegin(), text2.cend(), out.begin() + kText2);

    for (int i = 0; i < 8; ++i) {
        if (fields.ItemIndex(InputValue(i)) == 1)
            out[kInputs + i] = 0x80;
    }
    for (int i = 0; i < 8; ++i) {
        std::uint32_t pulse = 0;
        if (!check.Tenths(InputTimer(i), kTimerMask, &pulse))
            return 0;
        out[kInputs + i] |= static_cast<std::uint8_t>(pulse);
    }

    std::uint32_t blocked = 0, baseCode = 0, baseCard = 0;
    if (!check.Tenths(QStringLiteral("RS485BlockTimeoutEdit"), 0xFF, &blocked)
        || !check.Unsigned(QStringLiteral("RS485BaseCodeEdit"), 1, &baseCode)
        || !check.Unsigned(QStringLiteral("RS485BaseCardEdit"), 2, &baseCard))
        return 0;
    out[107] = static_cast<std::uint8_t>(blocked);
    out[108] = static_cast<std::uint8_t>(baseCode);
    out[109] = static_cast<std::uint8_t>(baseCard & 0xFF);
    out[110] = static_cast<std::uint8_t>(baseCard >> 8);

    for (int bit = 0; bit < 8; ++bit) {
        if (fields.IsChecked(Name(kSendFlags[bit])))
            out[111] |= static_cast<std::uint8_t>(1 << bit);
    }
    for (const Bit &flag : kAddFlags) {
        if (fields.IsChecked(Name(flag.name)))
            out[112] |= static_cast<std::uint8_t>(1 << flag.bit);
    }

    for (std::size_t i = 0; i < std::size(kCodes); ++i) {
        std::uint32_t code = 0;
        if (!check.Unsigned(Name(kCodes[i]), 1, &code))
            return 0;
        out[kFirstCode + i] = static_cast<std::uint8_t>(code);
    }
    return kRs485Request;
}

bool WriteRs485Block(link::LinkChannel &channel, std::span<const std::uint8_t, kRs485Request> request)
{
    link::FrameBuffer answer;
    return link::Exchange(channel, link::Rs485Unit, request, Expect::Acknowledge(), answer);
}

} // namespace vrd::setup
