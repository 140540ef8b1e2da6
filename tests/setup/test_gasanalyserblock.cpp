// The gas analyser's settings block: reading into the page, encoding the
// three write requests and writing them.

#include "support.h"

#include "setup/core/gasanalyserblock.h"
#include "setup/core/memoryfields.h"
#include "setup/core/units.h"

#include "link/devicetext.h"

#include <gtest/gtest.h>

using namespace vrd::setup;
using namespace vrd::setup::test;

namespace {

// Open settings: version 1.23; display, sound and keys on; blow wait 10 s;
// pulse 1000 ms; threshold byte 20; 3 s and 5 s result times; pressure 40;
// blow time 1.5 s; promille with ratio 2100.
const char *const kOpenSettings = "3c 01 23 0b 0a e8 03 14 03 05 28 0f 30";

// Builds a display-line answer: marker byte 0x4c, then the text padded with blanks to 32 bytes,
// two halves of 16 characters.
QByteArray Line(const QByteArray &text)
{
    QByteArray line = text;
    line.append(32 - line.size(), ' ');
    return QByteArray::fromHex("4c") + line;
}

// The fixture scripts answers for a full block read on channel 0. Tests override single requests
// with On, and the fixture's fields and units collect what a read decodes.
struct GasAnalyserBlock : ::testing::Test {
    ScriptedLink link;
    MemoryFields fields;
    Units units;

    void SetUp() override
    {
        link.On(0, "c3", kOpenSettings);
        link.On(0, "c2", "2c 00 01 23 45 15 03 24");
        link.On(0, "c6", "6c 01 02 25 0c");
        link.On(0, "c1", "1c 07 03 14 09 05");
        // Each half is trimmed of trailing blanks only. "    ВИРДАН" is 10 characters plus 6
        // blanks, filling the first 16 exactly.
        link.On(0, "c400", Line(vrd::link::EncodeCp1251(QStringLiteral("    ВИРДАН      Подойдите"))));
        // "    Alcohol" is 11 characters plus 7 blanks, 18 in all. The first 16 trim to "
        // Alcohol", and the second half begins with the two leftover blanks, giving "  not found".
        link.On(0, "c401", Line("    Alcohol       not found"));
        link.On(0, "c402", Line(""));
        // The zero byte sits at position 18, inside the second half, so that half ends after "QR".
        // The first half keeps all 16 letters.
        link.On(0, "c403", Line(QByteArray("ABCDEFGHIJKLMNOPQR\0XYZ", 22)));
        ASSERT_TRUE(link.channel.Open());
    }

    // Returns the whole open-settings request, or an empty array when EncodeOpenSettings returns 0
    // because a field was refused. `failed` then names that field.
    QByteArray Encoded(QString *failed = nullptr)
    {
        std::array<std::uint8_t, kOpenSettingsRequest> out{};
        if (EncodeOpenSettings(fields, units, out, failed) == 0)
            return {};
        return QByteArray(reinterpret_cast<const char *>(out.data()), out.size());
    }
    QString Text(const char *name) const { return fields.Text(QLatin1String(name)); }
};

} // namespace

TEST_F(GasAnalyserBlock, ReadFillsThePage)
{
    ASSERT_TRUE(ReadGasAnalyserBlock(link.channel, fields, units));
    // The read asks each request once, in the order open settings, serial, calibration, clock,
    // then the four lines.
    EXPECT_EQ(link.asked, (QStringList{"0:c3", "0:c2", "0:c6", "0:c1", "0:c400", "0:c401", "0:c402", "0:c403"}));
    // Each value comes from a scripted answer. The threshold byte 20 shows as "0.20" under
    // promille. Calibration byte 0x0c gives 12 months, "12 мес", which is item index 11.
    const Texts texts = {
        {"DevFWLabeledEdit", "1.23"},        {"DevBlowTimeoutLabeledEdit", "10"},
        {"DevPulseLabeledEdit", "1000"},     {"DevLowResViewLabeledEdit", "3"},
        {"DevHightResViewLabeledEdit", "5"}, {"DevPressLevelLabeledEdit", "40"},
        {"DevResTimeoutLabeledEdit", "1.5"}, {"DevMinResValueLabeledEdit", "0.20"},
        {"DevUnitsLabeledEdit", "BAC (2100:1), промилле"},
        {"DevSerialLabeledEdit", "012345"},  {"DevDateLabeledEdit", "15.03.2024"},
        {"DevTimeLabeledEdit", "07.03.2014 09:05"}, {"VerifyDateLabeledEdit", "01.02.2025"},
        {"VerifyWarnComboBox", "12 мес"},
        {"DevText1Part1Edit", "    ВИРДАН"},  {"DevText1Part2Edit", "Подойдите"},
        {"DevText2Part1Edit", "    Alcohol"}, {"DevText2Part2Edit", "  not found"},
        {"DevText3Part1Edit", ""},            {"DevText3Part2Edit", ""},
        // The first half fills its 16 characters without running into the second, which
        // ends at its zero byte.
        {"DevText4Part1Edit", "ABCDEFGHIJKLMNOP"}, {"DevText4Part2Edit", "QR"},
    };
    EXPECT_EQ(fields.Caption(QStringLiteral("DevMinResValueLabeledEdit")),
              QStringLiteral("Порог срабатывания (промилле BAC):"));
    const Switches switches = {
        {"DevDispOnCheckBox", true},       {"DevSoundOnCheckBox", true},        {"DevExtSoundCheckBox", false},
        {"DevKeybOnCheckBox", true},       {"DevWaitModeOffCheckBox", false},   {"DevSysTestAfter0CheckBox", false},
        {"DevWarnVerifyCheckBox", false},  {"DevTestBreakCheckBox", false},
    };
    ExpectFields(fields, texts, switches);

    // Written back unchanged, the open settings are the same twelve bytes.
    EXPECT_EQ(Encoded().toHex(), QByteArray("d3") + Hex(kOpenSettings).mid(1).toHex());
}

TEST_F(GasAnalyserBlock, EveryFlagBitHasItsSwitch)
{
    // Byte 3 of the answer carries the flags (0x0b in kOpenSettings). Setting one bit at a time
    // must turn on exactly one Dev check box, and encoding must put the same bit back at byte 3 of
    // the request. Each read overwrites all the switches, so fields need no reset between bits.
    for (int bit = 0; bit < 8; ++bit) {
        QByteArray settings = Hex(kOpenSettings);
        settings[3] = static_cast<char>(1 << bit);
        link.On(0, "c3", settings);
        ASSERT_TRUE(ReadGasAnalyserBlock(link.channel, fields, units));
        int on = 0;
        for (const QString &name : fields.Names())
            on += name.startsWith(QLatin1String("Dev")) && fields.IsChecked(name);
        EXPECT_EQ(on, 1) << bit;
        EXPECT_EQ(static_cast<std::uint8_t>(Encoded()[3]), 1 << bit) << bit;
    }
}

TEST_F(GasAnalyserBlock, DecodedTextsOfOddBytes)
{
    struct Case {
        const char *c2, *c6, *c1;
        const char *serial, *made, *verified, *clock;
        int interval;   // item index, -1 none
    };
    // Serial bytes 0a bc de show as "0:;<=>", and the clock's 3f shows as "3?". The month byte is
    // a plain count: 0x24 is 36, giving index 35, while 0x00 and 0x25 (37) select nothing.
    const std::vector<Case> cases = {
        // Nibbles above 9 show as the characters after '9'.
        {"2c 99 0a bc de 1a 0f 9f", "6c 31 12 99 24", "1c 3f 12 99 23 59", "0:;<=>", "1:.0?.209?",
         "31.12.2099", "3?.12.2099 23:59", 35},
        {"2c 00 00 00 01 01 01 00", "6c 01 01 00 01", "1c 01 01 00 00 00", "000001", "01.01.2000", "01.01.2000",
         "01.01.2000 00:00", 0},
        // Months outside 1..36 select no interval.
        {"2c 00 12 34 56 28 02 24", "6c 28 02 24 00", "1c 28 02 24 12 00", "123456", "28.02.2024", "28.02.2024",
         "28.02.2024 12:00", -1},
        {"2c 00 12 34 56 28 02 24", "6c 28 02 24 25", "1c 28 02 24 12 00", "123456", "28.02.2024", "28.02.2024",
         "28.02.2024 12:00", -1},
    };
    for (const Case &c : cases) {
        link.On(0, "c2", c.c2);
        link.On(0, "c6", c.c6);
        link.On(0, "c1", c.c1);
        ASSERT_TRUE(ReadGasAnalyserBlock(link.channel, fields, units)) << c.c2;
        EXPECT_EQ(Text("DevSerialLabeledEdit"), QLatin1String(c.serial));
        EXPECT_EQ(Text("DevDateLabeledEdit"), QLatin1String(c.made));
        EXPECT_EQ(Text("VerifyDateLabeledEdit"), QLatin1String(c.verified));
        EXPECT_EQ(Text("DevTimeLabeledEdit"), QLatin1String(c.clock));
        EXPECT_EQ(fields.ItemIndex(QStringLiteral("VerifyWarnComboBox")), c.interval) << c.c6;
        std::array<std::uint8_t, kCheckIntervalRequest> interval{};
        // The interval request is two bytes: 0xD6, then the item index plus one. No selection
        // therefore sends 0, and 12 months sends 0x0c.
        EXPECT_EQ(EncodeCheckInterval(fields, interval), 2u);
        EXPECT_EQ(interval[0], 0xD6);
        EXPECT_EQ(interval[1], c.interval + 1) << c.c6;
    }
}

// Every fault makes the read fail without touching the page or the Units, even a bad fourth line
// after all other answers were taken. The read stops at the faulty request, so `asked` counts the
// requests up to and including it.
TEST_F(GasAnalyserBlock, AFailedReadChangesNothing)
{
    struct Case {
        const char *name;
        const char *request;
        const char *answer;   // nullptr: no answer
        int asked;
    };
    const std::vector<Case> cases = {
        {"fourth line with another marker", "c403", "4d 41 42 43 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f 50 "
                                                      "51 52 53 54 55 56 57 58 59 5a 5b 5c 5d 5e 5f 60", 8},
        {"open settings one byte short", "c3", "3c 01 23 0b 0a e8 03 14 03 05 28 0f", 1},
        {"serial without the date", "c2", "2c 00 01 23 45", 2},
        {"calibration refused", "c6", "02", 3},
        {"no clock", "c1", nullptr, 4},
        {"line short by a byte", "c401", "4c 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 "
                                         "20 20 20 20 20 20 20 20", 6},
    };
    for (const Case &c : cases) {
        // A separate link with a copy of the answers leaves the fixture's script intact for the
        // other cases.
        ScriptedLink faulty;
        faulty.answers = link.answers;
        if (c.answer)
            faulty.On(0, c.request, c.answer);
        else
            faulty.answers.remove(QStringLiteral("0:") + QLatin1String(c.request));
        ASSERT_TRUE(faulty.channel.Open());
        MemoryFields page;
        page.SetText(QStringLiteral("DevSerialLabeledEdit"), QStringLiteral("777777"));
        page.SetText(QStringLiteral("DevText1Part1Edit"), QStringLiteral("как было"));
        Units state;
        // The units code and threshold are set to values no answer produces, so any write to the
        // Units would show.
        state.SetUnitsCode(0x10);
        state.SetThresholdRaw(9);
        const QStringList before = Snapshot(page);
        EXPECT_FALSE(ReadGasAnalyserBlock(faulty.channel, page, state)) << c.name;
        EXPECT_EQ(faulty.asked.size(), c.asked) << c.name;
        EXPECT_EQ(Snapshot(page), before) << c.name;
        EXPECT_EQ(state.UnitsCode(), 0x10) << c.name;
        EXPECT_EQ(state.ThresholdRaw(), 9) << c.name;
    }
}

TEST_F(GasAnalyserBlock, BlowTimeGoesToTheNearestHalfSecond)
{
    ASSERT_TRUE(ReadGasAnalyserBlock(link.channel, fields, units));
    const std::vector<std::pair<const char *, int>> cases = {
        {"1.2", 10}, {"1.25", 15}, {"1.3", 15}, {"1.7", 15}, {"1.75", 20}, {"1.5", 15},
        {"0", 0},    {"0.2", 0},   {"25.5", 255}, {"25.7", 255},
    };
    for (const auto &[text, byte] : cases) {
        fields.SetText(QStringLiteral("DevResTimeoutLabeledEdit"), QLatin1String(text));
        const QByteArray encoded = Encoded();
        ASSERT_FALSE(encoded.isEmpty()) << text;
        EXPECT_EQ(static_cast<std::uint8_t>(encoded[11]), byte) << text;
    }
}

TEST_F(GasAnalyserBlock, AFieldThatFailsStopsTheEncoderAndIsNamed)
{
    struct Case {
        const char *field;
        const char *text;
        bool marked;
    };
    // Every case is refused: empty, fractional, negative or non-numeric texts, and values past
    // their byte or bytes, such as 65536 for the two-byte pulse or 256 for a one-byte time.
    const std::vector<Case> cases = {
        {"DevBlowTimeoutLabeledEdit", "", true},
        {"DevBlowTimeoutLabeledEdit", "1.5", true},
        // Negative numbers, -1 too, and numbers past their bytes would send
        // other values: refused and marked like any other.
        {"DevBlowTimeoutLabeledEdit", "-1", true},
        {"DevBlowTimeoutLabeledEdit", "-5", true},
        {"DevBlowTimeoutLabeledEdit", "300", true},
        {"DevPulseLabeledEdit", "65536", true},
        {"DevLowResViewLabeledEdit", "256", true},
        {"DevHightResViewLabeledEdit", "x", true},
        {"DevPressLevelLabeledEdit", "1000", true},
        {"DevResTimeoutLabeledEdit", "1,5", true},
        {"DevResTimeoutLabeledEdit", "-0.5", true},
        {"DevResTimeoutLabeledEdit", "25.75", true},
        {"DevMinResValueLabeledEdit", "0.04", true},
        {"DevMinResValueLabeledEdit", "3.00", true},
        {"DevMinResValueLabeledEdit", "", true},
        {"DevFWLabeledEdit", "abc", true},
        {"DevFWLabeledEdit", "1.2", true},
        {"DevFWLabeledEdit", "123.45", true},
    };
    for (const Case &c : cases) {
        // Reading again before each case restores every field to an accepted value, so only the
        // probed field can fail.
        ASSERT_TRUE(ReadGasAnalyserBlock(link.channel, fields, units));
        fields.SetText(QLatin1String(c.field), QLatin1String(c.text));
        QString failed;
        EXPECT_TRUE(Encoded(&failed).isEmpty()) << c.field << " " << c.text;
        EXPECT_EQ(failed, QLatin1String(c.field)) << c.text;
        EXPECT_EQ(fields.Marked(), c.marked ? QStringList{QLatin1String(c.field)} : QStringList()) << c.text;
        // The mark is cleared after each encoder call, because EncodeGasAnalyserBlocks marks the
        // field again and the next case expects only its own mark.
        fields.Unmark(QLatin1String(c.field));
        GasAnalyserRequests requests;
        EXPECT_FALSE(EncodeGasAnalyserBlocks(fields, units, requests)) << c.field;
        fields.Unmark(QLatin1String(c.field));
    }

    // Of two wrong fields only the first in the encoder's order is marked.
    ASSERT_TRUE(ReadGasAnalyserBlock(link.channel, fields, units));
    // The pulse (bytes 5 and 6) is encoded before the pressure (byte 10), so the encoder stops at
    // the pulse and never reaches or marks the pressure.
    fields.SetText(QStringLiteral("DevPressLevelLabeledEdit"), QString());
    fields.SetText(QStringLiteral("DevPulseLabeledEdit"), QString());
    EXPECT_TRUE(Encoded().isEmpty());
    EXPECT_EQ(fields.Marked(), QStringList{QStringLiteral("DevPulseLabeledEdit")});
}

TEST_F(GasAnalyserBlock, ValuesAtTheEdgesOfTheirBytes)
{
    ASSERT_TRUE(ReadGasAnalyserBlock(link.channel, fields, units));
    const std::vector<std::pair<const char *, const char *>> edges = {
        {"DevBlowTimeoutLabeledEdit", "255"}, {"DevPulseLabeledEdit", "65535"},  {"DevLowResViewLabeledEdit", "0"},
        {"DevHightResViewLabeledEdit", "255"}, {"DevPressLevelLabeledEdit", "255"},
        {"DevMinResValueLabeledEdit", "2.55"}, {"DevFWLabeledEdit", "12.34"},
    };
    for (const auto &[name, text] : edges)
        fields.SetText(QLatin1String(name), QLatin1String(text));
    // The largest values fill their bytes with 0xff. Pulse 65535 fills both of its bytes, the
    // low-result time of 0 gives 00, version 12.34 gives 12 34, and the flags and blow time keep
    // their read values 0b and 0f.
    EXPECT_EQ(Encoded().toHex(' '), QByteArray("d3 12 34 0b ff ff ff ff 00 ff ff 0f 30"));
    fields.SetText(QStringLiteral("DevFWLabeledEdit"), QString());   // never read: sent as 1.00
    EXPECT_EQ(Encoded().left(3).toHex(' '), QByteArray("d3 01 00"));
    // Characters after '9' map back to nibbles, so ':' gives A and '?' gives F, reversing how a
    // read shows them.
    fields.SetText(QStringLiteral("DevFWLabeledEdit"), QStringLiteral("1:.0?"));   // shown from nibbles A and F
    EXPECT_EQ(Encoded().left(3).toHex(' '), QByteArray("d3 1a 0f"));
}

// Each line request is 34 bytes: 0xd4, the line number, then 32 bytes of code page 1251. Four
// lines make 136. Each half is padded with blanks or cut to 16 characters.
TEST_F(GasAnalyserBlock, DisplayTextsInCodePage1251PaddedWithBlanks)
{
    const QString cyrillic16 = QStringLiteral("Ёлки-палки ЖЩЪЫЯ");
    ASSERT_EQ(cyrillic16.size(), 16);
    fields.SetText(QStringLiteral("DevText1Part1Edit"), cyrillic16);
    fields.SetText(QStringLiteral("DevText1Part2Edit"), QStringLiteral("ёжик в тумане 12"));
    fields.SetText(QStringLiteral("DevText2Part1Edit"), QStringLiteral("  Выход"));
    fields.SetText(QStringLiteral("DevText4Part2Edit"), QStringLiteral("longer than sixteen"));
    GasAnalyserRequests requests;
    EXPECT_EQ(EncodeDisplayTexts(fields, requests), 136u);
    const auto line = [&](int n) {
        return QByteArray(reinterpret_cast<const char *>(requests.lines[n].data()), kDisplayLineRequest);
    };
    EXPECT_EQ(line(0), Hex("d4 00") + vrd::link::EncodeCp1251(cyrillic16 + QStringLiteral("ёжик в тумане 12")));
    // "  Выход" is 7 characters, so 9 blanks finish its half and 16 more fill the empty second
    // half, 25 in all.
    EXPECT_EQ(line(1), Hex("d4 01") + vrd::link::EncodeCp1251(QStringLiteral("  Выход")) + QByteArray(25, ' '));
    EXPECT_EQ(line(2), Hex("d4 02") + QByteArray(32, ' '));
    // The untouched first half becomes 16 blanks, and "longer than sixteen" is cut to its first 16
    // characters.
    EXPECT_EQ(line(3), Hex("d4 03") + QByteArray(16, ' ') + "longer than sixt");

    // What was written reads back the same.
    link.On(0, "c400", QByteArray::fromHex("4c") + line(0).mid(2));
    link.On(0, "c401", QByteArray::fromHex("4c") + line(1).mid(2));
    ASSERT_TRUE(ReadGasAnalyserBlock(link.channel, fields, units));
    EXPECT_EQ(Text("DevText1Part1Edit"), cyrillic16);
    EXPECT_EQ(Text("DevText1Part2Edit"), QStringLiteral("ёжик в тумане 12"));
    EXPECT_EQ(Text("DevText2Part1Edit"), QStringLiteral("  Выход"));
}

TEST_F(GasAnalyserBlock, WriteSendsEachRequestUntilOneIsRefused)
{
    ASSERT_TRUE(ReadGasAnalyserBlock(link.channel, fields, units));
    GasAnalyserRequests requests;
    ASSERT_TRUE(EncodeGasAnalyserBlocks(fields, units, requests));
    const QString open = QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(requests.openSettings.data()),
                                                        kOpenSettingsRequest).toHex());
    QStringList lines;
    for (const auto &l : requests.lines)
        lines << QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(l.data()), kDisplayLineRequest).toHex());
    EXPECT_EQ(open, QStringLiteral("d3") + QString::fromLatin1(Hex(kOpenSettings).mid(1).toHex()));
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("d403")));

    // The requests go in order: open settings, the check interval (d60c for 12 months), then the
    // four lines, six in all. Refusing request `refused` with 02 must stop the write right after
    // it and make it fail. A value of -1 refuses none, so all six are sent and the write succeeds.
    for (int refused = -1; refused < 6; ++refused) {
        ScriptedLink terminal;
        const QStringList all = QStringList{open, QStringLiteral("d60c")} + lines;
        for (int i = 0; i < all.size(); ++i)
            terminal.On(0, all[i].toLatin1().constData(), i == refused ? "02" : "01");
        ASSERT_TRUE(terminal.channel.Open());
        EXPECT_EQ(WriteGasAnalyserBlocks(terminal.channel, requests), refused < 0) << refused;
        QStringList expected;
        for (int i = 0; i < all.size() && (refused < 0 || i <= refused); ++i)
            expected << QStringLiteral("0:") + all[i];
        EXPECT_EQ(terminal.asked, expected) << refused;
    }
}
