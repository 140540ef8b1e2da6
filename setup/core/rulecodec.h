#pragma once

#include "rule.h"

#include <cstdint>

namespace vrd::setup {

// An event rule taken apart: the condition, the kind of action (bt1) and
// what its parameter byte (bt2) says. The rule dialog sets its controls from
// this and composes the byte through it; the rule texts read it.

// bt1 & 7.
enum ActionKind : std::uint8_t {
    ChangeStateAction = 0,
    ControlAction = 1,
    CodeOrTimerAction = 2,
    SendCodeAction = 3,
    SendResultAction = 4,
    SendErrorAction = 5,
    BlockingAction = 6,
    FormulaAction = 7,
};

// Bits 7..6 of a formula action's byte.
enum FormulaStep : std::uint8_t {
    ResetFormula = 0,
    InsertConstant = 1,
    InsertValue = 2,
    SendFormula = 3,
};

// A formula action's byte. Each step reads only its own members.
struct FormulaParameter {
    int step = ResetFormula;
    // ResetFormula: bit 3 a card (else events), bits 2..0 the events
    // (code 4, result 2, error 1) or the card's bytes; bit 5 starts recording
    // instead of resetting. SendFormula: bit 0 with parity bits, bit 5 without
    // ending the formula.
    bool card = false;
    int targets = 0;
    bool continued = false;
    bool parity = false;
    // InsertConstant: bits 3..0 the constant, bits 5..4 the shift less one.
    int constant = 0;
    int shift = 0;
    // InsertValue: bit 5 shifted, bit 4 binary complement, bits 3..2 the
    // source (code, argument, their sum), bits 1..0 the digit (value, units,
    // tens, hundreds).
    bool shifted = false;
    bool complement = false;
    int source = 0;
    int digit = 0;
    // Bits no member above carries (bit 4 of a reset, bits 4..1 of a send):
    // kept so that a rule read from a unit goes back as it came.
    std::uint8_t spare = 0;

    friend bool operator==(const FormulaParameter &, const FormulaParameter &) = default;
};

struct RuleAction {
    int kind = ChangeStateAction;
    // ChangeStateAction: the state item, the byte itself (84 and above name none).
    // ControlAction: 0..15 the plain operations, 16..22 the operations on F
    // with `value` 0..15, 23 the jump to rule number `value` 1..128.
    // CodeOrTimerAction: 0 pass the code on, 1 delay it by `value` 1..63
    // time-outs; 2, 4, 6 reset timer 1..3; 3, 5, 7 set it to `value` tenths.
    // These are the rows of the rule dialog's lists.
    int item = 0;
    // SendCodeAction .. SendErrorAction: the code 0..255. BlockingAction: the
    // rule number 1..128. ControlAction, CodeOrTimerAction: see `item`.
    int value = 0;
    // BlockingAction: block (else unblock).
    bool block = false;
    FormulaParameter formula;

    friend bool operator==(const RuleAction &, const RuleAction &) = default;
};

struct EventRule {
    int condition = 0;   // 0..31
    RuleAction action;

    friend bool operator==(const EventRule &, const EventRule &) = default;
};

// Every byte decodes; encoding what was decoded gives the same byte.
RuleAction DecodeAction(std::uint8_t bt1, std::uint8_t bt2);
EventRule DecodeRule(Rule rule);

// The parameter byte of `action`; numbers are cut to the bits that carry them.
std::uint8_t EncodeActionParameter(const RuleAction &action);
Rule EncodeRule(const EventRule &rule);

} // namespace vrd::setup
