#pragma once

#include "control.h"

#include <QList>

namespace vrd::seam {
class MessageSeam;
}

namespace vrd::link {
class LinkChannel;
}

namespace vrd::setup {

class Fields;
class RuleTable;
class StatusBar;
class Units;

// The four terminal flows. Each opens the link itself and closes it on every
// path after a successful open; service mode is entered only by the writes
// and is always left before the link is closed. Each flow ends with exactly
// one message (after the link's own error box when the adapter cannot be
// opened). The summaries of the whole-terminal flows are shown as they are
// built, their lines separated by "\r" (e.g. "Загружены настройки
// из:\r\r1) Газоанализатора\r"): the window's message box shows each "\r"
// as a line break, the command line prints a new line for it. The status bar
// changes only on success; a failed read changes no field.

// Everything the four terminal flows work on: the link, the user, the status
// bar, the pages' fields, the units dialog's state and the rule table. The
// window passes its own; vrd-setup passes in-memory ones.
struct Terminal {
    link::LinkChannel &channel;
    seam::MessageSeam &messages;
    StatusBar &status;
    Fields &fields;
    Units &units;
    RuleTable &rules;
};

// "Загрузить" -> "Устройство": the gas analyser, then each connected unit.
// True when at least the gas analyser was read.
bool ReadTerminal(Terminal &terminal);
// The same; `read` lists the pages whose unit was read, in reading order
// (empty when the gas analyser could not be read).
bool ReadTerminal(Terminal &terminal, QList<Page> &read);

// "Загрузить" -> "Блок": the unit of `page`. True when it was read.
bool ReadUnit(Terminal &terminal, Page page);

// "Сохранить" -> "Устройство": every connected unit in service mode. True
// when every unit that was to be written was written.
bool WriteTerminal(Terminal &terminal);

// "Сохранить" -> "Блок": the unit of `page`, its fields checked before the
// link is opened. True when it was written.
bool WriteUnit(Terminal &terminal, Page page);

} // namespace vrd::setup
