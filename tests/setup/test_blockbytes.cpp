// The bytes of the three settings blocks against the controls they belong to,
// by name, through the page's decoders and encoders. Every flag bit: one
// switch set alone gives exactly its bit, its bit alone sets exactly that
// switch; a swap of two switches in any of the tables between the page and
// the bytes would make a technician's tick reach the terminal as another
// switch. And the display texts of all three units, shown by one rule.

#include "support.h"

#include "setup/core/gasanalyserblock.h"
#include "setup/core/interfaceblock.h"
#include "setup/core/memoryfields.h"
#include "setup/core/rs485block.h"
#include "setup/core/ruletable.h"
#include "setup/core/units.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace vrd::setup;
using namespace vrd::setup::test;

namespace {

// A switch is a check box (checked) or a two-item list (item 1).
enum class Kind { Check, Item };

struct FlagBit {
    int byte;   // payload byte, the same in the read answer and in the write request
    int bit;
    const char *control;
    Kind kind = Kind::Check;
};

// Gas analyser, open settings byte 3.
const std::vector<FlagBit> kGasAnalyserBits = {
    {3, 0, "DevDispOnCheckBox"},        {3, 1, "DevSoundOnCheckBox"},
    {3, 2, "DevExtSoundCheckBox"},      {3, 3, "DevKeybOnCheckBox"},
    {3, 4, "DevWaitModeOffCheckBox"},   {3, 5, "DevSysTestAfter0CheckBox"},
    {3, 6, "DevWarnVerifyCheckBox"},    {3, 7, "DevTestBreakCheckBox"},
};

// RS-485 unit: byte 3 above the input number, bit 7 of the virtual inputs'
// bytes, the sending switches of byte 111 and the additions of byte 112.
const std::vector<FlagBit> kRs485Bits = {
    {3, 3, "RS485CodingCheckBox"},
    {3, 4, "RS485DefaultKeyCheckBox"},
    {3, 5, "RS485BlockStartEndCheckBox"},
    {3, 6, "RS485SKUDSoundCheckBox"},
    {3, 7, "RS485SKUDTextCheckBox"},
    {99, 7, "RS485VirtValIn1ComboBox", Kind::Item},
    {100, 7, "RS485VirtValIn2ComboBox", Kind::Item},
    {101, 7, "RS485VirtValIn3ComboBox", Kind::Item},
    {102, 7, "RS485VirtValIn4ComboBox", Kind::Item},
    {103, 7, "RS485VirtValIn5ComboBox", Kind::Item},
    {104, 7, "RS485VirtValIn6ComboBox", Kind::Item},
    {105, 7, "RS485VirtValIn7ComboBox", Kind::Item},
    {106, 7, "RS485VirtValIn8ComboBox", Kind::Item},
    {111, 0, "RS485ErrorSendCheckBox"},
    {111, 1, "RS485LowSendCheckBox"},
    {111, 2, "RS485HightSendCheckBox"},
    {111, 3, "RS485BlockCodeCheckBox"},
    {111, 4, "RS485NoBlowSendCheckBox"},
    {111, 5, "RS485AbortBlowSendCheckBox"},
    {111, 6, "RS485ClickEnabledCheckBox"},
    {111, 7, "RS485ClickSecondReaderCheckBox"},
    {112, 0, "RS485ErrorAddCodeCheckBox"},
    {112, 1, "RS485LowAddResultCheckBox"},
    {112, 2, "RS485HightAddResultCheckBox"},
    {112, 7, "RS485AddPinCodeCheckBox"},
};

// Interface unit: outputs byte 3, flags byte 4.
const std::vector<FlagBit> kInterfaceBits = {
    {3, 0, "CopyOut1ComboBox", Kind::Item},
    {3, 1, "CopyOut2ComboBox", Kind::Item},
    {3, 2, "CopyOut3ComboBox", Kind::Item},
    {3, 3, "CopyOut4ComboBox", Kind::Item},
    {3, 4, "ControlWorkModeOut1ComboBox", Kind::Item},
    {3, 5, "ControlWorkModeOut2ComboBox", Kind::Item},
    {3, 6, "ControlWorkModeOut3ComboBox", Kind::Item},
    {3, 7, "ControlWorkModeOut4ComboBox", Kind::Item},
    {4, 0, "ControlCopyFromMainCheckBox"},
    {4, 1, "ControlTamper1ComboBox", Kind::Item},
    {4, 2, "ControlTamper2ComboBox", Kind::Item},
    {4, 3, "ControlTamper3ComboBox", Kind::Item},
    {4, 4, "WiegandSaveCodeSinglCheckBox"},
    {4, 5, "WiegandOutEvenBitsCheckBox"},
    {4, 6, "WiegandInEvenBitsCheckBox"},
    {4, 7, "WiegandSaveCodeCheckBox"},
};

bool IsOn(const MemoryFields &fields, const FlagBit &flag)
{
    const QString name = QLatin1String(flag.control);
    return flag.kind == Kind::Check ? fields.IsChecked(name) : fields.ItemIndex(name) == 1;
}

void SetOn(MemoryFields &fields, const FlagBit &flag, bool on)
{
    const QString name = QLatin1String(flag.control);
    if (flag.kind == Kind::Check)
        fields.SetChecked(name, on);
    else
        fields.SetItemIndex(name, on ? 1 : 0);
}

// The names of the block's switches that are on, in the table's order.
QStringList On(const MemoryFields &fields, const std::vector<FlagBit> &table)
{
    QStringList on;
    for (const FlagBit &flag : table) {
        if (IsOn(fields, flag))
            on << QLatin1String(flag.control);
    }
    return on;
}

QStringList Names(const std::vector<const char *> &names)
{
    QStringList out;
    for (const char *name : names)
        out << QLatin1String(name);
    return out;
}

// One block as the page sees it: a read answer with all flags clear, whose
// payload byte n can be changed, decoded into fields and encoded back.
struct Block {
    const char *name;
    const std::vector<FlagBit> &bits;
    // Fills `fields` from the answer payload `payload` (marker included).
    std::function<bool(const QByteArray &payload, MemoryFields &fields)> decode;
    // The write request from `fields`; empty when a field fails.
    std::function<QByteArray(MemoryFields &fields)> encode;
    QByteArray payload;   // the answer with every flag clear
};

// Open settings with all switches off: version 1.00, blow wait 10 s, pulse
// 1000 ms, threshold byte 20, 3 s and 5 s, pressure 40, 1.5 s, promille 2100.
const char *const kOpenSettings = "3c 01 00 00 0a e8 03 14 03 05 28 0f 30";

Block GasAnalyser()
{
    // The units state the page keeps between reading and writing.
    auto units = std::make_shared<Units>();
    return {"gas analyser", kGasAnalyserBits,
            [units](const QByteArray &payload, MemoryFields &fields) {
                const QByteArray openSettings = AnswerFrame(0, payload);
                const QByteArray serial = AnswerFrame(0, Hex("2c 00 01 23 45 15 03 24"));
                const QByteArray verification = AnswerFrame(0, Hex("6c 01 02 25 0c"));
                const QByteArray clock = AnswerFrame(0, Hex("1c 07 03 14 09 05"));
                const QByteArray line = AnswerFrame(0, Hex("4c") + QByteArray(32, ' '));
                GasAnalyserAnswers answers{Bytes(openSettings), Bytes(serial), Bytes(verification), Bytes(clock),
                                           {Bytes(line), Bytes(line), Bytes(line), Bytes(line)}};
                return DecodeGasAnalyserBlock(answers, fields, *units);
            },
            [units](MemoryFields &fields) {
                std::array<std::uint8_t, kOpenSettingsRequest> out{};
                return EncodeOpenSettings(fields, *units, out) ? ToBytes(out) : QByteArray();
            },
            Hex(kOpenSettings)};
}

Block Rs485()
{
    // Version 1.00, input 1, speed 9600; everything else 0, texts blank.
    QByteArray payload = Hex("3c 01 00 00 00 00 00 80 25 00 00");
    payload.append(QByteArray(kRs485BlockAnswer - payload.size(), '\0'));
    payload.replace(35, 64, QByteArray(64, ' '));
    return {"RS-485 unit", kRs485Bits,
            [](const QByteArray &payload, MemoryFields &fields) {
                const QByteArray serial = AnswerFrame(2, Hex("2c 00 01 23 45"));
                const QByteArray block = AnswerFrame(2, payload);
                return DecodeRs485Block(Bytes(serial), Bytes(block), fields);
            },
            [](MemoryFields &fields) {
                Rs485Request out{};
                return EncodeRs485Block(fields, out) ? ToBytes(out) : QByteArray();
            },
            payload};
}

Block Interface()
{
    // Version 1.00, numbers 0.
    QByteArray payload = Hex("3c 01 00");
    payload.append(QByteArray(kInterfaceBlockBytes + 1 - payload.size(), '\0'));
    return {"interface unit", kInterfaceBits,
            [](const QByteArray &payload, MemoryFields &fields) {
                const QByteArray serial = AnswerFrame(1, Hex("2c 00 12 34 56"));
                const QByteArray block = AnswerFrame(1, payload);
                const QByteArray rules = AnswerFrame(1, Hex("00"));
                const QByteArray texts = AnswerFrame(1, Hex("5c") + QByteArray(64, ' '));
                RuleTable table;
                return DecodeInterfaceBlock({Bytes(serial), Bytes(block), Bytes(rules), Bytes(texts)}, fields, table);
            },
            [](MemoryFields &fields) {
                std::array<std::uint8_t, kInterfaceSettingsRequest> out{};
                return EncodeInterfaceSettings(fields, out) ? ToBytes(out) : QByteArray();
            },
            payload};
}

std::vector<Block> AllBlocks()
{
    return {GasAnalyser(), Rs485(), Interface()};
}

QByteArray WithBits(QByteArray bytes, int byte, std::uint8_t bits)
{
    bytes[byte] = static_cast<char>(static_cast<std::uint8_t>(bytes[byte]) | bits);
    return bytes;
}

} // namespace

TEST(BlockBytes, EachSwitchAloneSetsExactlyItsBit)
{
    for (const Block &block : AllBlocks()) {
        MemoryFields fields;
        ASSERT_TRUE(block.decode(block.payload, fields)) << block.name;
        ASSERT_EQ(On(fields, block.bits), QStringList()) << block.name;
        const QByteArray clear = block.encode(fields);
        ASSERT_FALSE(clear.isEmpty()) << block.name;
        for (const FlagBit &flag : block.bits) {
            SetOn(fields, flag, true);
            EXPECT_EQ(block.encode(fields), WithBits(clear, flag.byte, static_cast<std::uint8_t>(1 << flag.bit)))
                << block.name << ": " << flag.control;
            SetOn(fields, flag, false);
        }
    }
}

TEST(BlockBytes, EachBitAloneSetsExactlyItsSwitch)
{
    for (const Block &block : AllBlocks()) {
        for (const FlagBit &flag : block.bits) {
            MemoryFields fields;
            const QByteArray payload = WithBits(block.payload, flag.byte, static_cast<std::uint8_t>(1 << flag.bit));
            ASSERT_TRUE(block.decode(payload, fields)) << block.name << ": " << flag.control;
            EXPECT_EQ(On(fields, block.bits), QStringList{QLatin1String(flag.control)})
                << block.name << ": byte " << flag.byte << " bit " << flag.bit;
        }
    }
}

// Patterns in which every switch differs from a neighbour (0x55/0xAA), from
// the one three bits away (0x96/0x69) and the other half (0x0F/0xF0); each
// read shows the switches named and writes the same byte back.
TEST(BlockBytes, HexExamplesTellNeighboursApart)
{
    struct Case {
        int block;   // 0 gas analyser, 1 RS-485 unit, 2 interface unit
        int byte;
        std::uint8_t value;
        std::vector<const char *> on;
        std::uint8_t written;   // the byte the page writes back
    };
    const std::vector<Case> cases = {
        {0, 3, 0x55, {"DevDispOnCheckBox", "DevExtSoundCheckBox", "DevWaitModeOffCheckBox", "DevWarnVerifyCheckBox"},
         0x55},
        {0, 3, 0xAA, {"DevSoundOnCheckBox", "DevKeybOnCheckBox", "DevSysTestAfter0CheckBox", "DevTestBreakCheckBox"},
         0xAA},
        {0, 3, 0x96, {"DevSoundOnCheckBox", "DevExtSoundCheckBox", "DevWaitModeOffCheckBox", "DevTestBreakCheckBox"},
         0x96},
        {0, 3, 0x69, {"DevDispOnCheckBox", "DevKeybOnCheckBox", "DevSysTestAfter0CheckBox", "DevWarnVerifyCheckBox"},
         0x69},
        {0, 3, 0x0F, {"DevDispOnCheckBox", "DevSoundOnCheckBox", "DevExtSoundCheckBox", "DevKeybOnCheckBox"}, 0x0F},
        {0, 3, 0xF0,
         {"DevWaitModeOffCheckBox", "DevSysTestAfter0CheckBox", "DevWarnVerifyCheckBox", "DevTestBreakCheckBox"},
         0xF0},

        // Byte 3 keeps the start input in bits 0..2: 0x2A is input 3 with coding and start/end blocking.
        {1, 3, 0x2A, {"RS485CodingCheckBox", "RS485BlockStartEndCheckBox"}, 0x2A},
        {1, 3, 0x50, {"RS485DefaultKeyCheckBox", "RS485SKUDSoundCheckBox"}, 0x50},
        {1, 3, 0xA8, {"RS485CodingCheckBox", "RS485BlockStartEndCheckBox", "RS485SKUDTextCheckBox"}, 0xA8},
        {1, 3, 0x90, {"RS485DefaultKeyCheckBox", "RS485SKUDTextCheckBox"}, 0x90},
        {1, 3, 0x68, {"RS485CodingCheckBox", "RS485BlockStartEndCheckBox", "RS485SKUDSoundCheckBox"}, 0x68},
        {1, 111, 0x55,
         {"RS485ErrorSendCheckBox", "RS485HightSendCheckBox", "RS485NoBlowSendCheckBox", "RS485ClickEnabledCheckBox"},
         0x55},
        {1, 111, 0xAA,
         {"RS485LowSendCheckBox", "RS485BlockCodeCheckBox", "RS485AbortBlowSendCheckBox",
          "RS485ClickSecondReaderCheckBox"},
         0xAA},
        {1, 111, 0x96,
         {"RS485LowSendCheckBox", "RS485HightSendCheckBox", "RS485NoBlowSendCheckBox",
          "RS485ClickSecondReaderCheckBox"},
         0x96},
        {1, 111, 0x69,
         {"RS485ErrorSendCheckBox", "RS485BlockCodeCheckBox", "RS485AbortBlowSendCheckBox",
          "RS485ClickEnabledCheckBox"},
         0x69},
        {1, 111, 0x0F,
         {"RS485ErrorSendCheckBox", "RS485LowSendCheckBox", "RS485HightSendCheckBox", "RS485BlockCodeCheckBox"},
         0x0F},
        // Bits 3..6 of byte 112 have no switch and are written as 0.
        {1, 112, 0x55, {"RS485ErrorAddCodeCheckBox", "RS485HightAddResultCheckBox"}, 0x05},
        {1, 112, 0xAA, {"RS485LowAddResultCheckBox", "RS485AddPinCodeCheckBox"}, 0x82},
        {1, 112, 0x96, {"RS485LowAddResultCheckBox", "RS485HightAddResultCheckBox", "RS485AddPinCodeCheckBox"}, 0x86},
        {1, 112, 0x69, {"RS485ErrorAddCodeCheckBox"}, 0x01},
        {1, 112, 0xFF,
         {"RS485ErrorAddCodeCheckBox", "RS485LowAddResultCheckBox", "RS485HightAddResultCheckBox",
          "RS485AddPinCodeCheckBox"},
         0x87},
        // Bit 7 of each virtual input's byte is its value; bits 0..6 its pulse time.
        {1, 101, 0x8F, {"RS485VirtValIn3ComboBox"}, 0x8F},
        {1, 106, 0x7F, {}, 0x7F},

        {2, 3, 0x55, {"CopyOut1ComboBox", "CopyOut3ComboBox", "ControlWorkModeOut1ComboBox", "ControlWorkModeOut3ComboBox"},
         0x55},
        {2, 3, 0xAA, {"CopyOut2ComboBox", "CopyOut4ComboBox", "ControlWorkModeOut2ComboBox", "ControlWorkModeOut4ComboBox"},
         0xAA},
        {2, 3, 0x96, {"CopyOut2ComboBox", "CopyOut3ComboBox", "ControlWorkModeOut1ComboBox", "ControlWorkModeOut4ComboBox"},
         0x96},
        {2, 3, 0x69, {"CopyOut1ComboBox", "CopyOut4ComboBox", "ControlWorkModeOut2ComboBox", "ControlWorkModeOut3ComboBox"},
         0x69},
        {2, 3, 0x0F, {"CopyOut1ComboBox", "CopyOut2ComboBox", "CopyOut3ComboBox", "CopyOut4ComboBox"}, 0x0F},
        {2, 4, 0x55,
         {"ControlCopyFromMainCheckBox", "ControlTamper2ComboBox", "WiegandSaveCodeSinglCheckBox",
          "WiegandInEvenBitsCheckBox"},
         0x55},
        {2, 4, 0xAA,
         {"ControlTamper1ComboBox", "ControlTamper3ComboBox", "WiegandOutEvenBitsCheckBox", "WiegandSaveCodeCheckBox"},
         0xAA},
        {2, 4, 0x96,
         {"ControlTamper1ComboBox", "ControlTamper2ComboBox", "WiegandSaveCodeSinglCheckBox", "WiegandSaveCodeCheckBox"},
         0x96},
        {2, 4, 0x69,
         {"ControlCopyFromMainCheckBox", "ControlTamper3ComboBox", "WiegandOutEvenBitsCheckBox",
          "WiegandInEvenBitsCheckBox"},
         0x69},
        {2, 4, 0xF0,
         {"WiegandSaveCodeSinglCheckBox", "WiegandOutEvenBitsCheckBox", "WiegandInEvenBitsCheckBox",
          "WiegandSaveCodeCheckBox"},
         0xF0},
    };
    const std::vector<Block> blocks = AllBlocks();
    for (const Case &c : cases) {
        const Block &block = blocks[static_cast<std::size_t>(c.block)];
        QByteArray payload = block.payload;
        payload[c.byte] = static_cast<char>(c.value);
        MemoryFields fields;
        ASSERT_TRUE(block.decode(payload, fields)) << block.name;
        const QString label = QStringLiteral("%1 byte %2 = %3")
                                  .arg(QLatin1String(block.name))
                                  .arg(c.byte)
                                  .arg(c.value, 2, 16, QLatin1Char('0'));
        EXPECT_EQ(On(fields, block.bits), Names(c.on)) << label.toStdString();
        const QByteArray written = block.encode(fields);
        ASSERT_FALSE(written.isEmpty()) << label.toStdString();
        EXPECT_EQ(static_cast<std::uint8_t>(written[c.byte]), c.written) << label.toStdString();
    }
}

// The start input shares byte 3 with the RS-485 unit's switches.
TEST(BlockBytes, Rs485StartInputBelowTheSwitches)
{
    struct Case {
        std::uint8_t byte3;
        const char *input;
    };
    for (const Case &c : std::vector<Case>{{0x00, "1"}, {0x2A, "3"}, {0xF8, "1"}, {0x07, "8"}, {0xFD, "6"}}) {
        Block block = Rs485();
        block.payload[3] = static_cast<char>(c.byte3);
        MemoryFields fields;
        ASSERT_TRUE(block.decode(block.payload, fields));
        EXPECT_EQ(fields.Text(QStringLiteral("RS485BlockFuncEdit")), QLatin1String(c.input)) << int(c.byte3);
        const QByteArray written = block.encode(fields);
        ASSERT_FALSE(written.isEmpty());
        EXPECT_EQ(static_cast<std::uint8_t>(written[3]), c.byte3) << int(c.byte3);
    }
}

namespace {

// The page's text shown for a 16-byte field received from `unit`: the gas
// analyser's first half of line 0, the RS-485 unit's reader text 1 (with
// blanks behind it up to its 32 bytes) or the interface unit's text 1 line 1.
QString ShownText(int unit, const QByteArray &field)
{
    MemoryFields fields;
    if (unit == 0) {
        const auto units = std::make_shared<Units>();
        const QByteArray openSettings = AnswerFrame(0, Hex(kOpenSettings));
        const QByteArray serial = AnswerFrame(0, Hex("2c 00 01 23 45 15 03 24"));
        const QByteArray verification = AnswerFrame(0, Hex("6c 01 02 25 0c"));
        const QByteArray clock = AnswerFrame(0, Hex("1c 07 03 14 09 05"));
        const QByteArray line0 = AnswerFrame(0, Hex("4c") + field + QByteArray(16, ' '));
        const QByteArray line = AnswerFrame(0, Hex("4c") + QByteArray(32, ' '));
        GasAnalyserAnswers answers{Bytes(openSettings), Bytes(serial), Bytes(verification), Bytes(clock),
                                   {Bytes(line0), Bytes(line), Bytes(line), Bytes(line)}};
        EXPECT_TRUE(DecodeGasAnalyserBlock(answers, fields, *units));
        return fields.Text(QStringLiteral("DevText1Part1Edit"));
    }
    Block block = unit == 1 ? Rs485() : Interface();
    if (unit == 1) {
        block.payload.replace(35, 16, field);
        EXPECT_TRUE(block.decode(block.payload, fields));
        return fields.Text(QStringLiteral("RS485VirtReaderOutText1Edit"));
    }
    const QByteArray serial = AnswerFrame(1, Hex("2c 00 12 34 56"));
    const QByteArray settings = AnswerFrame(1, block.payload);
    const QByteArray rules = AnswerFrame(1, Hex("00"));
    const QByteArray texts = AnswerFrame(1, Hex("5c") + field + QByteArray(48, ' '));
    RuleTable table;
    EXPECT_TRUE(DecodeInterfaceBlock({Bytes(serial), Bytes(settings), Bytes(rules), Bytes(texts)}, fields, table));
    return fields.Text(QStringLiteral("ControlText1Part1Edit"));
}

} // namespace

// A received text ends at its first zero byte and loses the blanks and
// control codes (codes up to 32) at its end, the same on every unit; DEL (127)
// is a character the unit may show and stays, as do codes inside the text.
TEST(DisplayTexts, OneRuleOnAllThreeUnits)
{
    struct Case {
        QByteArray field;   // 16 bytes
        QString shown;
    };
    const std::vector<Case> cases = {
        {QByteArray("Stop\x7f") + QByteArray(11, ' '), QStringLiteral("Stop\x7f")},
        {QByteArray("Stop\x7f\x7f\t") + QByteArray(9, ' '), QStringLiteral("Stop\x7f\x7f")},
        {QByteArray("\x7f") + QByteArray(15, ' '), QStringLiteral("\x7f")},
        {QByteArray("Go\t\r\n\x1f\x01") + QByteArray(9, ' '), QStringLiteral("Go")},
        {QByteArray("A\x01" "B\x7f" "C") + QByteArray(11, ' '), QStringLiteral("A\x01" "B\x7f" "C")},
        {QByteArray("  lead") + QByteArray(10, ' '), QStringLiteral("  lead")},
        {QByteArray(16, ' '), QString()},
        {QByteArray("\x1f") + QByteArray(15, '\x1f'), QString()},
        {QByteArray("X\x7f\0Y", 4) + QByteArray(12, 'Z'), QStringLiteral("X\x7f")},
        {QByteArray("\xc2\xfb\xf5\xee\xe4\x7f") + QByteArray(10, ' '), QStringLiteral("Выход\x7f")},
    };
    const char *const units[] = {"gas analyser", "RS-485 unit", "interface unit"};
    for (const Case &c : cases) {
        ASSERT_EQ(c.field.size(), 16);
        for (int unit = 0; unit < 3; ++unit)
            EXPECT_EQ(ShownText(unit, c.field), c.shown) << units[unit] << ": " << c.field.toHex(' ').constData();
    }
}
