/*
 * Backs the Units class with a fixed table of seven unit rows and five ratio names, both indexed
 * by the dialog's choices. The threshold stays one raw byte: each row's scale turns the byte into
 * shown text, and its factor turns a typed value back into a byte. A unit of -1 falls back to the
 * unscaled byte, factor 1 and a minimum of 5. The units code carries unit and ratio in the two
 * nibbles of one byte.
 */
#include "units.h"

#include "fieldcheck.h"

#include <array>

namespace vrd::setup {

namespace {

// One row per unit index; scale and factor are reciprocals, so a byte round-trips: mg/l byte 20 x
// 0.01 shows 0.20, and 0.20 x 100 gives 20 again.
struct UnitInfo {
    const char *item;
    bool blood;
    const char *word;
    const char *thresholdUnit;
    int decimals;          // of the threshold text; 0 for whole numbers
    long double scale;     // shown value = byte x scale
    long double factor;    // byte = value x factor
    float minimum;
    const char *resultTemplate;
};

// Row order is the unit index the device code carries; SameThreshold's families and RatioEnabled
// (index 3 and up) rely on it, and rows 3..6 are exactly those with blood set.
constexpr std::array<UnitInfo, Units::kUnitCount> kUnits = {{
    {"Миллиграмм на литр (мг/л)", false, "мг/л", "мг/л BrAC", 2, 0.01L, 100, 0.05f, "   #.## мг/л"},
    {"Микрограмм на литр (мкг/л)", false, "мкг/л", "мкг/л BrAC", 0, 10, 0.1L, 50, "   $$$0 мкг/л"},
    {"Микрограмм на 100 миллилитров (мкг/100мл)", false, "мкг/100 мл", "мкг/100мл BrAC", 0, 1, 1, 5,
     " $$# мкг/100мл"},
    {"Промилле объемная: грамм на литр (промилле)", true, "промилле", "промилле BAC", 2, 0.01L, 100, 0.05f,
     " #.## промилле"},
    {"Промилле весовая: грамм на килограмм (г/кг)", true, "г/кг", "г/кг BAC", 2, 0.01L, 100, 0.05f,
     "   #.## г/кг"},
    {"Миллиграмм на 100 миллилитров (мг/100мл)", true, "мг/100 мл", "мг/100мл BAC", 0, 1, 1, 5, "  $$# мг/100мл"},
    {"Грамм на 100 миллилитров (г/100мл)", true, "г/100 мл", "г/100мл BAC", 3, 0.001L, 1000, 0.005f,
     " 0.### г/100мл"},
}};

// The index into this list is the low nibble of the units code.
constexpr std::array<const char *, Units::kRatioCount> kRatios = {"2100", "2000", "2150", "2200", "2300"};

} // namespace

QStringList Units::UnitItems()
{
    QStringList items;
    for (const UnitInfo &unit : kUnits)
        items << QString::fromUtf8(unit.item);
    return items;
}

QStringList Units::RatioItems()
{
    QStringList items;
    for (const char *ratio : kRatios)
        items << QString::fromLatin1(ratio);
    return items;
}

void Units::SetUnitsCode(std::uint8_t code)
{
    // Code 0x21 selects unit 2 and ratio 1; code 0xF0 gives unit 15, out of range, so the unit
    // becomes -1 and the ratio 0.
    SetUnit(code >> 4);
    SetRatio(code & 0x0F);
}

std::uint8_t Units::UnitsCode() const
{
    // Unit 4 with ratio 2 packs to 0x42.
    return static_cast<std::uint8_t>(((m_unit << 4) & 0xFF) | (m_ratio & 0x0F));
}

void Units::SetUnit(int unit)
{
    // Anything outside 0..6, including 15 from a code, becomes -1.
    m_unit = unit >= 0 && unit < kUnitCount ? unit : -1;
}

void Units::SetRatio(int ratio)
{
    m_ratio = ratio >= 0 && ratio < kRatioCount ? ratio : -1;
}

QString Units::UnitsCaption() const
{
    // With no unit, the caption keeps the breath prefix and has no unit word.
    if (m_unit < 0)
        return QStringLiteral("BrAC, ");
    const UnitInfo &unit = kUnits[m_unit];
    QString caption = QStringLiteral("BrAC");
    // Blood units name the ratio; with no ratio chosen, the caption reads "BAC (:1)".
    if (unit.blood) {
        caption = QStringLiteral("BAC (")
                  + (m_ratio >= 0 ? QString::fromLatin1(kRatios[m_ratio]) : QString()) + QStringLiteral(":1)");
    }
    return caption + QStringLiteral(", ") + QString::fromUtf8(unit.word);
}

QString Units::ThresholdUnit() const
{
    return m_unit >= 0 ? QString::fromUtf8(kUnits[m_unit].thresholdUnit) : QString();
}

QString Units::ThresholdLabel() const
{
    return QStringLiteral("Порог срабатывания (") + ThresholdUnit() + QStringLiteral("):");
}

bool Units::SameThreshold(int fromUnit, int toUnit)
{
    // 0..2 breath, 3, 5 and 6 blood by volume, 4 blood by weight.
    const auto family = [](int unit) {
        if (unit < 0 || unit >= kUnitCount)
            return -1;
        // Unit 1 gives family 0, unit 5 gives 1 and unit 4 gives 2, so units 3 and 6 match each
        // other but not 4.
        return unit <= 2 ? 0 : unit == 4 ? 2 : 1;
    };
    // An out-of-range unit never matches, not even the same out-of-range value.
    return family(fromUnit) >= 0 && family(fromUnit) == family(toUnit);
}

QString Units::ThresholdText() const
{
    if (m_unit < 0)
        return QString::number(m_thresholdRaw);
    const UnitInfo &unit = kUnits[m_unit];
    if (unit.decimals == 0)
        return QString::number(static_cast<long long>(m_thresholdRaw * unit.scale + 0.5L));
    return QString::number(static_cast<double>(m_thresholdRaw * unit.scale), 'f', unit.decimals);
}

bool Units::SetThreshold(float value)
{
    const long double factor = m_unit >= 0 ? kUnits[m_unit].factor : 1;
    const long double product = static_cast<long double>(value) * factor;
    // Written negated so that a NaN product fails too; the -0.5 bound lets values that round to 0
    // through.
    if (!(product >= -0.5L && product < 256))
        return false;
    // A product such as 255.7 passes the first check but rounds to 256, which the second check
    // refuses.
    const std::int64_t raw = RoundTiesEven(product);
    if (raw < 0 || raw > 255)
        return false;
    m_thresholdRaw = static_cast<std::uint8_t>(raw);
    return true;
}

float Units::MinThreshold() const
{
    return m_unit >= 0 ? kUnits[m_unit].minimum : 5.0f;
}

QString Units::ResultTemplate() const
{
    return m_unit >= 0 ? QString::fromUtf8(kUnits[m_unit].resultTemplate) : QString();
}

} // namespace vrd::setup
