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

void ChangeUnitsButtonClick(Fields &fields, Units &units, seam::MessageSeam &messages,
                            const std::function<bool(Units &)> &runDialog)
{
    TakeThreshold(fields, units);
    if (!runDialog(units))
        return;
    ShowUnits(fields, units);
    const auto answer = messages.Show(QStringLiteral("Установить стандартные текстовые значения?"),
                                      QStringLiteral("Единицы измерения"), seam::MessageSeam::Icon::Question,
                                      seam::MessageSeam::Buttons::YesNo);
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
