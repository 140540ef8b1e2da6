// The RS-485 unit's settings as values: the two answer frames in, values
// out, and the write request back.

#include "support.h"

#include "setup/core/rs485settings.h"

#include "link/devicetext.h"

#include <gtest/gtest.h>

#include <functional>

using namespace vrd::setup;
using namespace vrd::setup::test;

namespace {

// A serial answer from address 2: marker 0x2C, a zero, then the three serial bytes.
const QByteArray kSerial = AnswerFrame(2, Hex("2c 00 65 43 21"));

// A block answer of zeros but for `bytes` (hex) from block byte `offset` on.
QByteArray Block(std::size_t offset = 0, const char *bytes = "")
{
    // A block answer is 0x3C followed by 140 zero bytes; an offset of 0 overwrites the marker
    // itself, which lets a case break it.
    QByteArray block(kRs485BlockBytes + 1, '\0');
    block[0] = 0x3C;
    const QByteArray edit = Hex(bytes);
    block.replace(static_cast<qsizetype>(offset), edit.size(), edit);
    return block;
}

std::optional<Rs485Settings> Decode(const QByteArray &blockPayload)
{
    // Both answers are wrapped as frames from address 2 before decoding, the form the read hands
    // to the decoder.
    const QByteArray frame = AnswerFrame(2, blockPayload);
    return DecodeRs485Settings(Bytes(kSerial), Bytes(frame));
}

QByteArray Encode(const Rs485Settings &s)
{
    // The request starts zeroed and Encode returns all of it, the 0xD3 command included.
    Rs485Request out{};
    EncodeRs485Settings(s, out);
    return ToBytes(out);
}

} // namespace

TEST(Rs485Settings, EachMemberFromItsBytes)
{
    struct Case {
        std::size_t offset;
        const char *bytes;
        std::function<bool(const Rs485Settings &)> holds;
    };
    // Each case sets a few bytes on an otherwise zero block, so each check also shows the
    // neighbouring members reading zero. The 0x7a case sets bit 1 and the unused bits 3..6, yet
    // only lowAddResult reads true.
    const std::vector<Case> cases = {
        {1, "02 10", [](const auto &s) { return s.version == std::array<std::uint8_t, 2>{0x02, 0x10}; }},
        // Input 3 in bits 0..2, coding and start/end blocking in bits 3 and 5.
        {3, "2a", [](const auto &s) {
             // startInput keeps the raw bits 0..2 (2 here), which the page shows as input 3.
             return s.startInput == 2 && s.coding && !s.defaultKey && s.blockStartEnd && !s.accessSound && !s.accessText;
         }},
        {3, "f8", [](const auto &s) {
             // 0xf8 sets bits 3..7, so all five flags are true and the input bits are 0.
             return s.startInput == 0 && s.coding && s.defaultKey && s.blockStartEnd && s.accessSound && s.accessText;
         }},
        {4, "19 03 05", [](const auto &s) { return s.clickPeriod == 25 && s.address1 == 3 && s.address2 == 5; }},
        // Four bytes, low first.
        {7, "80 25 00 00", [](const auto &s) { return s.speed == 9600; }},
        {7, "01 02 03 84", [](const auto &s) { return s.speed == 0x84030201u; }},
        {11, "00 01 02 34", [](const auto &s) { return s.inputFunctions[3] == 0x34 && s.inputFunctions[1] == 1; }},
        {34, "2c", [](const auto &s) { return s.outputFunctions[15] == 0x2C && s.outputFunctions[14] == 0; }},
        // The value in bit 7, the timer below it.
        {99, "8f 00 7f 80", [](const auto &s) {
             // 0x7f is timer 127 with the value clear; 0x80 is the value with timer 0.
             return s.inputValues[0] && s.inputTimers[0] == 15 && !s.inputValues[1] && s.inputTimers[1] == 0
                    && !s.inputValues[2] && s.inputTimers[2] == 127 && s.inputValues[3] && s.inputTimers[3] == 0;
         }},
        {107, "1e 0c 39 30", [](const auto &s) { return s.blockTimeout == 30 && s.baseCode == 12 && s.baseCard == 12345; }},
        {111, "a5", [](const auto &s) {
             return s.sendError && !s.sendLow && s.sendHigh && !s.sendBlockCode && !s.sendNoBlow && s.sendAbortBlow
                    && !s.clickEnabled && s.clickSecondReader;
         }},
        // Bits 0..2 and 7 of byte 112 only.
        {112, "85", [](const auto &s) { return s.errorAddCode && !s.lowAddResult && s.highAddResult && s.addPinCode; }},
        {112, "7a", [](const auto &s) { return !s.errorAddCode && s.lowAddResult && !s.highAddResult && !s.addPinCode; }},
        {113, "71 72", [](const auto &s) { return s.eventCodes[0] == 0x71 && s.eventCodes[1] == 0x72; }},
        {120, "78 79", [](const auto &s) { return s.eventCodes[7] == 0x78 && s.keyCodes[0] == 0x79; }},
        {140, "8c", [](const auto &s) { return s.keyCodes[19] == 0x8C; }},
    };
    for (const Case &c : cases) {
        const auto s = Decode(Block(c.offset, c.bytes));
        ASSERT_TRUE(s) << c.offset << " " << c.bytes;
        EXPECT_TRUE(c.holds(*s)) << c.offset << " " << c.bytes;
    }
    const auto s = Decode(Block());
    ASSERT_TRUE(s);
    // The serial is the three bytes after 0x2C 0x00 in the serial answer.
    EXPECT_EQ(s->serial, (std::array<std::uint8_t, 3>{0x65, 0x43, 0x21}));
}

TEST(Rs485Settings, TheRequestIsTheBlockThatWasRead)
{
    // Version 2.10, input 3 with coding and start/end blocking, 2.5 s, addresses 3 and 5, and
    // speed 9600.
    QByteArray full = Block(1, "02 10 2a 19 03 05 80 25 00 00");
    // Bytes 11..34 hold their own index, which stays inside both function lists, so none is
    // written back as 255.
    for (int i = 11; i < 35; ++i)
        full[i] = static_cast<char>(i);
    full.replace(35, 32, vrd::link::WriteDeviceText(QStringLiteral("Проход разрешён"), 32));
    full.replace(67, 32, vrd::link::WriteDeviceText(QStringLiteral("Stop"), 32));
    // Byte 112 is 0x87, with only its meaningful bits set, so this block round-trips exactly.
    full.replace(99, 14, Hex("8f 00 7f 80 05 ff 0a 8a 1e 0c 39 30 a5 87"));
    for (int i = 113; i <= 140; ++i)
        full[i] = static_cast<char>(i);

    struct Case {
        const char *name;
        QByteArray block;
        QByteArray request;   // block bytes 1..140 as sent
    };
    // A copy with every bit of byte 112 set, for the third case.
    QByteArray unused = full;
    unused[112] = static_cast<char>(0xFF);
    // In the all-zero case the 64 zero text bytes, request indices 34..97, come back as spaces.
    const std::vector<Case> cases = {
        {"every value in use", full, full.mid(1)},
        // Texts are sent blank padded, whatever ended them.
        {"all zero", Block(), Block().mid(1).replace(34, 64, QByteArray(64, ' '))},
        // Bits 3..6 of byte 112 mean nothing and go back as 0.
        {"unused flag bits", unused, full.mid(1).replace(111, 1, Hex("87"))},
    };
    for (const Case &c : cases) {
        const auto s = Decode(c.block);
        ASSERT_TRUE(s) << c.name;
        // Every request is the 0xD3 command followed by block bytes 1..140.
        EXPECT_EQ(Encode(*s), Hex("d3") + c.request) << c.name;
    }
    const auto s = Decode(full);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->readerTexts[0], QStringLiteral("Проход разрешён"));
    EXPECT_EQ(s->readerTexts[1], QStringLiteral("Stop"));
}

TEST(Rs485Settings, MalformedAnswersDecodeToNothing)
{
    struct Case {
        const char *name;
        QByteArray serial;
        QByteArray block;
        bool decodes;
    };
    // Decoding needs both answers: a block of exactly 141 bytes starting with 0x3C, and a
    // five-byte serial answer starting with 0x2C. A one-byte block answer of 00 is a refusal.
    const std::vector<Case> cases = {
        {"both right", kSerial, AnswerFrame(2, Block()), true},
        {"block one byte short", kSerial, AnswerFrame(2, Block().chopped(1)), false},
        {"block with another marker", kSerial, AnswerFrame(2, Block(0, "2c")), false},
        {"block refused", kSerial, AnswerFrame(2, Hex("00")), false},
        {"serial one byte short", AnswerFrame(2, Hex("2c 00 65 43")), AnswerFrame(2, Block()), false},
        {"serial with the block's marker", AnswerFrame(2, Hex("3c 00 65 43 21")), AnswerFrame(2, Block()), false},
        {"no serial at all", QByteArray(), AnswerFrame(2, Block()), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DecodeRs485Settings(Bytes(c.serial), Bytes(c.block)).has_value(), c.decodes) << c.name;
}
