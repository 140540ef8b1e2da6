/*
 * Moves the RS-485 unit's settings between an Rs485Settings value and the page's controls. Show
 * writes every control, turning stored values into their displayed form: the start input gets 1
 * added, durations go through TenthsText, and the speed becomes a list item or typed text. Take
 * reads the controls back in a fixed order and checks each number against a range or byte width
 * through FieldCheck. It returns false at the first failure, leaving earlier members already
 * written. Switches, lists and reader texts are taken without checks.
 */
#include "rs485binder.h"

#include "blocktext.h"
#include "controlname.h"
#include "fieldcheck.h"
#include "fields.h"
#include "rs485functions.h"
#include "rs485settings.h"

#include "link/devicetext.h"

namespace vrd::setup {

namespace {

using S = Rs485Settings;

using Switch = SwitchControl<S>;

// In the order of their bits: byte 3 from bit 3, then bytes 111 and 112.
constexpr Switch kSwitches[] = {
    {&S::coding, "RS485CodingCheckBox"},
    {&S::defaultKey, "RS485DefaultKeyCheckBox"},
    {&S::blockStartEnd, "RS485BlockStartEndCheckBox"},
    {&S::accessSound, "RS485SKUDSoundCheckBox"},
    {&S::accessText, "RS485SKUDTextCheckBox"},
};
// The per-event switches. Show and Take walk this table in the same order, so each name is always
// paired with one member.
constexpr Switch kFlags[] = {
    {&S::sendError, "RS485ErrorSendCheckBox"},
    {&S::sendLow, "RS485LowSendCheckBox"},
    {&S::sendHigh, "RS485HightSendCheckBox"},
    {&S::sendBlockCode, "RS485BlockCodeCheckBox"},
    {&S::sendNoBlow, "RS485NoBlowSendCheckBox"},
    {&S::sendAbortBlow, "RS485AbortBlowSendCheckBox"},
    {&S::clickEnabled, "RS485ClickEnabledCheckBox"},
    {&S::clickSecondReader, "RS485ClickSecondReaderCheckBox"},
    {&S::errorAddCode, "RS485ErrorAddCodeCheckBox"},
    {&S::lowAddResult, "RS485LowAddResultCheckBox"},
    {&S::highAddResult, "RS485HightAddResultCheckBox"},
    {&S::addPinCode, "RS485AddPinCodeCheckBox"},
};

// The output functions in block order.
const char *const kOutputs[16] = {
    "RS485VirtFuncOut1ComboBox",       "RS485VirtFuncOut2ComboBox",         "RS485VirtFuncOut3ComboBox",
    "RS485VirtFuncOut4ComboBox",       "RS485VirtFuncOut5ComboBox",         "RS485VirtFuncOut6ComboBox",
    "RS485VirtFuncOut7ComboBox",       "RS485VirtFuncOut8ComboBox",         "RS485VirtFuncOutText1ComboBox",
    "RS485VirtFuncOutText2ComboBox",   "RS485VirtFuncOutLed1RedComboBox",   "RS485VirtFuncOutLed1GreenComboBox",
    "RS485VirtFuncOutLed2RedComboBox", "RS485VirtFuncOutLed2GreenComboBox", "RS485VirtFuncOutBuzzer1ComboBox",
    "RS485VirtFuncOutBuzzer2ComboBox",
};

// The event codes, then the Wiegand key codes, in block order.
const char *const kEventCodes[8] = {
    "RS485ErrorCodeEdit",     "RS485LowCodeEdit",       "RS485HightCodeEdit",      "RS485BlockCodeEdit",
    "RS485NoBlowCodeEdit",    "RS485AbortBlowCodeEdit", "RS485ClickStartCodeEdit", "RS485ClickEndCodeEdit",
};
// Twenty one-byte Wiegand key codes, taken after the event codes.
const char *const kKeyCodes[20] = {
    "WiegandKey0Edit",  "WiegandKey1Edit",  "WiegandKey2Edit",  "WiegandKey3Edit",   "WiegandKey4Edit",
    "WiegandKey5Edit",  "WiegandKey6Edit",  "WiegandKey7Edit",  "WiegandKey8Edit",   "WiegandKey9Edit",
    "WiegandKeyStEdit", "WiegandKeyShEdit", "WiegandKeyF1Edit", "WiegandKeyF2Edit",  "WiegandKeyF3Edit",
    "WiegandKeyF4Edit", "WiegandKeyF12Edit", "WiegandKeyF23Edit", "WiegandKeyF34Edit", "WiegandKeyF41Edit",
};

// Already QStrings, used without ControlName.
const QString kReaderTexts[2] = {QStringLiteral("RS485VirtReaderOutText1Edit"),
                                 QStringLiteral("RS485VirtReaderOutText2Edit")};

// Filled by NumberedControl with the loop index, one control per input 0..7.
constexpr const char *kInputFunction = "RS485VirtFuncIn%1ComboBox";
constexpr const char *kInputValue = "RS485VirtValIn%1ComboBox";
constexpr const char *kInputTimer = "RS485VirtTimerIn%1Edit";

// One-byte codes, checked in order.
template <std::size_t N>
bool TakeCodes(FieldCheck &check, const char *const (&names)[N], std::array<std::uint8_t, N> &codes)
{
    // Stops at the first bad code; codes before it stay in `codes`.
    for (std::size_t i = 0; i < N; ++i) {
        std::uint32_t code = 0;
        // Width 1 limits a code to what one byte holds.
        if (!check.Unsigned(ControlName(names[i]), 1, &code))
            return false;
        codes[i] = static_cast<std::uint8_t>(code);
    }
    return true;
}

} // namespace

void ShowRs485Settings(const Rs485Settings &s, Fields &fields)
{
    fields.SetText(QStringLiteral("RS485SerialLabeledEdit"), link::SerialNumberText(s.serial[0], s.serial[1], s.serial[2]));
    fields.SetText(QStringLiteral("RS485FWLabeledEdit"), link::VersionText(s.version[0], s.version[1]));

    // Shown from 1: a stored 0 shows as "1", matching the 1..8 check in Take.
    fields.SetText(QStringLiteral("RS485BlockFuncEdit"), QString::number(s.startInput + 1));
    for (const Switch &sw : kSwitches)
        fields.SetChecked(ControlName(sw.name), s.*sw.member);
    fields.SetText(QStringLiteral("RS485ClickPeriodEdit"), TenthsText(s.clickPeriod));
    fields.SetText(QStringLiteral("RS485Addr1Edit"), QString::number(s.address1));
    fields.SetText(QStringLiteral("RS485Addr2Edit"), QString::number(s.address2));

    // The speed is matched as decimal text against the list items.
    const QString speedText = QString::number(s.speed);
    const QString speedName = QStringLiteral("RS485SpeedComboBox");
    const qsizetype item = SpeedList().indexOf(speedText);
    if (item >= 0)
        fields.SetItemIndex(speedName, static_cast<int>(item));
    else
        fields.SetText(speedName, speedText);

    // A function byte past its list leaves the list without a choice.
    for (int i = 0; i < 8; ++i)
        fields.SetItemIndex(NumberedControl(kInputFunction, i), s.inputFunctions[i]);
    for (int i = 0; i < 16; ++i)
        fields.SetItemIndex(ControlName(kOutputs[i]), s.outputFunctions[i]);
    for (int i = 0; i < 2; ++i)
        fields.SetText(kReaderTexts[i], s.readerTexts[i]);

    for (int i = 0; i < 8; ++i) {
        // A true value selects item 1, a false value item 0.
        fields.SetItemIndex(NumberedControl(kInputValue, i), s.inputValues[i] ? 1 : 0);
        fields.SetText(NumberedControl(kInputTimer, i), TenthsText(s.inputTimers[i]));
    }
    fields.SetText(QStringLiteral("RS485BlockTimeoutEdit"), TenthsText(s.blockTimeout));
    fields.SetText(QStringLiteral("RS485BaseCodeEdit"), QString::number(s.baseCode));
    fields.SetText(QStringLiteral("RS485BaseCardEdit"), QString::number(s.baseCard));
    for (const Switch &flag : kFlags)
        fields.SetChecked(ControlName(flag.name), s.*flag.member);
    for (std::size_t i = 0; i < std::size(kEventCodes); ++i)
        fields.SetText(ControlName(kEventCodes[i]), QString::number(s.eventCodes[i]));
    for (std::size_t i = 0; i < std::size(kKeyCodes); ++i)
        fields.SetText(ControlName(kKeyCodes[i]), QString::number(s.keyCodes[i]));
}

bool TakeRs485Settings(Fields &fields, Rs485Settings &s, QString *failedField)
{
    FieldCheck check(fields, failedField);
    if (!check.Version(QStringLiteral("RS485FWLabeledEdit"), &s.version[0], &s.version[1]))
        return false;

    // Inputs 1..8 travel as 0..7.
    std::uint32_t input = 0;
    // Range 1..8, then lowered by one, so "3" is stored as 2.
    if (!check.Int(QStringLiteral("RS485BlockFuncEdit"), 1, 8, &input))
        return false;
    s.startInput = static_cast<std::uint8_t>(input - 1);
    for (const Switch &sw : kSwitches)
        s.*sw.member = fields.IsChecked(ControlName(sw.name));

    std::uint32_t period = 0, address1 = 0, address2 = 0, speed = 0;
    if (!check.Tenths(QStringLiteral("RS485ClickPeriodEdit"), 0xFF, &period)
        || !check.Int(QStringLiteral("RS485Addr1Edit"), 0, 7, &address1)
        || !check.Int(QStringLiteral("RS485Addr2Edit"), 0, 7, &address2)
        || !check.Unsigned(QStringLiteral("RS485SpeedComboBox"), 4, &speed))
        return false;
    s.clickPeriod = static_cast<std::uint8_t>(period);
    s.address1 = static_cast<std::uint8_t>(address1);
    s.address2 = static_cast<std::uint8_t>(address2);
    s.speed = speed;

    // No choice travels as 255.
    for (int i = 0; i < 8; ++i)
        s.inputFunctions[i] = static_cast<std::uint8_t>(fields.ItemIndex(NumberedControl(kInputFunction, i)));
    for (int i = 0; i < 16; ++i)
        s.outputFunctions[i] = static_cast<std::uint8_t>(fields.ItemIndex(ControlName(kOutputs[i])));
    for (int i = 0; i < 2; ++i)
        s.readerTexts[i] = fields.Text(kReaderTexts[i]);

    for (int i = 0; i < 8; ++i)
        s.inputValues[i] = fields.ItemIndex(NumberedControl(kInputValue, i)) == 1;
    for (int i = 0; i < 8; ++i) {
        std::uint32_t pulse = 0;
        // Capped at 0x7F, below the 0xFF limit of the other tenths fields.
        if (!check.Tenths(NumberedControl(kInputTimer, i), 0x7F, &pulse))
            return false;
        s.inputTimers[i] = static_cast<std::uint8_t>(pulse);
    }

    std::uint32_t blocked = 0, baseCode = 0, baseCard = 0;
    // Limits are 0xFF tenths for the timeout, one byte for the base code and two bytes for the
    // base card.
    if (!check.Tenths(QStringLiteral("RS485BlockTimeoutEdit"), 0xFF, &blocked)
        || !check.Unsigned(QStringLiteral("RS485BaseCodeEdit"), 1, &baseCode)
        || !check.Unsigned(QStringLiteral("RS485BaseCardEdit"), 2, &baseCard))
        return false;
    s.blockTimeout = static_cast<std::uint8_t>(blocked);
    s.baseCode = static_cast<std::uint8_t>(baseCode);
    s.baseCard = static_cast<std::uint16_t>(baseCard);

    for (const Switch &flag : kFlags)
        s.*flag.member = fields.IsChecked(ControlName(flag.name));
    // Event codes come before key codes; `&&` skips the key codes when an event code fails.
    return TakeCodes(check, kEventCodes, s.eventCodes) && TakeCodes(check, kKeyCodes, s.keyCodes);
}

} // namespace vrd::setup
