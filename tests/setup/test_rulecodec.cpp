// An event rule taken apart and put together: its two bytes in, condition,
// action and parameters out, and the same two bytes back.

#include "support.h"

#include "setup/core/rulecodec.h"

#include <gtest/gtest.h>

using namespace vrd::setup;
using namespace vrd::setup::test;

namespace {

RuleAction Action(int kind, int item, int value = 0, bool block = false)
{
    RuleAction action;
    action.kind = kind;
    action.item = item;
    action.value = value;
    action.block = block;
    return action;
}

RuleAction Formula(FormulaParameter formula)
{
    RuleAction action;
    action.kind = FormulaAction;
    action.formula = formula;
    return action;
}

} // namespace

TEST(RuleCodec, BytesToValues)
{
    struct Case {
        const char *hex;   // bt1 bt2
        int condition;
        RuleAction action;
    };
    const std::vector<Case> cases = {
        {"00 00", 0, Action(ChangeStateAction, 0)},
        // Condition 31, a state the list has no item for.
        {"f8 54", 31, Action(ChangeStateAction, 84)},
        {"09 0f", 1, Action(ControlAction, 15)},
        // Operations on F carry four bits; bit 7 jumps to the rule in bits 6..0, plus one.
        {"11 10", 2, Action(ControlAction, 16, 0)},
        {"11 7f", 2, Action(ControlAction, 22, 15)},
        {"11 80", 2, Action(ControlAction, 23, 1)},
        {"11 ff", 2, Action(ControlAction, 23, 128)},
        {"1a 00", 3, Action(CodeOrTimerAction, 0, 0)},
        {"1a 3f", 3, Action(CodeOrTimerAction, 1, 63)},
        {"1a 40", 3, Action(CodeOrTimerAction, 2, 0)},
        {"1a c1", 3, Action(CodeOrTimerAction, 7, 1)},
        {"23 ff", 4, Action(SendCodeAction, 0, 255)},
        {"2c 07", 5, Action(SendResultAction, 0, 7)},
        {"35 00", 6, Action(SendErrorAction, 0, 0)},
        {"3e 05", 7, Action(BlockingAction, 0, 6, false)},
        {"3e ff", 7, Action(BlockingAction, 0, 128, true)},
        {"47 2d", 8, Formula({.step = ResetFormula, .card = true, .targets = 5, .continued = true})},
        {"47 11", 8, Formula({.step = ResetFormula, .targets = 1, .spare = 0x10})},
        {"47 6f", 8, Formula({.step = InsertConstant, .constant = 15, .shift = 2})},
        {"47 b6", 8, Formula({.step = InsertValue, .shifted = true, .complement = true, .source = 1, .digit = 2})},
        {"47 8f", 8, Formula({.step = InsertValue, .source = 3, .digit = 3})},
        {"47 e1", 8, Formula({.step = SendFormula, .continued = true, .parity = true})},
        {"47 de", 8, Formula({.step = SendFormula, .spare = 0x1E})},
    };
    for (const Case &c : cases) {
        const QByteArray bytes = Hex(c.hex);
        const Rule rule{static_cast<std::uint8_t>(bytes[0]), static_cast<std::uint8_t>(bytes[1])};
        const EventRule decoded = DecodeRule(rule);
        EXPECT_EQ(decoded.condition, c.condition) << c.hex;
        EXPECT_TRUE(decoded.action == c.action) << c.hex;
        EXPECT_EQ(EncodeRule(decoded), rule) << c.hex;
    }
}

TEST(RuleCodec, EveryPairOfBytesGoesBackAsItCame)
{
    for (int bt1 = 0; bt1 < 256; ++bt1) {
        for (int bt2 = 0; bt2 < 256; ++bt2) {
            const Rule rule{static_cast<std::uint8_t>(bt1), static_cast<std::uint8_t>(bt2)};
            ASSERT_EQ(EncodeRule(DecodeRule(rule)), rule) << bt1 << " " << bt2;
        }
    }
}

TEST(RuleCodec, NumbersAreCutToTheirBits)
{
    // What the rule dialog composes: a value past its bits keeps its low ones
    // (the dialog refuses those it can name; the rest never arise from it).
    struct Case {
        RuleAction action;
        int bt2;
    };
    const std::vector<Case> cases = {
        {Action(ControlAction, 16, 17), 0x11},
        {Action(ControlAction, 23, 129), 0x80},
        {Action(ControlAction, 23, 0), 0xFF},
        {Action(CodeOrTimerAction, 3, 64), 0x40},
        {Action(CodeOrTimerAction, 2, 5), 0x40},
        {Action(SendCodeAction, 0, 256), 0x00},
        {Action(BlockingAction, 0, 129, true), 0x80},
        {Formula({.step = ResetFormula, .targets = 9}), 0x01},
        {Formula({.step = InsertConstant, .constant = 16, .shift = 5}), 0x50},
        // An insert group with no choice (-1) gives all its bits.
        {Formula({.step = InsertValue, .source = -1, .digit = -1}), 0x8F},
        // No formula step chosen sends.
        {Formula({.step = -1, .parity = true}), 0xC1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(EncodeActionParameter(c.action), c.bt2) << c.action.kind << " " << c.action.item;
}
