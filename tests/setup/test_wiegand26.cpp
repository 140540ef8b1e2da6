// The Wiegand-26 calculator's conversions between the 8-byte codes of the
// interface unit page and a facility code with a card number.

#include "support.h"

#include "setup/core/interfaceblock.h"
#include "setup/core/memoryfields.h"
#include "setup/core/wiegand26.h"

#include <gtest/gtest.h>

using namespace vrd::setup;
using namespace vrd::setup::test;

// Checks that the card number is built as byte2 × 256 + byte3. For example, 1 × 256 + 44 = 300.
// The largest value, 2147483647 × 256 + 255, gives 549755813887, so the sum needs more than 32
// bits. A byte of 2147483648 is past a signed int and counts as 0, which leaves only 5. A byte of
// "1.5" also counts as 0, so 1 × 256 + 0 = 256.
TEST(Wiegand26, CardNumberFromBytes)
{
    struct Case {
        const char *byte1, *byte2, *byte3;
        const char *facility, *card;
    };
    const std::vector<Case> cases = {
        {"12", "1", "44", "12", "300"},       {"255", "255", "255", "255", "65535"},
        {"0", "0", "0", "0", "0"},            {"", "", "", "", "0"},
        // The facility is copied as it stands; a byte that is not a number counts as 0.
        {"x1", "abc", "7", "x1", "7"},        {"12", "1", "1.5", "12", "256"},
        {"12", "-1", "0", "12", "-256"},      {"1", "2147483647", "255", "1", "549755813887"},
        {"1", "2147483648", "5", "1", "5"},
    };
    for (const Case &c : cases) {
        const Wiegand26Code code = Wiegand26FromBytes(QLatin1String(c.byte1), QLatin1String(c.byte2),
                                                      QLatin1String(c.byte3));
        // The facility text is compared as given, with no parsing, so "x1" comes back as "x1".
        EXPECT_EQ(code.facility, QLatin1String(c.facility)) << c.byte1;
        EXPECT_EQ(code.card, QLatin1String(c.card)) << c.byte2 << " " << c.byte3;
    }
}

// Checks the reverse split: byte2 is card / 256 and byte3 is card % 256, with no clamping. For
// example, 70000 gives 273 and 112, and -300 gives -1 and -44 because C++ division truncates
// toward zero.
TEST(Wiegand26, BytesFromCardNumber)
{
    struct Case {
        const char *facility, *card;
        const char *byte1, *byte2, *byte3;
    };
    const std::vector<Case> cases = {
        {"12", "65535", "12", "255", "255"}, {"12", "300", "12", "1", "44"},
        {"0", "0", "0", "0", "0"},           {"255", "255", "255", "0", "255"},
        {"255", "256", "255", "1", "0"},
        // Not range-checked here: the block's encoder refuses what does not fit.
        {"12", "70000", "12", "273", "112"}, {"12", "-300", "12", "-1", "-44"},
        {"300", "", "300", "0", "0"},        {"abc", "12x", "abc", "0", "0"},
    };
    for (const Case &c : cases) {
        const auto bytes = Wiegand26ToBytes({QLatin1String(c.facility), QLatin1String(c.card)});
        EXPECT_EQ(bytes[0], QLatin1String(c.byte1)) << c.card;
        EXPECT_EQ(bytes[1], QLatin1String(c.byte2)) << c.card;
        EXPECT_EQ(bytes[2], QLatin1String(c.byte3)) << c.card;
        // The five bytes after the first three are always written as "0", whatever the card.
        for (int i = 3; i < 8; ++i)
            EXPECT_EQ(bytes[i], QStringLiteral("0")) << c.card;
    }
}

// Covers reading the page into both codes, writing them back, and what the interface block's
// encoder makes of the result.
TEST(Wiegand26, SavedCodesSetBothCodesAndTwentySixBitsWithParity)
{
    MemoryFields fields;
    const Texts page = {
        {"ControlTestCard1Edit", "12"},   {"ControlTestCard2Edit", "1"},    {"ControlTestCard3Edit", "44"},
        {"ControlTestCard4Edit", "9"},    {"ControlTestCard8Edit", "9"},    {"ControlTestCardOut1Edit", "7"},
        {"ControlTestCardOut2Edit", "x"}, {"ControlTestCardOut3Edit", "5"}, {"ControlTestCardOut5Edit", "9"},
        {"WiegandInBitsLabeledEdit", "34"}, {"WiegandOutBitsLabeledEdit", "37"},
    };
    // Bytes 4 and 8 hold 9, and the bit counts are not 26, so the write has to overwrite them.
    for (const auto &[name, text] : page)
        fields.SetText(QLatin1String(name), QLatin1String(text));
    fields.SetChecked(QStringLiteral("WiegandInEvenBitsCheckBox"), false);
    fields.SetChecked(QStringLiteral("WiegandOutEvenBitsCheckBox"), false);

    Wiegand26Codes codes = ReadWiegand26Codes(fields);
    // The base code's second byte "x" counts as 0, so its card number is 0 × 256 + 5 = 5.
    EXPECT_EQ(codes.testCard, (Wiegand26Code{QStringLiteral("12"), QStringLiteral("300")}));
    EXPECT_EQ(codes.baseCode, (Wiegand26Code{QStringLiteral("7"), QStringLiteral("5")}));

    codes.testCard.card = QStringLiteral("65535");
    // A card number of 70000 splits into 273 and 112, which puts 273 into a field that is meant to
    // hold one byte.
    codes.baseCode = {QStringLiteral("3"), QStringLiteral("70000")};
    // Besides bytes 1 to 3, the write sets bytes 4 to 8 to "0", both bit counts to 26 and both
    // even-parity boxes to checked.
    WriteWiegand26Codes(codes, fields);
    ExpectFields(fields,
                 {{"ControlTestCard1Edit", "12"},    {"ControlTestCard2Edit", "255"},   {"ControlTestCard3Edit", "255"},
                  {"ControlTestCard4Edit", "0"},     {"ControlTestCard8Edit", "0"},     {"ControlTestCardOut1Edit", "3"},
                  {"ControlTestCardOut2Edit", "273"}, {"ControlTestCardOut3Edit", "112"},
                  {"ControlTestCardOut5Edit", "0"},  {"WiegandInBitsLabeledEdit", "26"},
                  {"WiegandOutBitsLabeledEdit", "26"}},
                 {{"WiegandInEvenBitsCheckBox", true}, {"WiegandOutEvenBitsCheckBox", true}});

    // 273 does not fit its byte: the block names it rather than send 17.
    fields.SetText(QStringLiteral("ControlFWLabeledEdit"), QStringLiteral("1.00"));
    // These fields are given valid numbers so that the only field the encoder can reject is the
    // out-of-range byte.
    const char *const numbers[] = {"ControlOutDurLabeledEdit", "WiegandOutDurLabeledEdit", "WiegandOutPeriodLabeledEdit",
                                   "WiegandOutTimeoutLabeledEdit", "WiegandInTimeoutLabeledEdit"};
    for (const char *name : numbers)
        fields.SetText(QLatin1String(name), QStringLiteral("1"));
    // Bytes 4 to 8 of the base code are set again to "0" so that none of them can be the failing
    // field either.
    for (int i = 4; i <= 8; ++i)
        fields.SetText(QStringLiteral("ControlTestCardOut%1Edit").arg(i), QStringLiteral("0"));
    std::array<std::uint8_t, kInterfaceSettingsRequest> out{};
    QString failed;
    // The encoder writes nothing (it returns 0) and puts the key of the first rejected field into
    // `failed`.
    EXPECT_EQ(EncodeInterfaceSettings(fields, out, &failed), 0u);
    EXPECT_EQ(failed, QStringLiteral("ControlTestCardOut2Edit"));
}

// The button: the calculator sees the page's codes; what it saves replaces
// both codes and sets 26 bits with parity, whatever stood there before.
TEST(Wiegand26, ButtonWritesWhatTheCalculatorSaves)
{
    struct Case {
        const char *name;
        Texts page;               // the page before the click
        Wiegand26Codes shown;     // what the calculator opens with
        Wiegand26Codes saved;     // what the user leaves in it
        Texts written;            // bytes 1..3 of both codes afterwards
    };
    // In the third case only the test card fields are set, so the base code opens as an empty
    // facility with card 0. A saved card of 65536 is 256 × 256 + 0, which again writes a byte past
    // 255.
    const std::vector<Case> cases = {
        {"card number split high byte first",
         {{"ControlTestCard1Edit", "12"}, {"ControlTestCard2Edit", "1"}, {"ControlTestCard3Edit", "44"},
          {"ControlTestCardOut1Edit", "200"}, {"ControlTestCardOut2Edit", "0"}, {"ControlTestCardOut3Edit", "9"}},
         {{"12", "300"}, {"200", "9"}},
         {{"12", "65535"}, {"201", "256"}},
         {{"ControlTestCard1Edit", "12"}, {"ControlTestCard2Edit", "255"}, {"ControlTestCard3Edit", "255"},
          {"ControlTestCardOut1Edit", "201"}, {"ControlTestCardOut2Edit", "1"}, {"ControlTestCardOut3Edit", "0"}}},
        {"empty fields",
         {{"ControlTestCard1Edit", ""}, {"ControlTestCard2Edit", ""}, {"ControlTestCard3Edit", ""},
          {"ControlTestCardOut1Edit", ""}, {"ControlTestCardOut2Edit", ""}, {"ControlTestCardOut3Edit", ""}},
         {{"", "0"}, {"", "0"}},
         {{"", ""}, {"7", ""}},
         {{"ControlTestCard1Edit", ""}, {"ControlTestCard2Edit", "0"}, {"ControlTestCard3Edit", "0"},
          {"ControlTestCardOut1Edit", "7"}, {"ControlTestCardOut2Edit", "0"}, {"ControlTestCardOut3Edit", "0"}}},
        {"card number past 16 bits",
         {{"ControlTestCard1Edit", "1"}, {"ControlTestCard2Edit", "0"}, {"ControlTestCard3Edit", "0"}},
         {{"1", "0"}, {"", "0"}},
         {{"1", "70000"}, {"2", "65536"}},
         {{"ControlTestCard2Edit", "273"}, {"ControlTestCard3Edit", "112"},
          {"ControlTestCardOut2Edit", "256"}, {"ControlTestCardOut3Edit", "0"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MemoryFields fields;
        for (const auto &[name, text] : c.page)
            fields.SetText(QString::fromUtf8(name), QString::fromUtf8(text));
        // Bytes 4 to 8 start as "5" so the expected "0" shows that a saving click clears them.
        for (int i = 4; i <= 8; ++i) {
            fields.SetText(QStringLiteral("ControlTestCard%1Edit").arg(i), QStringLiteral("5"));
            fields.SetText(QStringLiteral("ControlTestCardOut%1Edit").arg(i), QStringLiteral("5"));
        }
        // A bit count of 34 and an unchecked parity box are set so the test can see that both are
        // replaced.
        fields.SetText(QStringLiteral("WiegandInBitsLabeledEdit"), QStringLiteral("34"));
        fields.SetChecked(QStringLiteral("WiegandOutEvenBitsCheckBox"), false);

        std::optional<Wiegand26Codes> shown;
        // The callback stands in for the dialog. It records the codes the button passes in,
        // overwrites them with the saved ones and returns true, which means "Сохранить" was
        // pressed. The button then reports true.
        EXPECT_TRUE(Wiegand26ButtonClick(fields, [&](Wiegand26Codes &codes) {
            shown = codes;
            codes = c.saved;
            return true;
        }));
        EXPECT_EQ(shown, c.shown);
        // The expected fields are the case's bytes plus the fields that every saving click resets.
        Texts expected = c.written;
        expected.insert(expected.end(), {{"WiegandInBitsLabeledEdit", "26"}, {"WiegandOutBitsLabeledEdit", "26"},
                                         {"ControlTestCard4Edit", "0"}, {"ControlTestCard8Edit", "0"},
                                         {"ControlTestCardOut4Edit", "0"}, {"ControlTestCardOut8Edit", "0"}});
        ExpectFields(fields, expected, {{"WiegandInEvenBitsCheckBox", true}, {"WiegandOutEvenBitsCheckBox", true}});
    }
}

// Closed without "Сохранить": nothing on the page changes, even what the
// calculator had already taken into its codes.
TEST(Wiegand26, ButtonLeavesThePageWhenNotSaved)
{
    MemoryFields fields;
    fields.SetText(QStringLiteral("ControlTestCard1Edit"), QStringLiteral("12"));
    fields.SetText(QStringLiteral("ControlTestCard2Edit"), QStringLiteral("1"));
    fields.SetText(QStringLiteral("WiegandOutBitsLabeledEdit"), QStringLiteral("37"));
    fields.SetChecked(QStringLiteral("WiegandInEvenBitsCheckBox"), false);
    const QStringList before = Snapshot(fields);

    // The callback changes the codes but returns false. The button must then return false and
    // write none of those changes back to the page.
    EXPECT_FALSE(Wiegand26ButtonClick(fields, [](Wiegand26Codes &codes) {
        codes.testCard = {QStringLiteral("1"), QStringLiteral("2")};
        return false;
    }));
    // The snapshot taken before the click must equal the one taken after, so nothing on the page
    // has changed.
    EXPECT_EQ(Snapshot(fields), before);
}
