// The units of the alarm threshold: the units code, the threshold byte and
// the texts of the gas analyser page, and the units button's steps.

#include "support.h"

#include "setup/core/memoryfields.h"
#include "setup/core/units.h"
#include "setup/core/unitsbutton.h"

#include <gtest/gtest.h>

using namespace vrd::setup;
using Reply = vrd::seam::MessageSeam::Answer;

TEST(Units, CodeSelectsUnitAndRatio)
{
    struct Case {
        std::uint8_t code;
        const char *caption;
        const char *label;
        bool ratioEnabled;
        std::uint8_t back;   // what is written again
    };
    const std::vector<Case> cases = {
        {0x30, "BAC (2100:1), промилле", "Порог срабатывания (промилле BAC):", true, 0x30},
        {0x00, "BrAC, мг/л", "Порог срабатывания (мг/л BrAC):", false, 0x00},
        // A breath unit keeps the ratio's choice and sends it.
        {0x02, "BrAC, мг/л", "Порог срабатывания (мг/л BrAC):", false, 0x02},
        {0x14, "BrAC, мкг/л", "Порог срабатывания (мкг/л BrAC):", false, 0x14},
        {0x21, "BrAC, мкг/100 мл", "Порог срабатывания (мкг/100мл BrAC):", false, 0x21},
        {0x43, "BAC (2200:1), г/кг", "Порог срабатывания (г/кг BAC):", true, 0x43},
        {0x51, "BAC (2000:1), мг/100 мл", "Порог срабатывания (мг/100мл BAC):", true, 0x51},
        {0x64, "BAC (2300:1), г/100 мл", "Порог срабатывания (г/100мл BAC):", true, 0x64},
        // Nibbles out of range select nothing and travel back as 15.
        {0x70, "BrAC, ", "Порог срабатывания ():", false, 0xF0},
        {0x35, "BAC (:1), промилле", "Порог срабатывания (промилле BAC):", true, 0x3F},
        {0x1F, "BrAC, мкг/л", "Порог срабатывания (мкг/л BrAC):", false, 0x1F},
        {0xA9, "BrAC, ", "Порог срабатывания ():", false, 0xFF},
    };
    for (const Case &c : cases) {
        Units units;
        units.SetUnitsCode(c.code);
        EXPECT_EQ(units.UnitsCaption(), QString::fromUtf8(c.caption)) << int(c.code);
        EXPECT_EQ(units.ThresholdLabel(), QString::fromUtf8(c.label)) << int(c.code);
        EXPECT_EQ(units.RatioEnabled(), c.ratioEnabled) << int(c.code);
        EXPECT_EQ(units.UnitsCode(), c.back) << int(c.code);
    }
}

TEST(Units, ThresholdInTheScaleOfTheUnit)
{
    struct Case {
        std::uint8_t code;
        std::uint8_t raw;
        const char *text;
        float minimum;
    };
    const std::vector<Case> cases = {
        {0x00, 20, "0.20", 0.05f}, {0x10, 20, "200", 50}, {0x20, 20, "20", 5},     {0x30, 20, "0.20", 0.05f},
        {0x40, 5, "0.05", 0.05f},  {0x50, 20, "20", 5},   {0x60, 20, "0.020", 0.005f}, {0x70, 20, "20", 5},
        {0x10, 255, "2550", 50},   {0x60, 255, "0.255", 0.005f}, {0x00, 0, "0.00", 0.05f},
    };
    for (const Case &c : cases) {
        Units units;
        units.SetUnitsCode(c.code);
        units.SetThresholdRaw(c.raw);
        EXPECT_EQ(units.ThresholdText(), QString::fromLatin1(c.text)) << int(c.code) << " " << int(c.raw);
        EXPECT_EQ(units.MinThreshold(), c.minimum) << int(c.code);
    }
}

TEST(Units, SetThresholdRoundsTiesToEvenAndRefusesWhatNoByteHolds)
{
    struct Case {
        std::uint8_t code;
        float value;
        int raw;   // -1: refused, the byte stays 77
    };
    const std::vector<Case> cases = {
        {0x00, 0.20f, 20}, {0x00, 0.125f, 12}, {0x00, 0.135f, 14}, {0x00, 0.05f, 5},
        // Tens of micrograms: 55 becomes 6, shown as 60 afterwards.
        {0x10, 55, 6},     {0x10, 200, 20},    {0x10, 2550, 255},  {0x60, 0.02f, 20},
        {0x60, 0.255f, 255}, {0x20, 20, 20},   {0x70, 20, 20},     {0x00, 2.55f, 255},
        // 3.00 mg/l would be 300: sent as its low byte it would set 0.44.
        {0x00, 3.00f, -1}, {0x00, 2.56f, -1},  {0x10, 2555, -1},   {0x20, 256, -1},
    };
    for (const Case &c : cases) {
        Units units;
        units.SetUnitsCode(c.code);
        units.SetThresholdRaw(77);
        EXPECT_EQ(units.SetThreshold(c.value), c.raw >= 0) << int(c.code) << " " << c.value;
        EXPECT_EQ(units.ThresholdRaw(), c.raw >= 0 ? c.raw : 77) << int(c.code) << " " << c.value;
    }
}

namespace {

struct UnitsButton : ::testing::Test {
    MemoryFields fields;
    Units units;
    vrd::seam::RecordingMessageSeam messages;
    int dialogs = 0;

    // The user picks `unit` and closes the dialog with "Сохранить" (or not).
    void Click(int unit, bool save, Reply reply = Reply::No)
    {
        messages.answers = {reply};
        ChangeUnitsButtonClick(fields, units, messages, [&](Units &state) {
            ++dialogs;
            state.SetUnit(unit);
            return save;
        });
    }
    QString Threshold() const { return fields.Text(QStringLiteral("DevMinResValueLabeledEdit")); }
};

} // namespace

TEST_F(UnitsButton, SameByteShownInTheNewUnit)
{
    fields.SetText(QStringLiteral("DevMinResValueLabeledEdit"), QStringLiteral("0.20"));
    Click(1, true);
    EXPECT_EQ(Threshold(), QStringLiteral("200"));
    EXPECT_EQ(fields.Caption(QStringLiteral("DevMinResValueLabeledEdit")),
              QStringLiteral("Порог срабатывания (мкг/л BrAC):"));
    EXPECT_EQ(fields.Text(QStringLiteral("DevUnitsLabeledEdit")), QStringLiteral("BrAC, мкг/л"));
    Click(6, true);
    EXPECT_EQ(Threshold(), QStringLiteral("0.020"));
    EXPECT_EQ(units.ThresholdRaw(), 20);
    ASSERT_EQ(messages.messages.size(), 2);
    EXPECT_TRUE(messages.messages[0].text.endsWith(QStringLiteral("\r\rУстановить стандартные текстовые значения?")));
    EXPECT_EQ(messages.messages[0].caption, QStringLiteral("Единицы измерения"));
    EXPECT_EQ(messages.messages[0].icon, vrd::seam::MessageSeam::Icon::Question);
    EXPECT_EQ(messages.messages[0].buttons, vrd::seam::MessageSeam::Buttons::YesNo);
    EXPECT_EQ(fields.Text(QStringLiteral("DevText3Part2Edit")), QString());   // answered No
}

// The byte is never converted: in a unit of the same kind it is the same
// level and the question says so; in another kind it is another level, which
// the question says must be set again, and the field is marked.
TEST_F(UnitsButton, SaysWhatBecameOfTheThreshold)
{
    struct Case {
        int from, to;
        const char *threshold;
        const char *note;
        bool marked;
    };
    const char *const again = ".\rЗадайте порог срабатывания заново.\r\r";
    const std::vector<Case> cases = {
        {0, 1, "0.20", "Порог срабатывания пересчитан в новые единицы: 0.20 мг/л BrAC = 200 мкг/л BrAC.\r\r", false},
        {1, 2, "200", "Порог срабатывания пересчитан в новые единицы: 200 мкг/л BrAC = 20 мкг/100мл BrAC.\r\r", false},
        {3, 6, "0.20", "Порог срабатывания пересчитан в новые единицы: 0.20 промилле BAC = 0.020 г/100мл BAC.\r\r",
         false},
        {5, 3, "20", "Порог срабатывания пересчитан в новые единицы: 20 мг/100мл BAC = 0.20 промилле BAC.\r\r", false},
        // Breath against blood needs the ratio; grams per kilogram the density.
        {0, 3, "0.20", "Порог срабатывания не пересчитывается в новые единицы: в поле теперь 0.20 промилле BAC "
                       "вместо 0.20 мг/л BrAC", true},
        {6, 1, "0.020", "Порог срабатывания не пересчитывается в новые единицы: в поле теперь 200 мкг/л BrAC "
                        "вместо 0.020 г/100мл BAC", true},
        {3, 4, "0.20", "Порог срабатывания не пересчитывается в новые единицы: в поле теперь 0.20 г/кг BAC "
                       "вместо 0.20 промилле BAC", true},
        // The same unit (a new ratio only): nothing happened to it.
        {3, 3, "0.20", "", false},
    };
    const QString threshold = QStringLiteral("DevMinResValueLabeledEdit");
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
        messages.messages.clear();
        units.SetUnit(c.from);
        fields.SetText(threshold, QString::fromLatin1(c.threshold));
        fields.Unmark(threshold);
        Click(c.to, true);
        QString note = QString::fromUtf8(c.note);
        if (c.marked)
            note += QString::fromUtf8(again);
        ASSERT_EQ(messages.messages.size(), 1);
        EXPECT_EQ(messages.messages[0].text, note + QStringLiteral("Установить стандартные текстовые значения?"));
        EXPECT_EQ(fields.IsMarked(threshold), c.marked);
    }
}

TEST_F(UnitsButton, StandardTextsOfTheUnitOnYes)
{
    fields.SetText(QStringLiteral("DevText1Part1Edit"), QStringLiteral(" Подойдите"));
    fields.SetText(QStringLiteral("DevMinResValueLabeledEdit"), QStringLiteral("0.20"));
    Click(5, true, Reply::Yes);
    test::ExpectFields(fields, {
        {"DevText1Part1Edit", " Подойдите"},    {"DevText2Part1Edit", "    Алкоголь"},
        {"DevText2Part2Edit", "  не обнаружен"}, {"DevText3Part1Edit", "  Ниже порога"},
        {"DevText3Part2Edit", "  $$# мг/100мл"}, {"DevText4Part1Edit", "  Выше порога"},
        {"DevText4Part2Edit", "  $$# мг/100мл"},
    });
}

TEST_F(UnitsButton, CancelledDialogOrBadThreshold)
{
    // Cancelled: the threshold was taken, nothing else happens.
    fields.SetText(QStringLiteral("DevMinResValueLabeledEdit"), QStringLiteral("0.35"));
    const QStringList before = test::Snapshot(fields);
    Click(1, false);
    EXPECT_EQ(units.ThresholdRaw(), 35);
    EXPECT_EQ(test::Snapshot(fields), before);
    EXPECT_TRUE(messages.messages.isEmpty());

    // A threshold that does not convert, is below the unit's minimum, or is
    // past one byte is marked and keeps the stored byte; the dialog comes anyway.
    for (const char *text : {"abc", "0.04", "3.00"}) {
        units.SetUnit(0);
        units.SetThresholdRaw(35);
        fields.SetText(QStringLiteral("DevMinResValueLabeledEdit"), QString::fromLatin1(text));
        fields.Unmark(QStringLiteral("DevMinResValueLabeledEdit"));
        const int shown = dialogs;
        Click(0, false);
        EXPECT_EQ(dialogs, shown + 1) << text;
        EXPECT_EQ(units.ThresholdRaw(), 35) << text;
        EXPECT_TRUE(fields.IsMarked(QStringLiteral("DevMinResValueLabeledEdit"))) << text;
    }
}
