/*
 * Moves the gas analyser page between its controls and GasAnalyserSettings.
 * ShowGasAnalyserSettings writes every member into the page and hands the threshold and units code
 * to Units before ShowUnits draws them. TakeOpenSettings goes the other way, checking each edit
 * through FieldCheck and stopping at the first that fails, while TakeCheckInterval and
 * TakeDisplayTexts copy without checks. CheckDisplayTexts is a separate pass that looks for
 * characters code page 1251 cannot carry. One switch table pairs each bool member with its check
 * box, so showing and taking walk the same list.
 */
#include "gasanalyserbinder.h"

#include "blocktext.h"
#include "controlname.h"
#include "fieldcheck.h"
#include "fields.h"
#include "gasanalysersettings.h"
#include "units.h"
#include "unitsbutton.h"

#include "link/devicetext.h"

namespace vrd::setup {

namespace {

// Each entry pairs a settings member with its check box name; ShowGasAnalyserSettings and
// TakeOpenSettings both walk this table, so a switch added here is shown and taken alike.
constexpr SwitchControl<GasAnalyserSettings> kSwitches[] = {
    {&GasAnalyserSettings::displayOn, "DevDispOnCheckBox"},
    {&GasAnalyserSettings::soundOn, "DevSoundOnCheckBox"},
    {&GasAnalyserSettings::externalSound, "DevExtSoundCheckBox"},
    {&GasAnalyserSettings::keyboardOn, "DevKeybOnCheckBox"},
    {&GasAnalyserSettings::waitModeOff, "DevWaitModeOffCheckBox"},
    {&GasAnalyserSettings::selfTestAfterZero, "DevSysTestAfter0CheckBox"},
    {&GasAnalyserSettings::warnVerification, "DevWarnVerifyCheckBox"},
    {&GasAnalyserSettings::testBreak, "DevTestBreakCheckBox"},
};

// The two edits of display line 0..3: "DevText1Part1Edit", "DevText1Part2Edit" for line 0.
QString LinePart(int line, int part)
{
    return QStringLiteral("DevText%1Part%2Edit").arg(line + 1).arg(part + 1);
}

} // namespace

void ShowGasAnalyserSettings(const GasAnalyserSettings &s, Fields &fields, Units &units)
{
    fields.SetText(QStringLiteral("DevFWLabeledEdit"), link::VersionText(s.version[0], s.version[1]));
    for (const auto &sw : kSwitches)
        fields.SetChecked(ControlName(sw.name), s.*sw.member);
    fields.SetText(QStringLiteral("DevBlowTimeoutLabeledEdit"), QString::number(s.blowTimeout));
    fields.SetText(QStringLiteral("DevPulseLabeledEdit"), QString::number(s.pulse));
    fields.SetText(QStringLiteral("DevLowResViewLabeledEdit"), QString::number(s.lowResultView));
    fields.SetText(QStringLiteral("DevHightResViewLabeledEdit"), QString::number(s.highResultView));
    fields.SetText(QStringLiteral("DevPressLevelLabeledEdit"), QString::number(s.pressure));
    fields.SetText(QStringLiteral("DevResTimeoutLabeledEdit"), TenthsText(s.blowTime));
    // The threshold is not written to a field here: Units takes the raw byte and the units code,
    // and ShowUnits then fills the threshold and units fields from that state, so both setters
    // must come before it.
    units.SetThresholdRaw(s.threshold);
    units.SetUnitsCode(s.unitsCode);
    ShowUnits(fields, units);

    fields.SetText(QStringLiteral("DevSerialLabeledEdit"), link::SerialNumberText(s.serial[0], s.serial[1], s.serial[2]));
    fields.SetText(QStringLiteral("DevDateLabeledEdit"), DateText(s.made[0], s.made[1], s.made[2]));
    fields.SetText(QStringLiteral("DevTimeLabeledEdit"),
                   ClockText(s.clock[0], s.clock[1], s.clock[2], s.clock[3], s.clock[4]));
    fields.SetText(QStringLiteral("VerifyDateLabeledEdit"), DateText(s.verified[0], s.verified[1], s.verified[2]));
    // Months 1..36 are items 0..35; anything else selects nothing.
    fields.SetItemIndex(QStringLiteral("VerifyWarnComboBox"), s.checkMonths - 1);

    // Each of the four lines is split over two edits, one per 16-character half, in the same order
    // TakeDisplayTexts reads them back.
    for (int line = 0; line < kDisplayLines; ++line) {
        for (int part = 0; part < 2; ++part)
            fields.SetText(LinePart(line, part), s.lines[line][part]);
    }
}

bool TakeOpenSettings(Fields &fields, Units &units, GasAnalyserSettings &s, QString *failedField)
{
    // FieldCheck marks a failing field and reports its name through failedField; where a step
    // fails, its result becomes this function's false.
    FieldCheck check(fields, failedField);
    if (!check.Version(QStringLiteral("DevFWLabeledEdit"), &s.version[0], &s.version[1]))
        return false;
    // The switches cannot fail and are taken straight after the version, so `s` is written as the
    // fields pass and a false return leaves it partly filled.
    for (const auto &sw : kSwitches)
        s.*sw.member = fields.IsChecked(ControlName(sw.name));

    std::uint32_t blow = 0, pulse = 0, low = 0, high = 0, pressure = 0;
    // The chain stops at the first failing edit, so later ones are not checked; the width argument
    // is 2 only for the pulse, the one member cast to 16 bits below.
    if (!check.Unsigned(QStringLiteral("DevBlowTimeoutLabeledEdit"), 1, &blow)
        || !check.Unsigned(QStringLiteral("DevPulseLabeledEdit"), 2, &pulse)
        || !check.Unsigned(QStringLiteral("DevLowResViewLabeledEdit"), 1, &low)
        || !check.Unsigned(QStringLiteral("DevHightResViewLabeledEdit"), 1, &high)
        || !check.Unsigned(QStringLiteral("DevPressLevelLabeledEdit"), 1, &pressure))
        return false;
    // These members are assigned only once all five edits have passed, so a failure in the chain
    // leaves them untouched.
    s.blowTimeout = static_cast<std::uint8_t>(blow);
    s.pulse = static_cast<std::uint16_t>(pulse);
    s.lowResultView = static_cast<std::uint8_t>(low);
    s.highResultView = static_cast<std::uint8_t>(high);
    s.pressure = static_cast<std::uint8_t>(pressure);

    const QString blowTime = QStringLiteral("DevResTimeoutLabeledEdit");
    float seconds = 0;
    if (!check.Float(blowTime, -1.0f, &seconds))
        return false;
    // The entered seconds become the stored blowTime byte through HalfSecondsOf; when it yields
    // nothing, the field is failed in the same way as a failed check.
    const auto halfSeconds = HalfSecondsOf(seconds);
    if (!halfSeconds)
        return check.Fail(blowTime, true);
    s.blowTime = *halfSeconds;

    const QString threshold = QStringLiteral("DevMinResValueLabeledEdit");
    float value = 0;
    // The lower bound comes from Units for the unit now chosen; SetThreshold may still refuse the
    // value, and on success the raw byte and units code are read back from Units rather than
    // computed here.
    if (!check.Float(threshold, units.MinThreshold(), &value))
        return false;
    if (!units.SetThreshold(value))
        return check.Fail(threshold, true);
    s.threshold = units.ThresholdRaw();
    s.unitsCode = units.UnitsCode();
    return true;
}

void TakeCheckInterval(const Fields &fields, GasAnalyserSettings &s)
{
    // The list index is one less than the month count: item 11 gives 12 months, and no selection
    // (-1) gives 0.
    s.checkMonths = static_cast<std::uint8_t>(fields.ItemIndex(QStringLiteral("VerifyWarnComboBox")) + 1);
}

void TakeDisplayTexts(const Fields &fields, GasAnalyserSettings &s)
{
    // Copied as typed; whether the terminal can show these characters is left to
    // CheckDisplayTexts.
    for (int line = 0; line < kDisplayLines; ++line) {
        for (int part = 0; part < 2; ++part)
            s.lines[line][part] = fields.Text(LinePart(line, part));
    }
}

bool CheckDisplayTexts(Fields &fields, QString *failedField, QString *characters)
{
    for (int line = 0; line < kDisplayLines; ++line) {
        for (int part = 0; part < 2; ++part) {
            const QString name = LinePart(line, part);
            const QString text = fields.Text(name);
            QString foreign;
            for (const QChar c : text) {
                // A character is foreign when it does not come back unchanged from encoding into
                // code page 1251 and decoding again; each such character is collected once,
                // however often it appears.
                if (link::DecodeCp1251(link::EncodeCp1251(QString(c))) != QString(c) && !foreign.contains(c))
                    foreign += c;
            }
            if (foreign.isEmpty())
                continue;
            // Only the first field with foreign characters, scanning line by line and first half
            // before second, is marked and reported; either out-pointer may be null.
            fields.Mark(name);
            if (failedField)
                *failedField = name;
            if (characters)
                *characters = foreign;
            return false;
        }
    }
    return true;
}

} // namespace vrd::setup
