#pragma once

#include "control.h"

namespace vrd::link {
class LinkChannel;
class MessageSeam;
}

namespace vrd::setup {

class Fields;
class RuleTable;
class StatusBar;
class Units;

// Everything the four terminal flows work on: the link, the user, the status
// bar, the pages' fields, the units dialog's state and the rule table. The
// window passes its own; vrd-setup passes in-memory ones.
struct Terminal {
    link::LinkChannel &channel;
    link::MessageSeam &messages;
    StatusBar &status;
    Fields &fields;
    Units &units;
    RuleTable &rules;
};

// "Загрузить" -> "Устройство": the gas analyser, then each connected unit.
// True when at least the gas analyser was read.
bool ReadTerminal(Terminal &terminal);

// "Загрузить" -> "Блок": the unit of `page`. True when it was read.
bool ReadUnit(Terminal &terminal, Page page);

// "Сохранить" -> "Устройство": every connected unit in service mode. True
// when every unit that was to be written was written.
bool WriteTerminal(Terminal &terminal);

// "Сохранить" -> "Блок": the unit of `page`, its fields checked before the
// link is opened. True when it was written.
bool WriteUnit(Terminal &terminal, Page page);

} // namespace vrd::setup
