#pragma once

#include <cstdint>

namespace vrd::setup {

// One event rule of the interface unit: bt1 = condition * 8 + action type,
// bt2 = the action's parameter.
struct Rule
{
    std::uint8_t bt1 = 0;
    std::uint8_t bt2 = 0;

    int Condition() const { return bt1 >> 3; }
    int ActionType() const { return bt1 & 7; }

    // A jump (type 1 with bit 7 set) and a block or unblock (type 6) name
    // another rule by its number - 1 in bits 6..0.
    bool HasReference() const { return ActionType() == 6 || (ActionType() == 1 && (bt2 & 0x80) != 0); }
    int Reference() const { return bt2 & 0x7F; }
    void SetReference(int reference) { bt2 = static_cast<std::uint8_t>((bt2 & 0x80) | (reference & 0x7F)); }

    // The rule as one number, as settings files store it.
    int Number() const { return bt1 * 256 + bt2; }

    friend bool operator==(const Rule &, const Rule &) = default;
};

} // namespace vrd::setup
