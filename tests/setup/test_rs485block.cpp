// The RS-485 unit's settings block: its read with the presence query, the
// fields of its 140 bytes, encoding and writing.

#include "support.h"

#include "setup/core/memoryfields.h"
#include "setup/core/rs485block.h"

#include "link/devicetext.h"

#include <gtest/gtest.h>

using namespace vrd::setup;
using namespace vrd::setup::test;

namespace {

// A block every byte of which survives a read and a write unchanged.
QByteArray Block()
{
    // Byte 0 is the 0x3C marker of a block answer and bytes 1..140 are the settings, so block byte
    // k lands at index k - 1 of what Encoded returns.
    QByteArray b(kRs485BlockBytes + 1, '\0');
    b[0] = 0x3C;
    b[1] = 0x02;   // version 2.10
    b[2] = 0x10;
    // Bits 0..2 hold the input less one (2 here, shown as 3); 0x2A also sets bit 3 and bit 5 and
    // leaves bit 4 and bits 6..7 clear.
    b[3] = 0x2A;   // input 3, coding required, start/end blocked
    // Tenths of a second: 25 is shown as 2.5.
    b[4] = 25;     // latch period 2.5 s
    b[5] = 3;
    b[6] = 5;
    // Four bytes, low first: 0x2580 = 9600, which is item 1 of the speed list.
    b.replace(7, 4, Hex("80 25 00 00"));   // 9600
    // One function byte per input at bytes 11..18; 52 is the largest value the input list takes,
    // so the read shows it and the encoder keeps it.
    const int inputs[8] = {0, 1, 2, 52, 10, 20, 30, 40};
    for (int i = 0; i < 8; ++i)
        b[11 + i] = static_cast<char>(inputs[i]);
    // Bytes 19..34, one per output; 44 is the largest value the output list takes, and the other
    // even values stay inside the list as well.
    for (int i = 0; i < 16; ++i)
        b[19 + i] = static_cast<char>(i == 0 ? 44 : i * 2);
    // Each text has 32 bytes, the first at 35..66 and the second at 67..98.
    b.replace(35, 32, vrd::link::WriteDeviceText(QStringLiteral("Проход разрешён"), 32));
    b.replace(67, 32, vrd::link::WriteDeviceText(QStringLiteral("Stop"), 32));
    // Bytes 99..106 hold one byte per input: bit 7 is its value and bits 0..6 its timer in tenths,
    // so 0x8f is value 1 with 1.5 s and 0x7f is value 0 with 12.7 s.
    b.replace(99, 8, Hex("8f 00 7f 80 05 ff 0a 8a"));
    // Block timeout in tenths (30 is 3.0 s), then the one-byte base code.
    b[107] = 30;
    b[108] = 12;
    // The base card is two bytes, low first: 0x3039 = 12345.
    b[109] = 0x39;   // 12345
    b[110] = 0x30;
    // Byte 111 carries eight send and click flags in bits 0..7; 0xA5 sets bits 0, 2, 5 and 7.
    b[111] = static_cast<char>(0xA5);
    // Only bits 0..2 and 7 of byte 112 mean anything; 0x85 keeps bits 3..6 clear so that the round
    // trip is exact.
    b[112] = static_cast<char>(0x85);
    // Bytes 113..120 are event codes and 121..140 key codes; each holds its own index, so a field
    // read from or written to the wrong byte shows at once.
    for (int i = 113; i <= 140; ++i)
        b[i] = static_cast<char>(i);
    return b;
}

// A scripted link that answers the three queries of a read, and an in-memory page of named fields
// that the read fills and the encoder reads back.
struct Rs485Block : ::testing::Test {
    ScriptedLink link;
    MemoryFields fields;

    void SetUp() override
    {
        // The presence query goes to address 0, and only "01" counts as present; the serial and
        // block queries go to the unit at address 2.
        link.On(0, "c502", "01");
        // A serial answer begins with 0x2C; the three bytes after the zero are shown as the serial
        // 654321.
        link.On(2, "c2", "2c 00 65 43 21");
        link.On(2, "c3", Block());
        ASSERT_TRUE(link.channel.Open());
    }

    // Replaces the scripted block answer before reading; an ASSERT failure here returns only from
    // this helper, and the calling test carries on.
    void Read(const QByteArray &block)
    {
        link.On(2, "c3", block);
        ASSERT_TRUE(ReadRs485Block(link.channel, fields));
    }

    // The encoded block bytes 1..140, or empty when a field failed.
    QByteArray Encoded(QString *failed = nullptr)
    {
        Rs485Request out{};
        // EncodeRs485Block returns 0 when a field cannot be encoded; on success it returns the
        // request length, 141.
        if (EncodeRs485Block(fields, out, failed) == 0)
            return {};
        // Byte 0 of the request is the 0xD3 write command; skipping it lines the result up with
        // Block().mid(1).
        EXPECT_EQ(out[0], 0xD3);
        return QByteArray(reinterpret_cast<const char *>(out.data()) + 1, kRs485BlockBytes);
    }
    QString Text(const char *name) const { return fields.Text(QLatin1String(name)); }
};

} // namespace

TEST_F(Rs485Block, ReadAsksForTheUnitFirstAndFillsThePage)
{
    ASSERT_TRUE(ReadRs485Block(link.channel, fields));
    // Queries are recorded as "address:request" in the order they are sent: presence first, then
    // serial, then block.
    EXPECT_EQ(link.asked, (QStringList{"0:c502", "2:c2", "2:c3"}));
    // Periods, timers and the timeout are shown in seconds from their tenths with one decimal, so
    // timer 0 reads "0.0"; input functions use the list item for their byte.
    const Texts texts = {
        {"RS485SerialLabeledEdit", "654321"}, {"RS485FWLabeledEdit", "2.10"},  {"RS485BlockFuncEdit", "3"},
        {"RS485ClickPeriodEdit", "2.5"},      {"RS485Addr1Edit", "3"},         {"RS485Addr2Edit", "5"},
        {"RS485SpeedComboBox", "9600"},       {"RS485VirtFuncIn2ComboBox", "Выход 1"},
        {"RS485VirtFuncIn4ComboBox", "НЕ(ВышеПор)"}, {"RS485VirtFuncOut1ComboBox", "НЕ(Блок изм)"},
        {"RS485VirtFuncOutBuzzer2ComboBox", "НЕ(Параметр6)"},
        {"RS485VirtReaderOutText1Edit", "Проход разрешён"}, {"RS485VirtReaderOutText2Edit", "Stop"},
        {"RS485VirtTimerIn1Edit", "1.5"},     {"RS485VirtValIn1ComboBox", "1"},
        {"RS485VirtTimerIn3Edit", "12.7"},    {"RS485VirtValIn3ComboBox", "0"},
        {"RS485VirtTimerIn4Edit", "0.0"},     {"RS485VirtValIn4ComboBox", "1"},
        {"RS485VirtTimerIn5Edit", "0.5"},     {"RS485BlockTimeoutEdit", "3.0"},
        {"RS485BaseCodeEdit", "12"},          {"RS485BaseCardEdit", "12345"},
        {"RS485ErrorCodeEdit", "113"},        {"RS485ClickEndCodeEdit", "120"},
        {"WiegandKey0Edit", "121"},           {"WiegandKey9Edit", "130"},       {"WiegandKeyStEdit", "131"},
        {"WiegandKeyShEdit", "132"},          {"WiegandKeyF1Edit", "133"},      {"WiegandKeyF4Edit", "136"},
        {"WiegandKeyF12Edit", "137"},         {"WiegandKeyF41Edit", "140"},
    };
    // A speed found in the list also selects its item: 9600 is item 1.
    EXPECT_EQ(fields.ItemIndex(QStringLiteral("RS485SpeedComboBox")), 1);
    // Each output list has its own byte (byte 19 + i holds 2i, byte 19 holds 44).
    const char *const outputs[16] = {
        "Out1", "Out2", "Out3", "Out4", "Out5", "Out6", "Out7", "Out8", "OutText1", "OutText2", "OutLed1Red",
        "OutLed1Green", "OutLed2Red", "OutLed2Green", "OutBuzzer1", "OutBuzzer2",
    };
    for (int i = 0; i < 16; ++i) {
        const QString name = QStringLiteral("RS485VirtFunc%1ComboBox").arg(QLatin1String(outputs[i]));
        EXPECT_EQ(fields.ItemIndex(name), i == 0 ? 44 : 2 * i) << outputs[i];
    }

    // 0x2A: coding on, default key off, start/end blocked, both access-control switches off.
    // 0xA5 and 0x85: the send and add flags.
    const Switches switches = {
        {"RS485CodingCheckBox", true},        {"RS485DefaultKeyCheckBox", false},
        {"RS485BlockStartEndCheckBox", true}, {"RS485SKUDSoundCheckBox", false},
        {"RS485SKUDTextCheckBox", false},     {"RS485ErrorSendCheckBox", true},
        {"RS485LowSendCheckBox", false},      {"RS485HightSendCheckBox", true},
        {"RS485BlockCodeCheckBox", false},    {"RS485NoBlowSendCheckBox", false},
        {"RS485AbortBlowSendCheckBox", true}, {"RS485ClickEnabledCheckBox", false},
        {"RS485ClickSecondReaderCheckBox", true}, {"RS485ErrorAddCodeCheckBox", true},
        {"RS485LowAddResultCheckBox", false}, {"RS485HightAddResultCheckBox", true},
        {"RS485AddPinCodeCheckBox", true},
    };
    // Checks every named text and switch against the page in one call.
    ExpectFields(fields, texts, switches);

    // Encoding the freshly read page reproduces every block byte 1..140, the texts and the flag
    // bytes included.
    EXPECT_EQ(Encoded().toHex(' '), Block().mid(1).toHex(' '));
}

TEST_F(Rs485Block, AFailedReadChangesNothing)
{
    // Each case replaces or removes one answer in the fixture's script and counts how many queries
    // were sent before the read gave up.
    struct Case {
        const char *name;
        int address;
        const char *request;
        QByteArray answer;   // empty: no answer
        int asked;
    };
    const std::vector<Case> cases = {
        {"unit absent", 0, "c502", Hex("00"), 1},
        {"presence refused", 0, "c502", Hex("02"), 1},
        {"serial with another marker", 2, "c2", Hex("3c 00 65 43 21"), 2},
        {"serial short", 2, "c2", Hex("2c 00 65 43"), 2},
        {"block a byte short", 2, "c3", Block().left(140), 3},
        {"no block", 2, "c3", QByteArray(), 3},
    };
    for (const Case &c : cases) {
        ScriptedLink faulty;
        // Starting from the fixture's answers leaves only the case's query different.
        faulty.answers = link.answers;
        // Without a scripted answer under "address:request", the query goes unanswered.
        if (c.answer.isEmpty())
            faulty.answers.remove(QStringLiteral("%1:%2").arg(c.address).arg(QLatin1String(c.request)));
        else
            faulty.On(c.address, c.request, c.answer);
        ASSERT_TRUE(faulty.channel.Open());
        MemoryFields page;
        // A value already on the page shows whether a failed read wrote anything before giving up.
        page.SetText(QStringLiteral("RS485Addr1Edit"), QStringLiteral("6"));
        const QStringList before = Snapshot(page);
        EXPECT_FALSE(ReadRs485Block(faulty.channel, page)) << c.name;
        // One query when presence fails, two when the serial fails, three when the block fails:
        // the read stops at the first bad answer.
        EXPECT_EQ(faulty.asked.size(), c.asked) << c.name;
        // The page must come out exactly as it went in, so no field may be set while any answer is
        // still unchecked.
        EXPECT_EQ(Snapshot(page), before) << c.name;
    }
}

TEST_F(Rs485Block, SpeedFromTheListOrTyped)
{
    struct Case {
        const char *bytes;
        const char *text;
        int item;
    };
    // Speeds in the list select their item; any other speed, 0 among them, is kept as typed text
    // with item -1. Each case writes back the same four bytes.
    const std::vector<Case> cases = {
        {"80 25 00 00", "9600", 1},    {"00 c2 01 00", "115200", 5}, {"60 09 00 00", "2400", 0},
        {"10 27 00 00", "10000", -1},  {"00 00 00 00", "0", -1},     {"ff ff ff 7f", "2147483647", -1},
    };
    for (const Case &c : cases) {
        QByteArray block = Block();
        block.replace(7, 4, Hex(c.bytes));
        Read(block);
        EXPECT_EQ(Text("RS485SpeedComboBox"), QLatin1String(c.text));
        EXPECT_EQ(fields.ItemIndex(QStringLiteral("RS485SpeedComboBox")), c.item) << c.text;
        // Encoded indices 6..9 are block bytes 7..10.
        EXPECT_EQ(Encoded().mid(6, 4).toHex(' '), QByteArray(c.bytes)) << c.text;
    }
    // More than a signed 32-bit field holds: shown, then refused on writing.
    QByteArray block = Block();
    block.replace(7, 4, Hex("ff ff ff ff"));
    Read(block);
    EXPECT_EQ(Text("RS485SpeedComboBox"), QStringLiteral("4294967295"));
    QString failed;
    // On a refusal Encoded returns empty, and failed holds the name of the refused field.
    EXPECT_TRUE(Encoded(&failed).isEmpty());
    EXPECT_EQ(failed, QStringLiteral("RS485SpeedComboBox"));
}

TEST_F(Rs485Block, FunctionsPastTheirListsAreWrittenAsNone)
{
    struct Case {
        int offset;
        std::uint8_t byte;
        std::uint8_t written;
    };
    // Byte 11 is the first input function and byte 18 the last; byte 19 is the first output and
    // byte 34 the last. One above the list's largest value (53, 45), or 200, is written as 255;
    // 255 itself and 0 come back unchanged.
    const std::vector<Case> cases = {
        {11, 52, 52}, {11, 53, 255}, {18, 255, 255}, {19, 44, 44}, {19, 45, 255}, {34, 200, 255}, {27, 0, 0},
    };
    for (const Case &c : cases) {
        QByteArray block = Block();
        block[c.offset] = static_cast<char>(c.byte);
        Read(block);
        // Encoded index offset - 1 is block byte offset.
        EXPECT_EQ(static_cast<std::uint8_t>(Encoded()[c.offset - 1]), c.written) << c.offset << " " << int(c.byte);
    }
}

TEST_F(Rs485Block, TextsFillTheirThirtyTwoBytes)
{
    QByteArray block = Block();
    // In CP1251 each Cyrillic letter is one byte, so these 32 characters fill the field and leave
    // no room for a terminator.
    const QByteArray full = vrd::link::EncodeCp1251(QStringLiteral("Тридцать два символа кириллицей!"));
    ASSERT_EQ(full.size(), 32);
    block.replace(35, 32, full);
    // The second text ends at its zero byte; what follows it, the x padding included, is not
    // shown.
    block.replace(67, 32, QByteArray("Next\0hidden", 11) + QByteArray(21, 'x'));
    Read(block);
    EXPECT_EQ(Text("RS485VirtReaderOutText1Edit"), QStringLiteral("Тридцать два символа кириллицей!"));
    EXPECT_EQ(Text("RS485VirtReaderOutText2Edit"), QStringLiteral("Next"));
    const QByteArray encoded = Encoded();
    EXPECT_EQ(encoded.mid(34, 32), full);
    // Written texts are padded to 32 bytes with spaces, so the hidden tail after the zero is not
    // sent back.
    EXPECT_EQ(encoded.mid(66, 32), QByteArray("Next") + QByteArray(28, ' '));
}

TEST_F(Rs485Block, EveryFieldAtTheEdgesOfItsBits)
{
    ASSERT_TRUE(ReadRs485Block(link.channel, fields));
    struct Case {
        const char *field;
        const char *text;
        int offset;        // block byte
        const char *bytes;
    };
    // Each case checks only the bytes its field owns; flags that share the byte keep their read
    // values. BlockFunc 1 gives 0x28, input bits 0 plus bits 3 and 5 from 0x2A, and 8 gives 0x2f.
    // Timer 0 keeps bit 7, turning 0x8f into 0x80, and 38400 is 0x9600, low byte first.
    const std::vector<Case> cases = {
        {"RS485BlockFuncEdit", "1", 3, "28"},       {"RS485BlockFuncEdit", "8", 3, "2f"},
        {"RS485ClickPeriodEdit", "0", 4, "00"},     {"RS485ClickPeriodEdit", "25.5", 4, "ff"},
        // Ties go to the even tenth, from the single-precision value.
        {"RS485ClickPeriodEdit", "0.15", 4, "02"},  {"RS485ClickPeriodEdit", "0.25", 4, "02"},
        {"RS485ClickPeriodEdit", "0.75", 4, "08"},  {"RS485ClickPeriodEdit", "0.05", 4, "01"},
        {"RS485Addr1Edit", "0", 5, "00"},           {"RS485Addr1Edit", "7", 5, "07"},
        {"RS485Addr2Edit", "7", 6, "07"},
        {"RS485SpeedComboBox", "38400", 7, "00960000"},
        {"RS485VirtTimerIn1Edit", "0", 99, "80"},   {"RS485VirtTimerIn1Edit", "12.7", 99, "ff"},
        {"RS485VirtTimerIn2Edit", "12.7", 100, "7f"},
        {"RS485VirtTimerIn8Edit", "0.25", 106, "82"},
        {"RS485BlockTimeoutEdit", "25.5", 107, "ff"}, {"RS485BlockTimeoutEdit", "0", 107, "00"},
        {"RS485BaseCodeEdit", "255", 108, "ff"},    {"RS485BaseCardEdit", "65535", 109, "ffff"},
        {"RS485BaseCardEdit", "0", 109, "0000"},    {"RS485ErrorCodeEdit", "255", 113, "ff"},
        {"RS485ClickEndCodeEdit", "0", 120, "00"},  {"WiegandKeyF41Edit", "255", 140, "ff"},
        {"WiegandKeyStEdit", "0", 131, "00"},
    };
    for (const Case &c : cases) {
        // Restoring the text after each case makes every case encode from the block as it was
        // read.
        const QString before = Text(c.field);
        fields.SetText(QLatin1String(c.field), QLatin1String(c.text));
        const QByteArray expected = Hex(c.bytes);
        // 0.25 s is 2.5 tenths and goes to 2, and 0.75 goes to 8; 0.15 and 0.05 are slightly above
        // their ties in single precision and round up to 2 and 1.
        EXPECT_EQ(Encoded().mid(c.offset - 1, expected.size()).toHex(), expected.toHex()) << c.field << " " << c.text;
        fields.SetText(QLatin1String(c.field), before);
    }

    // The value lists set bit 7 of their input's byte, and byte 112 keeps bits 3..6 clear.
    fields.SetItemIndex(QStringLiteral("RS485VirtValIn2ComboBox"), 1);
    fields.SetItemIndex(QStringLiteral("RS485VirtValIn1ComboBox"), 0);
    // This block is read only after the value lists are checked, so the first encoding still uses
    // the fixture's page.
    QByteArray block = Block();
    block[112] = static_cast<char>(0xFF);
    const QByteArray encoded = Encoded();
    // Byte 99 loses bit 7 (0x8f to 0x0f) and byte 100 gains it (0x00 to 0x80); the timer bits stay
    // as they were.
    EXPECT_EQ(static_cast<std::uint8_t>(encoded[98]), 0x0F);
    EXPECT_EQ(static_cast<std::uint8_t>(encoded[99]), 0x80);
    Read(block);
    // Of 0xFF only bits 0..2 and 7 survive, giving 0x87.
    EXPECT_EQ(static_cast<std::uint8_t>(Encoded()[111]), 0x87);
}

TEST_F(Rs485Block, NumbersOutsideTheirBitsAreRefusedNotCut)
{
    struct Case {
        const char *field;
        const char *text;
        bool marked;
    };
    // Taken together the cases give the limits: addresses 0..7, input 1..8, up to 255 tenths for
    // period and timeout and 127 for timers, codes 0..255 and card 0..65535. Empty, comma-decimal
    // and non-numeric text is refused as well.
    const std::vector<Case> cases = {
        // Each of these would reach the unit as another value: address 8 as 0,
        // input 0 as 8, 13.0 s as 2 tenths, 256 as 0.
        {"RS485Addr1Edit", "8", true},           {"RS485Addr2Edit", "9", true},
        {"RS485BlockFuncEdit", "0", true},       {"RS485BlockFuncEdit", "9", true},
        {"RS485ClickPeriodEdit", "25.6", true},  {"RS485VirtTimerIn3Edit", "12.8", true},
        {"RS485VirtTimerIn3Edit", "13.0", true}, {"RS485BlockTimeoutEdit", "26", true},
        {"RS485BaseCodeEdit", "256", true},      {"RS485BaseCardEdit", "65536", true},
        {"RS485HightCodeEdit", "256", true},     {"WiegandKey5Edit", "300", true},
        {"RS485SpeedComboBox", "-5", true},      {"RS485SpeedComboBox", "", true},
        {"RS485Addr1Edit", "", true},            {"RS485VirtTimerIn1Edit", "1,5", true},
        {"RS485FWLabeledEdit", "x.yz", true},
        // Negative numbers, which the reader gives back as numbers.
        {"RS485VirtTimerIn1Edit", "-0.5", true}, {"RS485LowCodeEdit", "-1", true},
    };
    for (const Case &c : cases) {
        // Reading anew before each case leaves exactly one bad field when encoding.
        ASSERT_TRUE(ReadRs485Block(link.channel, fields));
        fields.SetText(QLatin1String(c.field), QLatin1String(c.text));
        QString failed;
        EXPECT_TRUE(Encoded(&failed).isEmpty()) << c.field << " " << c.text;
        EXPECT_EQ(failed, QLatin1String(c.field)) << c.text;
        EXPECT_EQ(fields.Marked(), c.marked ? QStringList{QLatin1String(c.field)} : QStringList()) << c.text;
        // Clearing the mark lets the next case expect a page with only its own field marked.
        fields.Unmark(QLatin1String(c.field));
    }
}

// With several bad fields the encoder stops at the first in the page's order
// and marks and names only that one; the user corrects one field at a time.
TEST_F(Rs485Block, OnlyTheFirstBadFieldIsMarked)
{
    struct Case {
        std::vector<std::pair<const char *, const char *>> bad;   // field, text
        const char *first;
        bool marked;
    };
    // Each case sets the later field first, so the result follows the page's order and not the
    // order in which the test sets the fields. Together the pairs chain that order from the
    // version through the timers and codes to the last keys.
    const std::vector<Case> cases = {
        {{{"RS485BlockFuncEdit", "x"}, {"RS485FWLabeledEdit", "x"}}, "RS485FWLabeledEdit", true},
        {{{"RS485ClickPeriodEdit", "x"}, {"RS485BlockFuncEdit", "x"}}, "RS485BlockFuncEdit", true},
        {{{"RS485Addr1Edit", "x"}, {"RS485ClickPeriodEdit", "x"}}, "RS485ClickPeriodEdit", true},
        {{{"RS485SpeedComboBox", "x"}, {"RS485Addr2Edit", "x"}, {"RS485Addr1Edit", "x"}}, "RS485Addr1Edit", true},
        {{{"RS485VirtTimerIn1Edit", "x"}, {"RS485SpeedComboBox", "x"}}, "RS485SpeedComboBox", true},
        {{{"RS485VirtTimerIn2Edit", "x"}, {"RS485VirtTimerIn1Edit", "x"}}, "RS485VirtTimerIn1Edit", true},
        {{{"RS485BlockTimeoutEdit", "x"}, {"RS485VirtTimerIn8Edit", "x"}}, "RS485VirtTimerIn8Edit", true},
        {{{"RS485BaseCodeEdit", "x"}, {"RS485BlockTimeoutEdit", "x"}}, "RS485BlockTimeoutEdit", true},
        {{{"RS485BaseCardEdit", "x"}, {"RS485BaseCodeEdit", "x"}}, "RS485BaseCodeEdit", true},
        {{{"RS485ErrorCodeEdit", "x"}, {"RS485BaseCardEdit", "x"}}, "RS485BaseCardEdit", true},
        {{{"WiegandKeyF41Edit", "x"}, {"RS485ErrorCodeEdit", "x"}}, "RS485ErrorCodeEdit", true},
        {{{"RS485AbortBlowCodeEdit", "x"}, {"RS485NoBlowCodeEdit", "x"}}, "RS485NoBlowCodeEdit", true},
        {{{"WiegandKey0Edit", "x"}, {"RS485ClickEndCodeEdit", "x"}}, "RS485ClickEndCodeEdit", true},
        {{{"WiegandKeyF1Edit", "x"}, {"WiegandKeyShEdit", "x"}, {"WiegandKeyStEdit", "x"}}, "WiegandKeyStEdit", true},
        {{{"WiegandKeyF12Edit", "x"}, {"WiegandKeyF4Edit", "x"}}, "WiegandKeyF4Edit", true},
        {{{"WiegandKeyF41Edit", "x"}, {"WiegandKeyF34Edit", "x"}}, "WiegandKeyF34Edit", true},
        // A negative first field is marked like any other; the later one is not.
        {{{"RS485HightCodeEdit", "x"}, {"RS485LowCodeEdit", "-1"}}, "RS485LowCodeEdit", true},
    };
    for (const Case &c : cases) {
        // Reading anew removes the bad texts the previous case left behind.
        Read(Block());
        for (const auto &[field, text] : c.bad)
            fields.SetText(QLatin1String(field), QLatin1String(text));
        QString failed;
        EXPECT_TRUE(Encoded(&failed).isEmpty()) << c.first;
        EXPECT_EQ(failed, QLatin1String(c.first));
        EXPECT_EQ(fields.Marked(), c.marked ? QStringList{QLatin1String(c.first)} : QStringList()) << c.first;
        // Unmarking everything keeps a wrongly marked extra field from carrying over into the next
        // case.
        for (const QString &name : fields.Marked())
            fields.Unmark(name);
    }
}

TEST_F(Rs485Block, WriteSendsTheWholeBlockToTheUnit)
{
    ASSERT_TRUE(ReadRs485Block(link.channel, fields));
    Rs485Request request{};
    // 141 bytes: the 0xD3 command followed by the 140 block bytes.
    ASSERT_EQ(EncodeRs485Block(fields, request), 141u);
    const QByteArray payload = QByteArray(reinterpret_cast<const char *>(request.data()), kRs485Request);
    // The frame goes out for each answer; only "01" counts as accepted, and "02" and "00" both
    // make the write fail.
    for (const char *ack : {"01", "02", "00"}) {
        ScriptedLink unit;
        // The scripted unit answers only a request equal to the whole payload, so the block must
        // go out in one piece.
        unit.On(2, payload.toHex().constData(), ack);
        ASSERT_TRUE(unit.channel.Open());
        EXPECT_EQ(WriteRs485Block(unit.channel, request), QByteArray(ack) == "01") << ack;
        ASSERT_EQ(unit.driver.frames.size(), 1);
        // The 141-byte request travels in one frame of 146 bytes whose byte 1 holds that length
        // and byte 2 the address 2.
        EXPECT_EQ(unit.driver.frames[0].size(), 146);
        EXPECT_EQ(static_cast<std::uint8_t>(unit.driver.frames[0][1]), 146);
        EXPECT_EQ(unit.driver.frames[0][2], 2);
    }
}
