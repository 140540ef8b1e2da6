#include "interfacebinder.h"

#include "fieldcheck.h"
#include "fields.h"
#include "interfacesettings.h"
#include "ruletable.h"

#include "link/devicetext.h"

#include <type_traits>

namespace vrd::setup {

namespace {

using S = InterfaceSettings;

constexpr struct {
    bool S::*member;
    const char *name;
} kSwitches[] = {
    {&S::copyFromMain, "ControlCopyFromMainCheckBox"}, {&S::saveCodeSingle, "WiegandSaveCodeSinglCheckBox"},
    {&S::outEvenBits, "WiegandOutEvenBitsCheckBox"},   {&S::inEvenBits, "WiegandInEvenBitsCheckBox"},
    {&S::saveCode, "WiegandSaveCodeCheckBox"},
};

// Text lines in the order of the answer and the request.
const char *const kTextNames[kInterfaceTexts] = {"ControlText1Part1Edit", "ControlText1Part2Edit",
                                                 "ControlText2Part1Edit", "ControlText2Part2Edit"};

QString Name(const char *name)
{
    return QString::fromLatin1(name);
}
QString DefaultLevel(int output)
{
    return QStringLiteral("CopyOut%1ComboBox").arg(output + 1);
}
QString WorkMode(int output)
{
    return QStringLiteral("ControlWorkModeOut%1ComboBox").arg(output + 1);
}
QString Tamper(int tamper)
{
    return QStringLiteral("ControlTamper%1ComboBox").arg(tamper + 1);
}

// Calls `visit(name, member)` for each numeric field in the order the page
// checks them, while it returns true.
template <typename Settings, typename Visit>
bool EachNumber(Settings &s, Visit visit)
{
    if (!visit(QStringLiteral("ControlOutDurLabeledEdit"), s.outputDuration)
        || !visit(QStringLiteral("WiegandOutBitsLabeledEdit"), s.wiegandOutBits)
        || !visit(QStringLiteral("WiegandInBitsLabeledEdit"), s.wiegandInBits))
        return false;
    for (int i = 0; i < 8; ++i) {
        if (!visit(QStringLiteral("ControlTestCardOut%1Edit").arg(i + 1), s.testCardOutputs[i]))
            return false;
    }
    for (int i = 0; i < 8; ++i) {
        if (!visit(QStringLiteral("ControlTestCard%1Edit").arg(i + 1), s.testCards[i]))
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
        fields.SetItemIndex(DefaultLevel(output), s.outputLevels[output] ? 1 : 0);
        fields.SetItemIndex(WorkMode(output), s.outputModes[output] ? 1 : 0);
    }
    fields.SetChecked(Name(kSwitches[0].name), s.copyFromMain);
    for (int tamper = 0; tamper < 3; ++tamper)
        fields.SetItemIndex(Tamper(tamper), s.tampers[tamper] ? 1 : 0);
    for (std::size_t i = 1; i < std::size(kSwitches); ++i)
        fields.SetChecked(Name(kSwitches[i].name), s.*kSwitches[i].member);
    EachNumber(s, [&](const QString &name, const auto &value) {
        fields.SetText(name, QString::number(value));
        return true;
    });
    for (int i = 0; i < kInterfaceTexts; ++i)
        fields.SetText(Name(kTextNames[i]), s.texts[i]);
    rules.Replace(s.rules);
}

bool TakeInterfaceSettings(Fields &fields, InterfaceSettings &s, QString *failedField)
{
    FieldCheck check(fields, failedField);
    if (!check.Version(QStringLiteral("ControlFWLabeledEdit"), &s.version[0], &s.version[1]))
        return false;
    for (int output = 0; output < 4; ++output) {
        // Any index but 0 sets the bit, also none selected (-1).
        s.outputLevels[output] = fields.ItemIndex(DefaultLevel(output)) != 0;
        s.outputModes[output] = fields.ItemIndex(WorkMode(output)) != 0;
    }
    for (const auto &sw : kSwitches)
        s.*sw.member = fields.IsChecked(Name(sw.name));
    for (int tamper = 0; tamper < 3; ++tamper)
        s.tampers[tamper] = fields.ItemIndex(Tamper(tamper)) != 0;

    return EachNumber(s, [&](const QString &name, auto &value) {
        std::uint32_t read = 0;
        if (!check.Unsigned(name, static_cast<int>(sizeof value), &read))
            return false;
        value = static_cast<std::remove_reference_t<decltype(value)>>(read);
        return true;
    });
}

void TakeInterfaceTexts(const Fields &fields, InterfaceSettings &s)
{
    for (int i = 0; i < kInterfaceTexts; ++i)
        s.texts[i] = fields.Text(Name(kTextNames[i]));
}

} // namespace vrd::setup
