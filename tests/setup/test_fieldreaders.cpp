// Reading settings fields as numbers, and the marks of fields that failed.

#include "support.h"

#include "setup/core/fieldreaders.h"
#include "setup/core/memoryfields.h"

#include <gtest/gtest.h>

using namespace vrd::setup;
using Reply = vrd::seam::MessageSeam::Answer;

// ReadIntField returns the value or -1, marking the field when the text fails. It accepts an
// optional sign and leading zeros across the full 32-bit signed range. It refuses surrounding
// blanks, separators, hex and a lone sign.
TEST(ReadIntField, DecimalIntegersOnly)
{
    struct Case {
        const char *text;
        std::int32_t value;
        bool marked;
    };
    // "2147483648" is one past the 32-bit maximum and is refused rather than wrapped. "-1"
    // converts unmarked, so only the mark tells it apart from a failure.
    const std::vector<Case> cases = {
        {"5", 5, false},     {"0", 0, false},          {"+7", 7, false},       {"0300", 300, false},
        {"2147483647", 2147483647, false},
        // Negative numbers convert; -1 is then indistinguishable from a failure.
        {"-7", -7, false},   {"-1", -1, false},
        {"", -1, true},      {" 5", -1, true},         {"5 ", -1, true},       {"1.0", -1, true},
        {"1,0", -1, true},   {"abc", -1, true},        {"0x10", -1, true},     {"+", -1, true},
        {"2147483648", -1, true},
    };
    // A fresh MemoryFields for each case keeps a mark left by one case from leaking into the next.
    for (const Case &c : cases) {
        MemoryFields fields;
        const QString name = QStringLiteral("DevPulseLabeledEdit");
        fields.SetText(name, QString::fromLatin1(c.text));
        EXPECT_EQ(ReadIntField(fields, name), c.value) << c.text;
        EXPECT_EQ(fields.IsMarked(name), c.marked) << c.text;
    }
}

// ReadFloatField accepts only a point as separator, with digits allowed on just one side of it. It
// refuses exponents, commas, blanks, a second point and values too large for single precision. A
// refused text returns -1 and marks the field.
TEST(ReadFloatField, PointAsTheOnlySeparatorAndTheMinimum)
{
    struct Case {
        const char *text;
        float minimum;
        float value;
        bool marked;
    };
    // A minimum of -1 lets "-0.5" through. Against a minimum of 0.05f, "0.05" passes because both
    // parse to the same float, while "0.049" and "-3" are refused and marked.
    const std::vector<Case> cases = {
        {"1.5", -1, 1.5f, false},     {"0.25", -1, 0.25f, false},   {"12", -1, 12.0f, false},
        {".5", -1, 0.5f, false},      {"5.", -1, 5.0f, false},      {"0.15", -1, 0.15f, false},
        {"-0.5", -1, -0.5f, false},   // converts; the encoders refuse it unmarked
        {"1,5", -1, -1, true},        {"", -1, -1, true},           {"1e2", -1, -1, true},
        {" 1.5", -1, -1, true},       {"1.5.1", -1, -1, true},      {".", -1, -1, true},
        {"1" "000000000000000000000000000000000000000000", -1, -1, true},   // past single precision
        // The minimum holds with equality, compared in single precision.
        {"0.05", 0.05f, 0.05f, false}, {"0.04", 0.05f, -1, true},   {"0.049", 0.05f, -1, true},
        {"50", 50, 50, false},        {"49", 50, -1, true},         {"0.005", 0.005f, 0.005f, false},
        {"0.004", 0.005f, -1, true},  {"-3", 0.05f, -1, true},
    };
    for (const Case &c : cases) {
        MemoryFields fields;
        const QString name = QStringLiteral("DevResTimeoutLabeledEdit");
        fields.SetText(name, QString::fromLatin1(c.text));
        // Exact float equality holds because each expected value is the float the same text parses
        // to.
        EXPECT_EQ(ReadFloatField(fields, name, c.minimum), c.value) << c.text;
        EXPECT_EQ(fields.IsMarked(name), c.marked) << c.text;
    }
}

// UnmarkLeftField reports whether the field may be left. It clears the mark without checking the
// text again, except that check boxes keep theirs. The negative-result time below 2 asks a Yes/No
// question, and "No" keeps both the mark and the focus.
TEST(UnmarkLeftField, LeavingAFieldClearsItsMark)
{
    struct Case {
        const char *name;
        const char *text;
        QList<Reply> replies;
        bool asked;
        bool leaves;
        bool markedAfter;
    };
    // "abc" reads as -1, which is below 2, so it asks. "2" is at the limit and blanks are not read
    // as a value, so neither asks. The high-result time is never asked about.
    const std::vector<Case> cases = {
        {"RS485Addr1Edit", "1", {}, false, true, false},
        {"VerifyWarnComboBox", "", {}, false, true, false},
        {"RS485SpeedComboBox", "x", {}, false, true, false},
        {"DevPulseLabeledEdit", "x", {}, false, true, false},   // no check again: the mark goes anyway
        {"DevDispOnCheckBox", "", {}, false, true, true},        // check boxes are never coloured
        // The negative-result time below 2 s asks first.
        {"DevLowResViewLabeledEdit", "1", {Reply::No}, true, false, true},
        {"DevLowResViewLabeledEdit", "1", {Reply::Yes}, true, true, false},
        {"DevLowResViewLabeledEdit", "abc", {Reply::No}, true, false, true},   // counts as -1
        {"DevLowResViewLabeledEdit", "2", {}, false, true, false},
        {"DevLowResViewLabeledEdit", "  ", {}, false, true, false},
        {"DevHightResViewLabeledEdit", "1", {}, false, true, false},
    };
    for (const Case &c : cases) {
        MemoryFields fields;
        // The message seam is scripted with the case's replies and records each message shown, so
        // the test can check what was asked.
        vrd::seam::RecordingMessageSeam messages;
        messages.answers = c.replies;
        const QString name = QString::fromLatin1(c.name);
        fields.SetText(name, QString::fromLatin1(c.text));
        fields.Mark(name);
        EXPECT_EQ(UnmarkLeftField(fields, messages, name), c.leaves) << c.name << " " << c.text;
        EXPECT_EQ(fields.IsMarked(name), c.markedAfter) << c.name << " " << c.text;
        // This is asserted so that first() is never called on an empty list when no question was
        // expected.
        ASSERT_EQ(messages.messages.size(), c.asked ? 1 : 0) << c.name << " " << c.text;
        if (c.asked) {
            const auto &m = messages.messages.first();
            // The text is compared in full, including the "\r" line break between its two
            // sentences.
            EXPECT_EQ(m.text, QStringLiteral("Рекомендуемое изготовителем время предъявления отрицательного "
                                             "результата не менее 2 с.\rВсе равно продолжить?"));
            EXPECT_EQ(m.caption, QStringLiteral("Время предъявления отрицательного результата"));
            EXPECT_EQ(m.icon, vrd::seam::MessageSeam::Icon::Question);
            EXPECT_EQ(m.buttons, vrd::seam::MessageSeam::Buttons::YesNo);
        }
    }
}
