/*
 * Takes an event rule's parameter byte apart by the action kind in bt1's low three bits, and puts
 * it back together. Each kind has its own layout, and formula actions have four more, chosen by
 * bits 7..6. Decoding and encoding use mirrored arithmetic. Bits the formula members do not carry
 * travel in `spare`, so a decoded byte encodes back unchanged.
 */
#include "rulecodec.h"

namespace vrd::setup {

namespace {

constexpr int kPlainControls = 16;
constexpr int kJumpItem = 23;

FormulaParameter DecodeFormula(int bt2)
{
    FormulaParameter f;
    f.step = bt2 >> 6;
    switch (f.step) {
    case ResetFormula:
        f.card = (bt2 & 0x08) != 0;
        f.targets = bt2 & 7;
        f.continued = (bt2 & 0x20) != 0;
        f.spare = static_cast<std::uint8_t>(bt2 & 0x10);
        break;
    case InsertConstant:
        f.constant = bt2 & 15;
        f.shift = (bt2 >> 4) & 3;
        break;
    case InsertValue:
        f.shifted = (bt2 & 0x20) != 0;
        f.complement = (bt2 & 0x10) != 0;
        f.source = (bt2 >> 2) & 3;
        f.digit = bt2 & 3;
        break;
    default:
        f.parity = (bt2 & 0x01) != 0;
        f.continued = (bt2 & 0x20) != 0;
        f.spare = static_cast<std::uint8_t>(bt2 & 0x1E);
        break;
    }
    return f;
}

int EncodeFormula(const FormulaParameter &f)
{
    int bt2 = f.step * 64;
    switch (f.step) {
    case ResetFormula:
        bt2 += (f.card ? 8 : 0) + (f.continued ? 32 : 0) + (f.targets & 7);
        break;
    case InsertConstant:
        bt2 += (f.constant & 15) + (f.shift & 3) * 16;
        break;
    case InsertValue:
        bt2 += (f.shifted ? 32 : 0) + (f.complement ? 16 : 0) + (f.source & 3) * 4 + (f.digit & 3);
        break;
    default:
        bt2 += (f.parity ? 1 : 0) + (f.continued ? 32 : 0);
        break;
    }
    // Spare bits are ORed in last. Decoding fills them only for a reset or a send, at bits no
    // member uses.
    return (bt2 & 255) | f.spare;
}

} // namespace

RuleAction DecodeAction(std::uint8_t bt1, std::uint8_t bt2)
{
    RuleAction action;
    action.kind = bt1 & 7;
    switch (action.kind) {
    case ChangeStateAction:
        action.item = bt2;
        break;
    case ControlAction:
        // Bytes 0..15 are plain items. Bytes 16..127 split into item (bt2 >> 4) + 15 and a nibble,
        // so 0x35 gives item 18 with value 5. Bytes 128 and above jump to rule (bt2 & 127) + 1, so
        // 0x80 is rule 1.
        if (bt2 < kPlainControls) {
            action.item = bt2;
        } else if (bt2 < 128) {
            action.item = (bt2 >> 4) + 15;
            action.value = bt2 & 15;
        } else {
            action.item = kJumpItem;
            action.value = (bt2 & 127) + 1;
        }
        break;
    case CodeOrTimerAction:
        // Even items plain (the code, the resets), odd ones carry six bits.
        action.item = (bt2 >> 6) * 2 + ((bt2 & 63) != 0 ? 1 : 0);
        action.value = bt2 & 63;
        break;
    case SendCodeAction:
    case SendResultAction:
    case SendErrorAction:
        action.value = bt2;
        break;
    case BlockingAction:
        action.block = (bt2 & 0x80) != 0;
        // Rule numbers 1..128 are stored as 0..127.
        action.value = (bt2 & 127) + 1;
        break;
    default:
        action.formula = DecodeFormula(bt2);
        break;
    }
    return action;
}

EventRule DecodeRule(Rule rule)
{
    return EventRule{rule.Condition(), DecodeAction(rule.bt1, rule.bt2)};
}

std::uint8_t EncodeActionParameter(const RuleAction &action)
{
    switch (action.kind) {
    case ChangeStateAction:
        return static_cast<std::uint8_t>(action.item);
    case ControlAction:
        if (action.item < kPlainControls)
            return static_cast<std::uint8_t>(action.item);
        if (action.item < kJumpItem)
            return static_cast<std::uint8_t>((action.item - 15) * 16 + (action.value & 15));
        return static_cast<std::uint8_t>(128 + ((action.value - 1) & 127));
    case CodeOrTimerAction: {
        const int timer = (action.item / 2) * 64;
        // An even item writes only the timer bits, so a value left on it is dropped.
        return static_cast<std::uint8_t>(action.item % 2 == 0 ? timer : timer + (action.value & 63));
    }
    case SendCodeAction:
    case SendResultAction:
    case SendErrorAction:
        return static_cast<std::uint8_t>(action.value & 255);
    case BlockingAction:
        return static_cast<std::uint8_t>((action.block ? 128 : 0) + ((action.value - 1) & 127));
    default:
        return static_cast<std::uint8_t>(EncodeFormula(action.formula));
    }
}

Rule EncodeRule(const EventRule &rule)
{
    // The condition goes in bits 7..3 above the kind, so condition 5 with kind 2 gives 42.
    return Rule{static_cast<std::uint8_t>(rule.condition * 8 + (rule.action.kind & 7)),
                EncodeActionParameter(rule.action)};
}

} // namespace vrd::setup
