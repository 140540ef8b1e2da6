/*
 * Tests the simulator's fault plan. Fault::Parse turns texts of the form
 * kind[:arg]@command[#occurrence] into faults, and FaultPlan::Shape applies the faults added for
 * one command code to one answer frame. The parse cases check every field and that ToString parses
 * back to the same text; the refusals check both the empty result and a non-empty error. The shape
 * cases pass the ten-byte kAnswer once under code 0xC2 and inspect its bytes, its delay and its
 * list of applied faults. The last two tests call Shape repeatedly to show that occurrences are
 * counted per code and that an empty answer stays empty.
 */
#include "sim/faultplan.h"

#include "link/frame.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace vrd::sim {
namespace {

// Reads the frame's bytes as unsigned so the link layer's sum check can judge a shaped answer.
bool SumValid(const QByteArray &frame)
{
    return link::FrameSumValid(
        std::span(reinterpret_cast<const std::uint8_t *>(frame.constData()), static_cast<std::size_t>(frame.size())));
}

// The serial-number answer, ten bytes.
const QByteArray kAnswer = QByteArray::fromHex("aa0a00a12c00012345ea");

// One text and the kind, argument, command code and occurrence it must parse into; the cases use
// -1 where no argument is given and 0 where no occurrence is given.
struct ParseCase {
    const char *text;
    Fault::Kind kind;
    int arg;
    std::uint8_t command;
    int occurrence;
};

class FaultParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(FaultParse, ReadsEveryPart)
{
    const ParseCase &c = GetParam();
    QString error;
    const auto fault = Fault::Parse(c.text, &error);
    ASSERT_TRUE(fault) << error.toStdString();
    EXPECT_EQ(fault->kind, c.kind);
    EXPECT_EQ(fault->arg, c.arg);
    EXPECT_EQ(fault->command, c.command);
    EXPECT_EQ(fault->occurrence, c.occurrence);
    // The printed form must parse back to a fault that prints the same way.
    EXPECT_EQ(Fault::Parse(fault->ToString(), nullptr)->ToString(), fault->ToString());
}

// The command code reads as hex in either case ("c3" gives 0xC3), and cut parses both with and
// without its argument.
INSTANTIATE_TEST_SUITE_P(Faults, FaultParse,
                         ::testing::Values(ParseCase{"none@E6#3", Fault::Kind::None, -1, 0xE6, 3},
                                           ParseCase{"late:11000@C2", Fault::Kind::Late, 11000, 0xC2, 0},
                                           ParseCase{"delay:5@c3", Fault::Kind::Delay, 5, 0xC3, 0},
                                           ParseCase{"sum@C2#1", Fault::Kind::Sum, -1, 0xC2, 1},
                                           ParseCase{"cut@E6", Fault::Kind::Cut, -1, 0xE6, 0},
                                           ParseCase{"cut:2@E6", Fault::Kind::Cut, 2, 0xE6, 0},
                                           ParseCase{"marker@E0", Fault::Kind::Marker, -1, 0xE0, 0},
                                           ParseCase{"noise:7@E2#10", Fault::Kind::Noise, 7, 0xE2, 10},
                                           ParseCase{"repeat@E6#2", Fault::Kind::Repeat, -1, 0xE6, 2}));

TEST(FaultParse, RefusesMalformedFaults)
{
    // Refused: an empty text, no @ or nothing after it, a command that is not two hex digits, an
    // unknown or upper-case kind, late without its argument, delay with an empty one, sum with
    // one, an occurrence of 0, empty or below zero, and late with a negative argument.
    for (const char *text : {"", "none", "none@", "none@XY", "none@123", "boom@C2", "late@C2", "delay:@C2",
                             "sum:3@C2", "none@C2#0", "none@C2#", "none@C2#-1", "late:-5@C2", "NONE@C2"}) {
        QString error;
        EXPECT_FALSE(Fault::Parse(text, &error)) << text;
        EXPECT_FALSE(error.isEmpty()) << text;
    }
}

struct ShapeCase {
    const char *name;
    std::vector<const char *> faults;
    // What the first answer must look like.
    std::function<void(const ShapedAnswer &)> check;
};

class FaultShape : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(FaultShape, FirstAnswer)
{
    FaultPlan plan;
    for (const char *text : GetParam().faults)
        plan.Add(*Fault::Parse(text, nullptr));
    // Only the first answer for 0xC2 is shaped, so a fault for its second occurrence must leave it
    // alone.
    GetParam().check(plan.Shape(0xC2, kAnswer));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FaultShape,
    ::testing::Values(
        ShapeCase{"None", {"none@C2"}, [](const ShapedAnswer &a) { EXPECT_TRUE(a.bytes.isEmpty()); }},
        ShapeCase{"Sum", {"sum@C2"},
                  [](const ShapedAnswer &a) {
                      // sum keeps the length and the first nine bytes, so only the last byte
                      // differs and the sum no longer holds.
                      ASSERT_EQ(a.bytes.size(), kAnswer.size());
                      EXPECT_EQ(a.bytes.left(9), kAnswer.left(9));
                      EXPECT_FALSE(SumValid(a.bytes));
                  }},
        ShapeCase{"Repeat", {"repeat@C2"}, [](const ShapedAnswer &a) { EXPECT_EQ(a.bytes, kAnswer + kAnswer); }},
        ShapeCase{"CutHalf", {"cut@C2"}, [](const ShapedAnswer &a) { EXPECT_EQ(a.bytes, kAnswer.left(5)); }},
        ShapeCase{"CutTwo", {"cut:2@C2"}, [](const ShapedAnswer &a) { EXPECT_EQ(a.bytes, kAnswer.left(8)); }},
        ShapeCase{"CutEverything", {"cut:99@C2"}, [](const ShapedAnswer &a) { EXPECT_TRUE(a.bytes.isEmpty()); }},
        ShapeCase{"Marker", {"marker@C2"},
                  [](const ShapedAnswer &a) {
                      // marker keeps the length and bytes 5 to 8 but moves byte 4 off 0x2C, and
                      // not onto 0x1E either, while the sum stays valid.
                      ASSERT_EQ(a.bytes.size(), kAnswer.size());
                      EXPECT_NE(std::uint8_t(a.bytes[4]), 0x2C);
                      EXPECT_NE(std::uint8_t(a.bytes[4]), 0x1E);
                      EXPECT_EQ(a.bytes.mid(5, 4), kAnswer.mid(5, 4));
                      EXPECT_TRUE(SumValid(a.bytes));
                  }},
        ShapeCase{"Noise", {"noise:4@C2"},
                  [](const ShapedAnswer &a) {
                      // noise:4 puts four bytes in front of an answer that is otherwise left
                      // whole.
                      EXPECT_EQ(a.bytes.size(), kAnswer.size() + 4);
                      EXPECT_TRUE(a.bytes.endsWith(kAnswer));
                  }},
        ShapeCase{"LateAndDelayAddUp", {"late:11000@C2", "delay:5@C2"},
                  [](const ShapedAnswer &a) {
                      EXPECT_EQ(a.bytes, kAnswer);
                      // Delays add up: 11000 ms late plus 5 ms delay gives 11005, and both faults
                      // are listed as applied.
                      EXPECT_EQ(a.delayMs, 11005);
                      EXPECT_EQ(a.applied.size(), 2);
                  }},
        ShapeCase{"OtherCommand", {"none@C3", "sum@E6"},
                  [](const ShapedAnswer &a) {
                      // Faults for 0xC3 and 0xE6 leave an answer for 0xC2 untouched and undelayed.
                      EXPECT_EQ(a.bytes, kAnswer);
                      EXPECT_EQ(a.delayMs, 0);
                      EXPECT_TRUE(a.applied.isEmpty());
                  }},
        ShapeCase{"LaterOccurrenceOnly", {"none@C2#2"}, [](const ShapedAnswer &a) { EXPECT_EQ(a.bytes, kAnswer); }}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(FaultPlan, OccurrencesCountPerCommand)
{
    FaultPlan plan;
    plan.Add(*Fault::Parse("none@E6#3", nullptr));
    // An answer for 0xE6; only whether Shape returns it empty is checked.
    const QByteArray block = QByteArray::fromHex("aa0600a11e6f");
    std::vector<bool> answered;
    for (int i = 0; i < 4; ++i) {
        // Requests with another code in between do not move the count for E6.
        EXPECT_EQ(plan.Shape(0xC2, kAnswer).bytes, kAnswer);
        answered.push_back(!plan.Shape(0xE6, block).bytes.isEmpty());
    }
    // Only the third E6 request is silenced and the fourth answers again; the four C2 requests in
    // between did not count towards the E6 occurrences.
    EXPECT_EQ(answered, (std::vector<bool>{true, true, false, true}));
}

TEST(FaultPlan, SilentTerminalStaysSilent)
{
    FaultPlan plan;
    plan.Add(*Fault::Parse("noise:5@55", nullptr));
    plan.Add(*Fault::Parse("delay:10@55", nullptr));
    // With no answer to shape, noise and delay produce no bytes either.
    EXPECT_TRUE(plan.Shape(0x55, QByteArray()).bytes.isEmpty());
}

} // namespace
} // namespace vrd::sim
