#pragma once

#include <QStringList>

namespace vrd::setup {

// What a virtual input or output of the RS-485 unit follows. Item 0 is "Нет
// функции"; then every signal gives two items, itself and its inverse. The
// item index is the byte the unit stores.
const QStringList &InputFunctionList();    // 53 items
const QStringList &OutputFunctionList();   // 45 items

// The exchange speeds offered; any other typed speed is sent as it stands.
const QStringList &SpeedList();

} // namespace vrd::setup
