// The interface unit's settings as values: the four answer frames in,
// values out, and the write requests back.

#include "support.h"

#include "setup/core/interfacesettings.h"

#include "link/devicetext.h"

#include <gtest/gtest.h>

#include <functional>

using namespace vrd::setup;
using namespace vrd::setup::test;

namespace {

// A 32-byte block with every byte a value of its own.
const char *const kBlock = "3c 01 23 5a 0e e8 03 1a 22 01 02 03 04 05 06 07 08 "
                           "11 12 13 14 15 16 17 18 f4 01 e8 03 10 27 ff ff";

struct Frames {
    // The rules answer 00 alone means no rules, and 64 blanks mean four empty texts.
    QByteArray serial = AnswerFrame(1, Hex("2c 12 34 56 78"));
    QByteArray block = AnswerFrame(1, Hex(kBlock));
    QByteArray rules = AnswerFrame(1, Hex("00"));
    QByteArray texts = AnswerFrame(1, Hex("5c") + QByteArray(64, ' '));

    InterfaceAnswers Answers() const { return {Bytes(serial), Bytes(block), Bytes(rules), Bytes(texts)}; }
};

std::optional<InterfaceSettings> Decode(const Frames &frames)
{
    return DecodeInterfaceSettings(frames.Answers());
}

// `count` rule pairs 01 02, 03 04, ... as hex.
QByteArray Pairs(int count, int first = 0)
{
    QByteArray bytes;
    for (int i = first; i < first + count; ++i)
        bytes += static_cast<char>(2 * i + 1) + QByteArray(1, static_cast<char>(2 * i + 2));
    return bytes;
}

} // namespace

TEST(InterfaceSettings, EachMemberFromItsBytes)
{
    struct Case {
        const char *block;
        std::function<bool(const InterfaceSettings &)> holds;
    };
    const std::vector<Case> cases = {
        {kBlock, [](const auto &s) {
             // f4 01 is 500, e8 03 is 1000 and 10 27 is 10000, each read low byte first.
             return s.version == std::array<std::uint8_t, 2>{0x01, 0x23}
                    // 5a: levels of outputs 2 and 4, modes of outputs 1 and 3.
                    && s.outputLevels == std::array<bool, 4>{false, true, false, true}
                    && s.outputModes == std::array<bool, 4>{true, false, true, false}
                    // 0e: the three tampers and nothing else.
                    && s.tampers == std::array<bool, 3>{true, true, true} && !s.copyFromMain && !s.saveCodeSingle
                    && !s.outEvenBits && !s.inEvenBits && !s.saveCode
                    // Two-byte numbers low byte first.
                    && s.outputDuration == 1000 && s.wiegandOutBits == 26 && s.wiegandInBits == 34
                    && s.testCardOutputs == std::array<std::uint8_t, 8>{1, 2, 3, 4, 5, 6, 7, 8}
                    && s.testCards == std::array<std::uint8_t, 8>{0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18}
                    && s.wiegandOutDuration == 500 && s.wiegandOutPeriod == 1000 && s.wiegandOutTimeout == 10000
                    && s.wiegandInTimeout == 0xFFFF;
         }},
        {"3c 00 00 f0 f1 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00",
         [](const auto &s) {
             // f0 sets only the mode bits 4 to 7. f1 sets bit 0 (copyFromMain) and bits 4 to 7,
             // leaving the tamper bits 1 to 3 clear.
             return s.outputLevels == std::array<bool, 4>{} && s.outputModes == std::array<bool, 4>{true, true, true, true}
                    && s.copyFromMain && s.tampers == std::array<bool, 3>{} && s.saveCodeSingle && s.outEvenBits
                    && s.inEvenBits && s.saveCode;
         }},
    };
    for (const Case &c : cases) {
        Frames frames;
        frames.block = AnswerFrame(1, Hex(c.block));
        const auto s = Decode(frames);
        ASSERT_TRUE(s) << c.block;
        EXPECT_TRUE(c.holds(*s)) << c.block;
        // The serial drops the byte 12 right after the marker and keeps 34 56 78.
        EXPECT_EQ(s->serial, (std::array<std::uint8_t, 3>{0x34, 0x56, 0x78}));
    }
}

TEST(InterfaceSettings, TheSettingsRequestIsTheBlockThatWasRead)
{
    // All-zero and all-ff blocks show that every byte is copied back unchanged, not rebuilt from
    // defaults.
    const std::vector<QByteArray> blocks = {Hex(kBlock), Hex("3c") + QByteArray(32, '\0'),
                                            Hex("3c") + QByteArray(32, '\xff')};
    for (const QByteArray &block : blocks) {
        Frames frames;
        frames.block = AnswerFrame(1, block);
        const auto s = Decode(frames);
        ASSERT_TRUE(s);
        std::array<std::uint8_t, kInterfaceSettingsRequest> out{};
        EncodeInterfaceSettingsRequest(*s, out);
        EXPECT_EQ(ToBytes(out), Hex("d3") + block.mid(1));
    }
}

TEST(InterfaceSettings, RulesOfBothAnswers)
{
    struct Case {
        const char *name;
        QByteArray behindBlock;
        QByteArray rulesAnswer;
        int rules;
    };
    // Rules come after the block and after the rules answer's marker, which is 00 or 4c. 4d, 01 or
    // no marker at all are refused.
    const std::vector<Case> cases = {
        {"none", {}, Hex("00"), 0},
        // An odd byte at the end of an answer is no rule.
        {"one and a byte behind the block", Pairs(1) + Hex("ff"), Hex("00"), 1},
        {"behind either marker", Pairs(2), Hex("4c") + Pairs(3, 2) + Hex("ff"), 5},
        {"behind the no-more marker too", Pairs(1), Hex("00") + Pairs(1, 1), 2},
        // Seven bits cannot name a rule past 128.
        {"more than 128", Pairs(64), Hex("4c") + Pairs(66, 64), 128},
    };
    for (const Case &c : cases) {
        Frames frames;
        frames.block = AnswerFrame(1, Hex(kBlock) + c.behindBlock);
        frames.rules = AnswerFrame(1, c.rulesAnswer);
        const auto s = Decode(frames);
        ASSERT_TRUE(s) << c.name;
        ASSERT_EQ(static_cast<int>(s->rules.size()), c.rules) << c.name;
        for (int i = 0; i < c.rules; ++i)
            EXPECT_EQ(s->rules[i], (Rule{static_cast<std::uint8_t>(2 * i + 1), static_cast<std::uint8_t>(2 * i + 2)}))
                << c.name << " " << i;
    }
}

TEST(InterfaceSettings, RuleFramesBySize)
{
    struct Case {
        int rules;
        std::size_t first, second;
    };
    // The return value is the request length: d4 plus two bytes per rule. Frame 1 takes rules 0 to
    // 63 and frame 2 takes rules 64 to 127, so 65 rules give 129 and 3 bytes. Frame 3 is always
    // empty.
    const std::vector<Case> cases = {{0, 0, 0}, {1, 3, 0}, {64, 129, 0}, {65, 129, 3}, {128, 129, 129}};
    for (const Case &c : cases) {
        std::vector<Rule> rules;
        for (int i = 0; i < c.rules; ++i)
            rules.push_back(Rule{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i)});
        std::array<std::uint8_t, kRuleFrameRequest> out{};
        EXPECT_EQ(EncodeRuleFrameRequest(rules, 1, out), c.first) << c.rules;
        if (c.first > 0) {
            EXPECT_EQ(out[0], 0xD4);
            // Rule i starts with byte i, so the last pair of 129 bytes starts with 63.
            EXPECT_EQ(out[c.first - 2], c.first / 2 - 1) << c.rules;
            EXPECT_EQ(out[c.first - 1], 255 - (c.first / 2 - 1)) << c.rules;
        }
        EXPECT_EQ(EncodeRuleFrameRequest(rules, 2, out), c.second) << c.rules;
        if (c.second > 0) {
            // The second frame starts with rule 64.
            EXPECT_EQ(out[1], 64) << c.rules;
        }
        EXPECT_EQ(EncodeRuleFrameRequest(rules, 3, out), 0u);
    }
}

TEST(InterfaceSettings, TextLines)
{
    struct Case {
        QByteArray line;   // 16 bytes
        QString shown;
        QByteArray sent;
    };
    // Trailing blanks and control codes go, but a blank inside the text stays, as in "A B".
    // Sending pads each line back to 16 bytes with blanks.
    const std::vector<Case> cases = {
        {vrd::link::EncodeCp1251(QStringLiteral("Проход  ")) + QByteArray(8, ' '), QStringLiteral("Проход"),
         vrd::link::EncodeCp1251(QStringLiteral("Проход")) + QByteArray(10, ' ')},
        // The line ends at its zero byte; blanks and control codes at its end go.
        {QByteArray("AB\0CDEFGHIJKLMNO", 16), QStringLiteral("AB"), QByteArray("AB              ")},
        {QByteArray("A B\t\x01\x1f          ", 16), QStringLiteral("A B"), QByteArray("A B             ")},
        // DEL is a character like any other.
        {QByteArray("X\x7f              ", 16), QStringLiteral("X\x7f"), QByteArray("X\x7f              ")},
        {QByteArray("0123456789ABCDEF"), QStringLiteral("0123456789ABCDEF"), QByteArray("0123456789ABCDEF")},
    };
    for (const Case &c : cases) {
        Frames frames;
        // 48 blanks fill the first three texts, so c.line is the fourth text.
        frames.texts = AnswerFrame(1, Hex("5c") + QByteArray(48, ' ') + c.line);
        const auto s = Decode(frames);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->texts[0], QString());
        EXPECT_EQ(s->texts[3], c.shown);
        std::array<std::uint8_t, kInterfaceTextsRequest> out{};
        EncodeInterfaceTextsRequest(*s, out);
        EXPECT_EQ(ToBytes(out), Hex("d5") + QByteArray(48, ' ') + c.sent) << c.shown.toStdString();
    }
}

TEST(InterfaceSettings, MalformedAnswersDecodeToNothing)
{
    struct Case {
        const char *name;
        QByteArray Frames::*frame;
        QByteArray payload;
        bool decodes;
    };
    // Every answer is checked for its marker and full length; a byte beyond the 64 text bytes is
    // accepted.
    const std::vector<Case> cases = {
        {"serial one byte short", &Frames::serial, Hex("2c 12 34 56"), false},
        {"block one byte short", &Frames::block, Hex(kBlock).chopped(1), false},
        {"block with the serial's marker", &Frames::block, Hex("2c") + Hex(kBlock).mid(1), false},
        {"rules with another marker", &Frames::rules, Hex("4d"), false},
        {"rules refused", &Frames::rules, Hex("01"), false},
        {"rules with no marker", &Frames::rules, QByteArray(), false},
        {"texts one byte short", &Frames::texts, Hex("5c") + QByteArray(63, ' '), false},
        {"texts a byte long", &Frames::texts, Hex("5c") + QByteArray(65, ' '), true},
    };
    for (const Case &c : cases) {
        Frames frames;
        frames.*c.frame = AnswerFrame(1, c.payload);
        EXPECT_EQ(Decode(frames).has_value(), c.decodes) << c.name;
    }
}
