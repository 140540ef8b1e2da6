// The interface unit's settings: its four reads, the fields of the 32-byte
// block, the rule table behind it, the texts, and the frames written back.

#include "support.h"

#include "setup/core/interfaceblock.h"
#include "setup/core/memoryfields.h"
#include "setup/core/ruletable.h"

#include "link/devicetext.h"

#include <gtest/gtest.h>

using namespace vrd::setup;
using namespace vrd::setup::test;

namespace {

// The 0xC3 payload without rules; every byte survives a read and a write.
QByteArray Block()
{
    return Hex("3c 01 23"   // version 1.23
               " a5"        // outputs 1, 3 high; 2, 4 pulsed
               " d3"        // copy, tamper 1, save single, in parity, save code
               " e8 03"     // outputs' pulse 1000 ms
               " 1a 22"     // 26 bits out, 34 in
               " 0c 01 2c 00 00 00 00 ff"     // base code
               " 07 ff ff 01 02 03 04 05"     // test card
               " 64 00 d0 07 ff ff 34 12");   // 100 us, 2000 us, 65535 ms, 4660 ms
}

// Rules 1..n as (n, 255 - n).
QByteArray Rules(int count, int from = 1)
{
    // Rule i becomes bytes i, 255 - i. For example, Rules(2, 4) is 04 fb 05 fa, so consecutive
    // calls produce the same bytes Numbered() builds as rules.
    QByteArray bytes;
    for (int i = from; i < from + count; ++i)
        bytes.append(char(i)).append(char(255 - i));
    return bytes;
}

QByteArray TextAnswer()
{
    return QByteArray(1, 0x5C) + vrd::link::WriteDeviceText(QStringLiteral("Выход"), 16)
           + QByteArray("Open\0junk", 9) + QByteArray(7, 'x') + QByteArray(16, ' ')
           + vrd::link::EncodeCp1251(QStringLiteral("Шестнадцать букв"));
}

// Scripts unit 1 to answer c2 to c5 and opens the channel before each test. Tests re-register a
// request to change one answer.
struct InterfaceBlock : ::testing::Test {
    ScriptedLink link;
    MemoryFields fields;
    RuleTable table;

    void SetUp() override
    {
        link.On(1, "c2", "2c 00 12 34 56");
        link.On(1, "c3", Block() + Rules(3));
        // The block carries rules 1 to 3 and this answer rules 4 and 5, so a full read yields
        // Numbered(5).
        link.On(1, "c4", QByteArray(1, 0x4C) + Rules(2, 4));
        link.On(1, "c5", TextAnswer());
        ASSERT_TRUE(link.channel.Open());
    }

    bool Read() { return ReadInterfaceBlock(link.channel, fields, table); }

    // The encoded block bytes 1..32, or empty when a field failed.
    QByteArray Encoded(QString *failed = nullptr)
    {
        std::array<std::uint8_t, kInterfaceSettingsRequest> out{};
        if (EncodeInterfaceSettings(fields, out, failed) == 0)
            return {};
        EXPECT_EQ(out[0], 0xD3);
        return QByteArray(reinterpret_cast<const char *>(out.data()) + 1, kInterfaceBlockBytes);
    }
    QString Text(const char *name) const { return fields.Text(QLatin1String(name)); }
};

std::vector<Rule> Numbered(int count)
{
    std::vector<Rule> rules;
    for (int i = 1; i <= count; ++i)
        rules.push_back(Rule{std::uint8_t(i), std::uint8_t(255 - i)});
    return rules;
}

} // namespace

TEST_F(InterfaceBlock, ReadFillsThePageAndTheRuleTable)
{
    // Preloading nine rules shows that a read replaces the table rather than adding to it.
    table.Replace(Numbered(9));
    ASSERT_TRUE(Read());
    // Exactly one request of each kind, in this order.
    EXPECT_EQ(link.asked, (QStringList{"1:c2", "1:c3", "1:c4", "1:c5"}));
    // Serial bytes 12 34 56 after the skipped 00 read as digits "123456". Two-byte values come low
    // byte first, so 34 12 gives 4660. The test-card bytes 0c 01 2c read as 12, 1 and 44.
    const Texts texts = {
        {"ControlSerialLabeledEdit", "123456"},   {"ControlFWLabeledEdit", "1.23"},
        {"ControlOutDurLabeledEdit", "1000"},      {"WiegandOutBitsLabeledEdit", "26"},
        {"WiegandInBitsLabeledEdit", "34"},        {"ControlTestCardOut1Edit", "12"},
        {"ControlTestCardOut2Edit", "1"},          {"ControlTestCardOut3Edit", "44"},
        {"ControlTestCardOut8Edit", "255"},        {"ControlTestCard1Edit", "7"},
        {"ControlTestCard2Edit", "255"},           {"ControlTestCard8Edit", "5"},
        {"WiegandOutDurLabeledEdit", "100"},       {"WiegandOutPeriodLabeledEdit", "2000"},
        {"WiegandOutTimeoutLabeledEdit", "65535"}, {"WiegandInTimeoutLabeledEdit", "4660"},
        {"ControlText1Part1Edit", "Выход"},        {"ControlText1Part2Edit", "Open"},
        {"ControlText2Part1Edit", ""},             {"ControlText2Part2Edit", "Шестнадцать букв"},
    };
    const Switches switches = {
        {"ControlCopyFromMainCheckBox", true},  {"WiegandSaveCodeSinglCheckBox", true},
        {"WiegandOutEvenBitsCheckBox", false},  {"WiegandInEvenBitsCheckBox", true},
        {"WiegandSaveCodeCheckBox", true},
    };
    ExpectFields(fields, texts, switches);
    // 0xA5: levels 1, 0, 1, 0 and modes 0, 1, 0, 1; 0xD3: tamper 1 normal, 2 and 3 alarm.
    const std::pair<const char *, int> lists[] = {
        {"CopyOut1ComboBox", 1},          {"CopyOut2ComboBox", 0},          {"CopyOut3ComboBox", 1},
        {"CopyOut4ComboBox", 0},          {"ControlWorkModeOut1ComboBox", 0}, {"ControlWorkModeOut2ComboBox", 1},
        {"ControlWorkModeOut3ComboBox", 0}, {"ControlWorkModeOut4ComboBox", 1}, {"ControlTamper1ComboBox", 1},
        {"ControlTamper2ComboBox", 0},    {"ControlTamper3ComboBox", 0},
    };
    for (const auto &[name, index] : lists)
        EXPECT_EQ(fields.ItemIndex(QLatin1String(name)), index) << name;

    EXPECT_EQ(table.Rules(), Numbered(5));
    // A read that yields rules selects the first one; with no rules Current() is -1.
    EXPECT_EQ(table.Current(), 0);
    // A read followed by an encode gives back the 32 block bytes unchanged.
    EXPECT_EQ(Encoded().toHex(' '), Block().mid(1).toHex(' '));
}

TEST_F(InterfaceBlock, RulesOfBothAnswers)
{
    struct Case {
        const char *name;
        QByteArray first;   // rule bytes after the 0xC3 block
        QByteArray more;    // the 0xC4 payload
        std::vector<Rule> rules;
    };
    // The second answer's first byte is 0x4C or 0, and rules may follow either. An odd trailing
    // byte in either answer is dropped, and rules past 128 in total are discarded.
    const std::vector<Case> cases = {
        {"none", {}, Hex("4c"), {}},
        {"marker 0 alone adds no rule", Rules(1), Hex("00"), Numbered(1)},
        {"marker 0 followed by rules", Rules(2), QByteArray(1, 0) + Rules(1, 3), Numbered(3)},
        {"all in the second", {}, QByteArray(1, 0x4C) + Rules(3), Numbered(3)},
        {"odd byte of the first dropped", Rules(2) + Hex("77"), QByteArray(1, 0x4C) + Rules(1, 3), Numbered(3)},
        {"odd byte of the second dropped", Rules(1), QByteArray(1, 0x4C) + Rules(1, 2) + Hex("77"), Numbered(2)},
        {"108 and 20: beyond 128 dropped", Rules(108), QByteArray(1, 0x4C) + Rules(30, 109), Numbered(128)},
    };
    for (const Case &c : cases) {
        // Re-registering replaces the fixture's answer for the same request.
        link.On(1, "c3", Block() + c.first);
        link.On(1, "c4", c.more);
        table.Replace(Numbered(4));
        ASSERT_TRUE(Read()) << c.name;
        EXPECT_EQ(table.Rules(), c.rules) << c.name;
        EXPECT_EQ(table.Current(), c.rules.empty() ? -1 : 0) << c.name;
    }
}

TEST_F(InterfaceBlock, AFailedReadChangesNothing)
{
    struct Case {
        const char *name;
        const char *request;
        QByteArray answer;   // empty: no answer
        int asked;
    };
    const std::vector<Case> cases = {
        {"serial with another marker", "c2", Hex("3c 00 12 34 56"), 1},
        {"serial short", "c2", Hex("2c 00 12 34"), 1},
        {"block a byte short", "c3", Block().left(32), 2},
        {"no block", "c3", QByteArray(), 2},
        {"rules with marker 2", "c4", Hex("02"), 3},
        {"rules with the block's marker", "c4", QByteArray(1, 0x3C) + Rules(2), 3},
        {"no rules", "c4", QByteArray(), 3},
        {"texts a byte short", "c5", TextAnswer().left(64), 4},
        {"texts with another marker", "c5", QByteArray(1, 0x4C) + TextAnswer().mid(1), 4},
    };
    // Each case starts a fresh link from the fixture's answers with one answer spoiled. asked
    // shows that the read stops at the failing request, and the page and rule table keep their
    // preset values even when earlier answers were good.
    for (const Case &c : cases) {
        ScriptedLink faulty;
        faulty.answers = link.answers;
        if (c.answer.isEmpty())
            faulty.answers.remove(QStringLiteral("1:%1").arg(QLatin1String(c.request)));
        else
            faulty.On(1, c.request, c.answer);
        ASSERT_TRUE(faulty.channel.Open());
        MemoryFields page;
        page.SetText(QStringLiteral("ControlOutDurLabeledEdit"), QStringLiteral("77"));
        RuleTable rules;
        rules.Replace(Numbered(3));
        const QStringList before = Snapshot(page);
        EXPECT_FALSE(ReadInterfaceBlock(faulty.channel, page, rules)) << c.name;
        EXPECT_EQ(faulty.asked.size(), c.asked) << c.name;
        EXPECT_EQ(Snapshot(page), before) << c.name;
        EXPECT_EQ(rules.Rules(), Numbered(3)) << c.name;
    }
}

TEST_F(InterfaceBlock, IdentityTexts)
{
    struct Case {
        const char *serial;   // 0xC2 payload after the marker
        const char *version;  // block bytes 1..2
        const char *serialText;
        const char *versionText;
        const char *sent;     // version bytes written back
    };
    const std::vector<Case> cases = {
        {"00 12 34 56", "01 23", "123456", "1.23", "0123"},
        {"99 01 02 03", "10 05", "010203", "10.05", "1005"},
        {"00 00 00 00", "00 07", "000000", "0.07", "0007"},
        {"00 ab cd ef", "01 00", ":;<=>?", "1.00", "0100"},
    };
    for (const Case &c : cases) {
        // The first serial byte is ignored even when it is 99. Each of the other three bytes gives
        // two digits, one per nibble, counting up from '0', so ab cd ef shows as ":;<=>?".
        link.On(1, "c2", QByteArray(1, 0x2C) + Hex(c.serial));
        link.On(1, "c3", Hex("3c") + Hex(c.version) + Block().mid(3));
        ASSERT_TRUE(Read());
        EXPECT_EQ(Text("ControlSerialLabeledEdit"), QLatin1String(c.serialText));
        // The version's first byte loses a leading zero ("0.07") and the second keeps two digits
        // ("10.05"), while the request sends both bytes back as read.
        EXPECT_EQ(Text("ControlFWLabeledEdit"), QLatin1String(c.versionText));
        EXPECT_EQ(Encoded().left(2).toHex(), QByteArray(c.sent)) << c.versionText;
    }
    // The version field as typed is sent back as its BCD bytes.
    const std::pair<const char *, const char *> typed[] = {{"1.00", "0100"}, {"12.34", "1234"}, {"", "0100"}};
    // Per this table, "1.00" and an empty field both send 01 00, and "12.34" sends 12 34.
    for (const auto &[text, sent] : typed) {
        fields.SetText(QStringLiteral("ControlFWLabeledEdit"), QLatin1String(text));
        EXPECT_EQ(Encoded().left(2).toHex(), QByteArray(sent)) << text;
    }
}

TEST_F(InterfaceBlock, EveryFieldAtTheEdgesOfItsBits)
{
    ASSERT_TRUE(Read());
    struct Case {
        const char *field;
        const char *text;
        int offset;   // block byte
        const char *bytes;
    };
    // offset counts block bytes from 1, hence mid(offset - 1). Two-byte fields go low byte first,
    // so 258 encodes as 02 01 and 256 as 00 01.
    const std::vector<Case> cases = {
        {"ControlOutDurLabeledEdit", "0", 5, "0000"},       {"ControlOutDurLabeledEdit", "65535", 5, "ffff"},
        {"ControlOutDurLabeledEdit", "258", 5, "0201"},     {"WiegandOutBitsLabeledEdit", "255", 7, "ff"},
        {"WiegandInBitsLabeledEdit", "0", 8, "00"},         {"ControlTestCardOut1Edit", "255", 9, "ff"},
        {"ControlTestCardOut8Edit", "0", 16, "00"},         {"ControlTestCard1Edit", "0", 17, "00"},
        {"ControlTestCard8Edit", "255", 24, "ff"},          {"WiegandOutDurLabeledEdit", "65535", 25, "ffff"},
        {"WiegandOutPeriodLabeledEdit", "1", 27, "0100"},   {"WiegandOutTimeoutLabeledEdit", "256", 29, "0001"},
        {"WiegandInTimeoutLabeledEdit", "0", 31, "0000"},
    };
    for (const Case &c : cases) {
        const QString before = Text(c.field);
        fields.SetText(QLatin1String(c.field), QLatin1String(c.text));
        const QByteArray expected = Hex(c.bytes);
        EXPECT_EQ(Encoded().mid(c.offset - 1, expected.size()).toHex(), expected.toHex()) << c.field << " " << c.text;
        // Restoring the field keeps the cases independent of each other.
        fields.SetText(QLatin1String(c.field), before);
    }

    // Each list and switch its own bit.
    const char *const output[8] = {"CopyOut1ComboBox",         "CopyOut2ComboBox",         "CopyOut3ComboBox",
                                   "CopyOut4ComboBox",         "ControlWorkModeOut1ComboBox", "ControlWorkModeOut2ComboBox",
                                   "ControlWorkModeOut3ComboBox", "ControlWorkModeOut4ComboBox"};
    const char *const flag[8] = {"ControlCopyFromMainCheckBox", "ControlTamper1ComboBox",
                                 "ControlTamper2ComboBox",      "ControlTamper3ComboBox",
                                 "WiegandSaveCodeSinglCheckBox", "WiegandOutEvenBitsCheckBox",
                                 "WiegandInEvenBitsCheckBox",   "WiegandSaveCodeCheckBox"};
    // A list with no item selected (as a settings file can leave it) sets its
    // bit like any index but 0.
    for (const int chosen : {1, -1}) {
        for (int bit = 0; bit < 8; ++bit) {
            for (int other = 0; other < 8; ++other) {
                // For each bit, only that bit's control is set and all seven others are cleared.
                // Block byte 3 (encoded[2]) and byte 4 (encoded[3]) must then equal exactly 1 <<
                // bit.
                fields.SetItemIndex(QLatin1String(output[other]), other == bit ? chosen : 0);
                const QString name = QLatin1String(flag[other]);
                if (name.endsWith(QLatin1String("ComboBox")))
                    fields.SetItemIndex(name, other == bit ? chosen : 0);
                else
                    fields.SetChecked(name, other == bit);
            }
            const QByteArray encoded = Encoded();
            EXPECT_EQ(std::uint8_t(encoded[2]), 1 << bit) << output[bit] << " " << chosen;
            EXPECT_EQ(std::uint8_t(encoded[3]), 1 << bit) << flag[bit] << " " << chosen;
        }
    }
}

TEST_F(InterfaceBlock, NumbersOutsideTheirBitsAreRefusedNotCut)
{
    struct Case {
        const char *field;
        const char *text;
        bool marked;
    };
    // Empty text, a fraction, letters and negative numbers are refused like values too wide for
    // the field, and the refused field is the only one marked.
    const std::vector<Case> cases = {
        // 70000 would reach the unit as 4464, 300 as 44.
        {"ControlOutDurLabeledEdit", "70000", true},     {"WiegandOutTimeoutLabeledEdit", "65536", true},
        {"ControlTestCard3Edit", "300", true},           {"WiegandInBitsLabeledEdit", "256", true},
        {"ControlTestCardOut8Edit", "", true},           {"WiegandOutPeriodLabeledEdit", "1.5", true},
        {"WiegandInTimeoutLabeledEdit", "abc", true},    {"ControlFWLabeledEdit", "x.yz", true},
        // Negative numbers are out of range, -1 like the others.
        {"ControlTestCard1Edit", "-1", true},           {"WiegandOutBitsLabeledEdit", "-2", true},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(Read());
        fields.SetText(QLatin1String(c.field), QLatin1String(c.text));
        QString failed;
        EXPECT_TRUE(Encoded(&failed).isEmpty()) << c.field << " " << c.text;
        EXPECT_EQ(failed, QLatin1String(c.field)) << c.text;
        EXPECT_EQ(fields.Marked(), c.marked ? QStringList{QLatin1String(c.field)} : QStringList()) << c.text;
        // Unmarking clears the mark so the next case checks only its own field.
        fields.Unmark(QLatin1String(c.field));
    }
    // The first failing field in the block's order is the one named.
    ASSERT_TRUE(Read());
    // Test-card output 2 (block byte 10) comes before the input timeout (byte 31) in the block, so
    // it is the one named, whatever order the fields were set in.
    fields.SetText(QStringLiteral("WiegandInTimeoutLabeledEdit"), QStringLiteral("x"));
    fields.SetText(QStringLiteral("ControlTestCardOut2Edit"), QStringLiteral("x"));
    QString failed;
    InterfaceRequests requests;
    EXPECT_FALSE(EncodeInterfaceBlocks(fields, table, requests, &failed));
    EXPECT_EQ(failed, QStringLiteral("ControlTestCardOut2Edit"));
}

TEST_F(InterfaceBlock, TextsAreSixteenBlankPaddedBytes)
{
    const std::pair<const char *, QByteArray> cases[] = {
        {"Выход", vrd::link::EncodeCp1251(QStringLiteral("Выход")) + QByteArray(11, ' ')},
        {"", QByteArray(16, ' ')},
        {"Шестнадцать букв и ещё", vrd::link::EncodeCp1251(QStringLiteral("Шестнадцать букв"))},
    };
    for (const auto &[text, bytes] : cases) {
        fields.SetText(QStringLiteral("ControlText2Part1Edit"), QString::fromUtf8(text));
        std::array<std::uint8_t, kInterfaceTextsRequest> out{};
        // The request is D5 then four 16-byte lines; out + 33 skips the marker and the first two
        // lines to reach ControlText2Part1Edit.
        ASSERT_EQ(EncodeInterfaceTexts(fields, out), 65u);
        EXPECT_EQ(out[0], 0xD5);
        EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(out.data()) + 33, 16).toHex(' '), bytes.toHex(' '))
            << text;
    }
    // A received line as shown: up to its zero byte, without trailing blanks
    // and control codes; other characters stay.
    const std::pair<QByteArray, const char *> received[] = {
        {QByteArray(16, ' '), ""},
        {QByteArray("Go\t\r\n\x1f") + QByteArray(10, ' '), "Go"},
        {QByteArray("Stop\x7f") + QByteArray(11, ' '), "Stop\x7f"},
        {QByteArray("Stop\xa0") + QByteArray(11, '\0'), "Stop\u00a0"},
        {QByteArray(1, '\0') + "Hidden" + QByteArray(9, 'x'), ""},
    };
    for (const auto &[line, shown] : received) {
        QByteArray answer = TextAnswer();
        ASSERT_EQ(line.size(), 16);
        // Offset 1 + 32 skips the marker and the first two lines.
        answer.replace(1 + 32, 16, line);
        link.On(1, "c5", answer);
        ASSERT_TRUE(Read());
        EXPECT_EQ(Text("ControlText2Part1Edit"), QString::fromUtf8(shown)) << line.toHex(' ').constData();
    }
    link.On(1, "c5", TextAnswer());

    // Read back: the received lines as shown, then as sent.
    ASSERT_TRUE(Read());
    std::array<std::uint8_t, kInterfaceTextsRequest> out{};
    EncodeInterfaceTexts(fields, out);
    QByteArray expected = TextAnswer().mid(1);
    // Only the "Open" line changes on the way back: the junk after its zero byte is not sent, and
    // blanks pad it to 16 bytes.
    expected.replace(16, 16, QByteArray("Open") + QByteArray(12, ' '));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(out.data()) + 1, 64).toHex(' '), expected.toHex(' '));
}

TEST_F(InterfaceBlock, RuleFramesByTableSize)
{
    struct Case {
        int rules;
        QStringList sent;   // commands after D3 and D5, with their rule counts
    };
    // Rules go out in d4 frames of at most 64 each. An empty table sends no d4 frame, and D3 and
    // D5 go out first whatever the table size.
    const std::vector<Case> cases = {
        {0, {}}, {1, {"d4:1"}}, {64, {"d4:64"}}, {65, {"d4:64", "d4:1"}}, {128, {"d4:64", "d4:64"}},
    };
    ASSERT_TRUE(Read());
    for (const Case &c : cases) {
        table.Replace(Numbered(c.rules));
        // The selected rule survives encoding; an empty table reports -1.
        table.SetCurrent(c.rules / 2);
        InterfaceRequests requests;
        ASSERT_TRUE(EncodeInterfaceBlocks(fields, table, requests));
        EXPECT_EQ(table.Current(), c.rules == 0 ? -1 : c.rules / 2);

        ScriptedLink unit;
        // Records each frame's payload by stripping the first 4 bytes and the last byte, then
        // answers 01 to every frame so the whole write proceeds.
        unit.driver.responder = [&unit](const QByteArray &frame) {
            unit.asked << QString::fromLatin1(frame.mid(4, frame.size() - 5).toHex());
            return AnswerFrame(1, Hex("01"));
        };
        ASSERT_TRUE(unit.channel.Open());
        EXPECT_TRUE(WriteInterfaceBlock(unit.channel, requests)) << c.rules;
        ASSERT_EQ(unit.asked.size(), 2 + c.sent.size()) << c.rules;
        // Whole payloads in hex: 0xD3 and its 32 bytes, 0xD5 and its 64.
        EXPECT_TRUE(unit.asked[0].startsWith(QLatin1String("d3")));
        EXPECT_EQ(unit.asked[0].size(), 2 * 33);
        EXPECT_TRUE(unit.asked[1].startsWith(QLatin1String("d5")));
        EXPECT_EQ(unit.asked[1].size(), 2 * 65);
        QStringList sent;
        QByteArray rules;
        for (int i = 2; i < unit.asked.size(); ++i) {
            const QByteArray payload = QByteArray::fromHex(unit.asked[i].toLatin1());
            // A d4 payload of 2n + 1 bytes carries n rules.
            sent << QStringLiteral("%1:%2").arg(QLatin1String(payload.left(1).toHex())).arg((payload.size() - 1) / 2);
            rules += payload.mid(1);
        }
        EXPECT_EQ(sent, c.sent) << c.rules;
        // Joined across frames, the rule bytes keep the table's order with none lost or repeated.
        EXPECT_EQ(rules.toHex(), Rules(c.rules).toHex()) << c.rules;
        for (const QByteArray &frame : unit.driver.frames)
            EXPECT_EQ(frame[2], 1);
    }
}

TEST_F(InterfaceBlock, TheFirstRefusalStopsTheWrite)
{
    ASSERT_TRUE(Read());
    // With 100 rules the write sends four frames: d3, d5, then d4 with 64 rules and d4 with 36.
    table.Replace(Numbered(100));
    InterfaceRequests requests;
    ASSERT_TRUE(EncodeInterfaceBlocks(fields, table, requests));
    // The answer to the nth frame is refused (0 or 2) or missing; the frames after it are not sent.
    struct Case {
        int refused;
        const char *answer;
    };
    // The nth frame gets 02, 00 or no answer, and asked must be exactly the first n requests.
    // Since Case is captured by value, each lambda keeps its own refusal point.
    for (const Case c : {Case{1, "02"}, Case{2, "00"}, Case{3, "02"}, Case{4, ""}}) {
        ScriptedLink unit;
        unit.driver.responder = [&unit, c](const QByteArray &frame) {
            unit.asked << QString::fromLatin1(frame.mid(4, 1).toHex());
            return AnswerFrame(1, Hex(unit.asked.size() == c.refused ? c.answer : "01"));
        };
        if (QByteArray(c.answer).isEmpty()) {
            // When no answer is wanted, the first responder is replaced by one that returns an
            // empty frame at the nth request.
            unit.driver.responder = [&unit, c](const QByteArray &frame) {
                unit.asked << QString::fromLatin1(frame.mid(4, 1).toHex());
                return unit.asked.size() == c.refused ? QByteArray() : AnswerFrame(1, Hex("01"));
            };
        }
        ASSERT_TRUE(unit.channel.Open());
        EXPECT_FALSE(WriteInterfaceBlock(unit.channel, requests)) << c.refused;
        EXPECT_EQ(unit.asked, (QStringList{"d3", "d5", "d4", "d4"}.mid(0, c.refused))) << c.refused;
    }
}
