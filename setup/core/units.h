#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

namespace vrd::setup {

// The measurement unit and blood-to-breath ratio of the alarm threshold, and
// the threshold byte itself, as the units dialog keeps them for the whole run.
// The byte's scale depends on the unit; switching units does not convert it.
class Units
{
public:
    static constexpr int kUnitCount = 7;
    static constexpr int kRatioCount = 5;

    // "Миллиграмм на литр (мг/л)" .. "Грамм на 100 миллилитров (г/100мл)".
    static QStringList UnitItems();
    // "2100", "2000", "2150", "2200", "2300": the device receives the index.
    static QStringList RatioItems();

    // Unit in bits 7..4, ratio in bits 3..0; a nibble out of range selects nothing.
    void SetUnitsCode(std::uint8_t code);
    // A missing choice travels as 15 in its nibble.
    std::uint8_t UnitsCode() const;

    // The dialog's choices, -1 for none.
    int Unit() const { return m_unit; }
    int Ratio() const { return m_ratio; }
    void SetUnit(int unit);
    void SetRatio(int ratio);
    // The ratio matters (and its buttons are enabled) for blood units only;
    // its choice is kept either way.
    bool RatioEnabled() const { return m_unit >= 3; }

    std::uint8_t ThresholdRaw() const { return m_thresholdRaw; }
    void SetThresholdRaw(std::uint8_t raw) { m_thresholdRaw = raw; }

    // "BrAC, мг/л", "BAC (2100:1), промилле".
    QString UnitsCaption() const;
    // "Порог срабатывания (мг/л BrAC):".
    QString ThresholdLabel() const;
    // "мг/л BrAC", empty with no unit.
    QString ThresholdUnit() const;
    // True when the threshold byte means the same alcohol level in both
    // units: both breath units, or both blood units by volume (powers of ten
    // apart). Breath and blood differ by the ratio, and grams per kilogram by
    // the blood's density, which the byte does not carry.
    static bool SameThreshold(int fromUnit, int toUnit);
    // The byte in the unit's scale and format: 20 -> "0.20", "200", "20", "0.020".
    QString ThresholdText() const;
    // The byte for `value` in the current unit, rounded to nearest with ties
    // to even. A value past what the byte holds is refused (false, the byte
    // unchanged) rather than kept to its low bits.
    bool SetThreshold(float value);
    // The lowest threshold the unit allows.
    float MinThreshold() const;
    // The display pattern of a result in the unit, "" with no unit.
    QString ResultTemplate() const;

private:
    int m_unit = 0;
    int m_ratio = 0;
    std::uint8_t m_thresholdRaw = 0;
};

} // namespace vrd::setup
