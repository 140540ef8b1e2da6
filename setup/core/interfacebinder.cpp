/*
 * Moves the interface unit's settings between an InterfaceSettings value, the page's controls
 * (through Fields) and the rule table. ShowInterfaceSettings writes every control and replaces the
 * rules. TakeInterfaceSettings reads the controls back, checks each number through FieldCheck and
 * stops at the first failure. TakeInterfaceTexts reads only the four text lines and checks
 * nothing. EachNumber is shared by both directions, so numbers are shown and checked in one order,
 * and a page that fails always names the earliest bad field in that order.
 */
#include "interfacebinder.h"

#include "controlname.h"
#include "fieldcheck.h"
#include "fields.h"
#include "interfacesettings.h"
#include "ruletable.h"

#include "link/devicetext.h"

#include <type_traits>

namespace vrd::setup {

namespace {

using S = InterfaceSettings;

// Pairs each boolean member with its check box. Show handles entry 0 on its own so that the tamper
// lists fall between it and the others, in byte 4's bit order. Take reads all five in table order.
constexpr SwitchControl<S> kSwitches[] = {
    {&S::copyFromMain, "ControlCopyFromMainCheckBox"}, {&S::saveCodeSingle, "WiegandSaveCodeSinglCheckBox"},
    {&S::outEvenBits, "WiegandOutEvenBitsCheckBox"},   {&S::inEvenBits, "WiegandInEvenBitsCheckBox"},
    {&S::saveCode, "WiegandSaveCodeCheckBox"},
};

// Text lines in the order of the answer and the request.
const char *const kTextNames[kInterfaceTexts] = {"ControlText1Part1Edit", "ControlText1Part2Edit",
                                                 "ControlText2Part1Edit", "ControlText2Part2Edit"};

// Patterns that NumberedControl fills with the loop index to name one control per output or tamper
// input.
constexpr const char *kDefaultLevel = "CopyOut%1ComboBox";
constexpr const char *kWorkMode = "ControlWorkModeOut%1ComboBox";
constexpr const char *kTamper = "ControlTamper%1ComboBox";

// Calls `visit(name, member)` for each numeric field in the order the page
// checks them, while it returns true.
template <typename Settings, typename Visit>
bool EachNumber(Settings &s, Visit visit)
{
    // `||` stops at the first false, so later fields are neither visited nor checked.
    if (!visit(QStringLiteral("ControlOutDurLabeledEdit"), s.outputDuration)
        || !visit(QStringLiteral("WiegandOutBitsLabeledEdit"), s.wiegandOutBits)
        || !visit(QStringLiteral("WiegandInBitsLabeledEdit"), s.wiegandInBits))
        return false;
    // Eight test card outputs, then eight test cards, which map to payload bytes 9..16 and 17..24.
    for (int i = 0; i < 8; ++i) {
        if (!visit(NumberedControl("ControlTestCardOut%1Edit", i), s.testCardOutputs[i]))
            return false;
    }
    for (int i = 0; i < 8; ++i) {
        if (!visit(NumberedControl("ControlTestCard%1Edit", i), s.testCards[i]))
            return false;
    }
    return visit(QStringLiteral("WiegandOutDurLabeledEdit"), s.wiegandOutDuration)
           && visit(QStringLiteral("WiegandOutPeriodLabeledEdit"), s.wiegandOutPeriod)
           && visit(QStringLiteral("WiegandOutTimeoutLabeledEdit"), s.wiegandOutTimeout)
           && visit(QStringLiteral("WiegandInTimeoutLabeledEdit"), s.wiegandInTimeout);
}

} // namespace

void ShowInterfaceSettings(const InterfaceSettings &s, Fields &fields, RuleTable &rules)
{
    fields.SetText(QStringLiteral("ControlSerialLabeledEdit"), link::SerialNumberText(s.serial[0], s.serial[1], s.serial[2]));
    fields.SetText(QStringLiteral("ControlFWLabeledEdit"), link::VersionText(s.version[0], s.version[1]));
    for (int output = 0; output < 4; ++output) {
        fields.SetItemIndex(NumberedControl(kDefaultLevel, output), s.outputLevels[output] ? 1 : 0);
        fields.SetItemIndex(NumberedControl(kWorkMode, output), s.outputModes[output] ? 1 : 0);
    }
    // Byte 4's controls in the order of its bits: the copy switch, the tamper lists, the other switches.
    fields.SetChecked(ControlName(kSwitches[0].name), s.copyFromMain);
    for (int tamper = 0; tamper < 3; ++tamper)
        fields.SetItemIndex(NumberedControl(kTamper, tamper), s.tampers[tamper] ? 1 : 0);
    // Starts at 1 because entry 0, the copy switch, was set before the tamper lists.
    for (std::size_t i = 1; i < std::size(kSwitches); ++i)
        fields.SetChecked(ControlName(kSwitches[i].name), s.*kSwitches[i].member);
    // The generic lambda takes both the one-byte and the two-byte members; it always returns true,
    // so every number is shown in decimal.
    EachNumber(s, [&](const QString &name, const auto &value) {
        fields.SetText(name, QString::number(value));
        return true;
    });
    for (int i = 0; i < kInterfaceTexts; ++i)
        fields.SetText(ControlName(kTextNames[i]), s.texts[i]);
    rules.Replace(s.rules);
}

bool TakeInterfaceSettings(Fields &fields, InterfaceSettings &s, QString *failedField)
{
    // `check` marks the failing field and stores its name in `failedField`. Members set before a
    // failure stay changed in `s`.
    FieldCheck check(fields, failedField);
    // The serial is read only and is never taken back; the version comes first and is checked as
    // two numbers.
    if (!check.Version(QStringLiteral("ControlFWLabeledEdit"), &s.version[0], &s.version[1]))
        return false;
    for (int output = 0; output < 4; ++output) {
        // Any index but 0 sets the bit, also none selected (-1).
        s.outputLevels[output] = fields.ItemIndex(NumberedControl(kDefaultLevel, output)) != 0;
        s.outputModes[output] = fields.ItemIndex(NumberedControl(kWorkMode, output)) != 0;
    }
    for (const auto &sw : kSwitches)
        s.*sw.member = fields.IsChecked(ControlName(sw.name));
    for (int tamper = 0; tamper < 3; ++tamper)
        s.tampers[tamper] = fields.ItemIndex(NumberedControl(kTamper, tamper)) != 0;

    // `sizeof value` gives the width the check allows: 1 for wiegandOutBits (a uint8_t), 2 for
    // outputDuration (a uint16_t). The cast then stores `read` back in that member's type.
    return EachNumber(s, [&](const QString &name, auto &value) {
        std::uint32_t read = 0;
        if (!check.Unsigned(name, static_cast<int>(sizeof value), &read))
            return false;
        value = static_cast<std::remove_reference_t<decltype(value)>>(read);
        return true;
    });
}

// Texts are not checked here. Their length is settled when they are encoded to 16 bytes.
void TakeInterfaceTexts(const Fields &fields, InterfaceSettings &s)
{
    for (int i = 0; i < kInterfaceTexts; ++i)
        s.texts[i] = fields.Text(ControlName(kTextNames[i]));
}

} // namespace vrd::setup
