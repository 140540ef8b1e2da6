#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

namespace vrd::setup {

// The words a rule is shown with, in the grid and in the rule dialog. Built
// once, read-only afterwards.

// Index: the action type, bt1 & 7.
const QStringList &ActionTypeNames();
// Index: the condition, bt1 >> 3.
const QStringList &ConditionNames();
// Index: bt2 of action type 0, 0..83.
const QStringList &StateActionNames();
// Index: bt2 of action type 1, 0..15.
const QStringList &ControlActionNames();
// Index: the low four bits of a formula reset or start code, 1..15; entry 0
// is empty so that the code indexes it directly.
const QStringList &FormulaTargetNames();
// Index: value * 4 + digit of a formula insert code, 0..11.
const QStringList &FormulaSourceNames();

QString ConditionText(std::uint8_t bt1);
// Only the low three bits of bt1 count. Codes without a meaning show "0".
QString ActionText(std::uint8_t bt1, std::uint8_t bt2);

} // namespace vrd::setup
