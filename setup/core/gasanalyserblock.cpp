#include "gasanalyserblock.h"

#include "blocktext.h"
#include "fieldcheck.h"
#include "fields.h"
#include "units.h"
#include "unitsbutton.h"

#include "link/devicetext.h"
#include "link/exchange.h"
#include "link/frame.h"

namespace vrd::setup {

namespace {

using link::Expect;

// Payload bytes each answer must carry, marker included.
constexpr std::size_t kOpenSettingsAnswer = 13;
constexpr std::size_t kSerialAnswer = 8;
constexpr std::size_t kVerificationAnswer = 5;
constexpr std::size_t kClockAnswer = 6;
constexpr std::size_t kLineAnswer = 33;
constexpr int kLineWidth = 32;
constexpr int kPartWidth = 16;

// The eight switches of open-settings byte 3, bit 0 first.
const char *const kFlags[8] = {
    "DevDispOnCheckBox",      "DevSoundOnCheckBox",       "DevExtSoundCheckBox",   "DevKeybOnCheckBox",
    "DevWaitModeOffCheckBox", "DevSysTestAfter0CheckBox", "DevWarnVerifyCheckBox", "DevTestBreakCheckBox",
};

QString Name(const char *name)
{
    return QString::fromLatin1(name);
}

// The two edits of display line 0..3: "DevText1Part1Edit", "DevText1Part2Edit" for line 0.
QString LinePart(int line, int part)
{
    return QStringLiteral("DevText%1Part%2Edit").arg(line + 1).arg(part);
}

// Payload byte n of an answer frame.
std::uint8_t At(std::span<const std::uint8_t> frame, std::size_t n)
{
    return frame[link::kHeaderSize + n];
}

std::span<const std::uint8_t> Received(const link::FrameBuffer &buffer)
{
    return std::span<const std::uint8_t>(buffer, buffer[1]);
}

} // namespace

bool ReadGasAnalyserBlock(link::LinkChannel &channel, Fields &fields, Units &units)
{
    link::FrameBuffer openSettings, serial, verification, clock, lines[kDisplayLines];
    const auto read = [&](std::uint8_t command, std::size_t bytes, link::FrameBuffer &answer) {
        const std::uint8_t request[] = {command};
        return link::Exchange(channel, link::GasAnalyser, request, Expect::Read(command, bytes), answer);
    };
    if (!read(ReadOpenSettingsCommand, kOpenSettingsAnswer, openSettings)
        || !read(ReadSerialCommand, kSerialAnswer, serial)
        || !read(ReadVerificationCommand, kVerificationAnswer, verification)
        || !read(ReadClockCommand, kClockAnswer, clock))
        return false;
    for (int line = 0; line < kDisplayLines; ++line) {
        const std::uint8_t request[] = {ReadDisplayLineCommand, static_cast<std::uint8_t>(line)};
        if (!link::Exchange(channel, link::GasAnalyser, request, Expect::Read(ReadDisplayLineCommand, kLineAnswer),
                            lines[line]))
            return false;
    }
    GasAnalyserAnswers answers{Received(openSettings), Received(serial), Received(verification), Received(clock),
                               {Received(lines[0]), Received(lines[1]), Received(lines[2]), Received(lines[3])}};
    return DecodeGasAnalyserBlock(answers, fields, units);
}

bool DecodeGasAnalyserBlock(const GasAnalyserAnswers &answers, Fields &fields, Units &units)
{
    if (!Expect::Read(ReadOpenSettingsCommand, kOpenSettingsAnswer).Matches(answers.openSettings)
        || !Expect::Read(ReadSerialCommand, kSerialAnswer).Matches(answers.serial)
        || !Expect::Read(ReadVerificationCommand, kVerificationAnswer).Matches(answers.verification)
        || !Expect::Read(ReadClockCommand, kClockAnswer).Matches(answers.clock))
        return false;
    for (const auto &line : answers.lines) {
        if (!Expect::Read(ReadDisplayLineCommand, kLineAnswer).Matches(line))
            return false;
    }

    const auto settings = answers.openSettings;
    fields.SetText(QStringLiteral("DevFWLabeledEdit"), link::VersionText(At(settings, 1), At(settings, 2)));
    for (int bit = 0; bit < 8; ++bit)
        fields.SetChecked(Name(kFlags[bit]), (At(settings, 3) >> bit) & 1);
    fields.SetText(QStringLiteral("DevBlowTimeoutLabeledEdit"), QString::number(At(settings, 4)));
    fields.SetText(QStringLiteral("DevPulseLabeledEdit"), QString::number(At(settings, 5) | At(settings, 6) << 8));
    fields.SetText(QStringLiteral("DevLowResViewLabeledEdit"), QString::number(At(settings, 8)));
    fields.SetText(QStringLiteral("DevHightResViewLabeledEdit"), QString::number(At(settings, 9)));
    fields.SetText(QStringLiteral("DevPressLevelLabeledEdit"), QString::number(At(settings, 10)));
    fields.SetText(QStringLiteral("DevResTimeoutLabeledEdit"), TenthsText(At(settings, 11)));
    units.SetThresholdRaw(At(settings, 7));
    units.SetUnitsCode(At(settings, 12));
    ShowUnits(fields, units);

    const auto serial = answers.serial;
    fields.SetText(QStringLiteral("DevSerialLabeledEdit"),
                   link::SerialNumberText(At(serial, 2), At(serial, 3), At(serial, 4)));
    fields.SetText(QStringLiteral("DevDateLabeledEdit"), DateText(At(serial, 5), At(serial, 6), At(serial, 7)));

    const auto clock = answers.clock;
    fields.SetText(QStringLiteral("DevTimeLabeledEdit"),
                   ClockText(At(clock, 1), At(clock, 2), At(clock, 3), At(clock, 4), At(clock, 5)));

    const auto verification = answers.verification;
    fields.SetText(QStringLiteral("VerifyDateLabeledEdit"),
                   DateText(At(verification, 1), At(verification, 2), At(verification, 3)));
    // Months 1..36 are items 0..35; anything else selects nothing.
    fields.SetItemIndex(QStringLiteral("VerifyWarnComboBox"), At(verification, 4) - 1);

    for (int line = 0; line < kDisplayLines; ++line) {
        const auto *text = reinterpret_cast<const char *>(answers.lines[line].data() + link::kHeaderSize + 1);
        // Each half ends at its own zero byte or width: the first never runs on into the second.
        fields.SetText(LinePart(line, 1), link::ReadDeviceText(QByteArrayView(text, kPartWidth), kPartWidth));
        fields.SetText(LinePart(line, 2),
                       link::ReadDeviceText(QByteArrayView(text + kPartWidth, kPartWidth), kPartWidth));
    }
    return true;
}

std::size_t EncodeOpenSettings(Fields &fields, Units &units, std::span<std::uint8_t, kOpenSettingsRequest> out,
                               QString *failedField)
{
    FieldCheck check(fields, failedField);
    out[0] = WriteOpenSettingsCommand;
    if (!check.Version(QStringLiteral("DevFWLabeledEdit"), &out[1], &out[2]))
        return 0;

    std::uint8_t flags = 0;
    for (int bit = 0; bit < 8; ++bit) {
        if (fields.IsChecked(Name(kFlags[bit])))
            flags |= static_cast<std::uint8_t>(1 << bit);
    }
    out[3] = flags;

    std::uint32_t blow = 0, pulse = 0, low = 0, high = 0, pressure = 0;
    if (!check.Unsigned(QStringLiteral("DevBlowTimeoutLabeledEdit"), 1, &blow)
        || !check.Unsigned(QStringLiteral("DevPulseLabeledEdit"), 2, &pulse)
        || !check.Unsigned(QStringLiteral("DevLowResViewLabeledEdit"), 1, &low)
        || !check.Unsigned(QStringLiteral("DevHightResViewLabeledEdit"), 1, &high)
        || !check.Unsigned(QStringLiteral("DevPressLevelLabeledEdit"), 1, &pressure))
        return 0;
    out[4] = static_cast<std::uint8_t>(blow);
    out[5] = static_cast<std::uint8_t>(pulse & 0xFF);
    out[6] = static_cast<std::uint8_t>(pulse >> 8);
    out[8] = static_cast<std::uint8_t>(low);
    out[9] = static_cast<std::uint8_t>(high);
    out[10] = static_cast<std::uint8_t>(pressure);

    // The blow time goes to the nearest half second, a quarter rounding up:
    // 1.2 s -> 10, 1.25 s -> 15, 1.75 s -> 20.
    const QString blowTime = QStringLiteral("DevResTimeoutLabeledEdit");
    float seconds = 0;
    if (!check.Float(blowTime, -1.0f, &seconds))
        return 0;
    const long double tenths = (static_cast<long double>(seconds) + 0.25L) * 10;
    std::uint32_t halfSeconds = tenths < 1000 ? static_cast<std::uint32_t>(tenths) : 1000;
    halfSeconds -= halfSeconds % 5;
    if (halfSeconds > 255) {
        check.Fail(blowTime, true);
        return 0;
    }
    out[11] = static_cast<std::uint8_t>(halfSeconds);

    const QString threshold = QStringLiteral("DevMinResValueLabeledEdit");
    float value = 0;
    if (!check.Float(threshold, units.MinThreshold(), &value))
        return 0;
    if (!units.SetThreshold(value)) {
        check.Fail(threshold, true);
        return 0;
    }
    out[7] = units.ThresholdRaw();
    out[12] = units.UnitsCode();
    return kOpenSettingsRequest;
}

std::size_t EncodeCheckInterval(const Fields &fields, std::span<std::uint8_t, kCheckIntervalRequest> out)
{
    out[0] = WriteCheckIntervalCommand;
    out[1] = static_cast<std::uint8_t>(fields.ItemIndex(QStringLiteral("VerifyWarnComboBox")) + 1);
    return kCheckIntervalRequest;
}

std::size_t EncodeDisplayTexts(const Fields &fields, GasAnalyserRequests &requests)
{
    for (int line = 0; line < kDisplayLines; ++line) {
        auto &request = requests.lines[line];
        request[0] = WriteDisplayLineCommand;
        request[1] = static_cast<std::uint8_t>(line);
        const QByteArray text = link::WriteDeviceText(fields.Text(LinePart(line, 1)), kPartWidth)
                                + link::WriteDeviceText(fields.Text(LinePart(line, 2)), kPartWidth);
        std::copy(text.cbegin(), text.cbegin() + kLineWidth, request.begin() + 2);
    }
    return kDisplayLines * kDisplayLineRequest;
}

bool EncodeGasAnalyserBlocks(Fields &fields, Units &units, GasAnalyserRequests &requests, QString *failedField)
{
    if (EncodeOpenSettings(fields, units, requests.openSettings, failedField) == 0)
        return false;
    EncodeCheckInterval(fields, requests.checkInterval);
    EncodeDisplayTexts(fields, requests);
    return true;
}

bool WriteGasAnalyserBlocks(link::LinkChannel &channel, const GasAnalyserRequests &requests)
{
    link::FrameBuffer answer;
    const auto write = [&](std::span<const std::uint8_t> request) {
        return link::Exchange(channel, link::GasAnalyser, request, Expect::Acknowledge(), answer);
    };
    if (!write(requests.openSettings) || !write(requests.checkInterval))
        return false;
    for (const auto &line : requests.lines) {
        if (!write(line))
            return false;
    }
    return true;
}

} // namespace vrd::setup
