#include "unitsbutton.h"

#include "fieldreaders.h"
#include "fields.h"
#include "units.h"

#include "seam/messageseam.h"

namespace vrd::setup {

namespace {

const QString kThreshold = QStringLiteral("DevMinResValueLabeledEdit");

} // namespace

void ShowUnits(Fields &fields, const Units &units)
{
    fields.SetText(kThreshold, units.ThresholdText());
    fields.SetCaption(kThreshold, units.ThresholdLabel());
    fields.SetText(QStringLiteral("DevUnitsLabeledEdit"), units.UnitsCaption());
}

bool TakeThreshold(Fields &fields, Units &units)
{
    const float value = ReadFloatField(fields, kThreshold, units.MinThreshold());
    if (value < 0)
        return false;
    if (!units.SetThreshold(value)) {
        fields.Mark(kThreshold);
        return false;
    }
    return true;
}

namespace {

// What became of the threshold when the unit changed, ahead of the
// question: the byte stays, so it is either the same level in the new unit
// or a different one that must be set again.
QString ThresholdNote(const Units &before, const Units &after)
{
    if (before.Unit() == after.Unit())
        return {};
    const auto shown = [](const Units &units) {
        return units.ThresholdText() + (units.Unit() >= 0 ? u' ' + units.ThresholdUnit() : QString());
    };
    if (Units::SameThreshold(before.Unit(), after.Unit())) {
        return QStringLiteral("Порог срабатывания пересчитан в новые единицы: ") + shown(before)
               + QStringLiteral(" = ") + shown(after) + QStringLiteral(".\r\r");
    }
    return QStringLiteral("Порог срабатывания не пересчитывается в новые единицы: в поле теперь ") + shown(after)
           + QStringLiteral(" вместо ") + shown(before) + QStringLiteral(".\rЗадайте порог срабатывания заново.\r\r");
}

} // namespace

void ChangeUnitsButtonClick(Fields &fields, Units &units, seam::MessageSeam &messages,
                            const std::function<bool(Units &)> &runDialog)
{
    TakeThreshold(fields, units);
    const Units before = units;
    if (!runDialog(units))
        return;
    ShowUnits(fields, units);
    const QString note = ThresholdNote(before, units);
    const bool setAgain = !note.isEmpty() && !Units::SameThreshold(before.Unit(), units.Unit());
    const auto answer = messages.Show(note + QStringLiteral("Установить стандартные текстовые значения?"),
                                      QStringLiteral("Единицы измерения"), seam::MessageSeam::Icon::Question,
                                      seam::MessageSeam::Buttons::YesNo);
    // The old level shown in another kind of unit is not a threshold anyone chose.
    if (setAgain)
        fields.Mark(kThreshold);
    if (answer != seam::MessageSeam::Answer::Yes)
        return;
    // The standby line (line 1) is the owner's own text and stays.
    const QString result = units.ResultTemplate();
    fields.SetText(QStringLiteral("DevText2Part1Edit"), QStringLiteral("    Алкоголь"));
    fields.SetText(QStringLiteral("DevText2Part2Edit"), QStringLiteral("  не обнаружен"));
    fields.SetText(QStringLiteral("DevText3Part1Edit"), QStringLiteral("  Ниже порога"));
    fields.SetText(QStringLiteral("DevText3Part2Edit"), result);
    fields.SetText(QStringLiteral("DevText4Part1Edit"), QStringLiteral("  Выше порога"));
    fields.SetText(QStringLiteral("DevText4Part2Edit"), result);
}

} // namespace vrd::setup
