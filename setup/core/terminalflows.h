#pragma once

#include "control.h"
#include "flowoutcome.h"

namespace vrd::link {
class LinkChannel;
}

namespace vrd::setup {

class Fields;
class RuleTable;
class Units;

// The four terminal flows. Each opens the link itself and closes it on every
// path after a successful open; service mode is entered only by the writes
// and is always left before the link is closed. Each returns what it did
// and says nothing itself: a presenter tells the outcome. A failed read
// changes no field.

// Everything the terminal flows work on: the link, the pages' fields, the
// units dialog's state and the rule table. The window passes its own;
// vrd-setup passes in-memory ones.
struct FlowContext {
    link::LinkChannel &channel;
    Fields &fields;
    Units &units;
    RuleTable &rules;
};

// "Загрузить" -> "Устройство": the gas analyser, then each connected unit;
// `done` lists the units read in reading order. Succeeds when at least the
// gas analyser was read (a unit that is absent or fails is left out).
FlowOutcome ReadTerminal(const FlowContext &context);

// "Загрузить" -> "Блок": the unit of `page`.
FlowOutcome ReadUnit(const FlowContext &context, Page page);

// "Сохранить" -> "Устройство": every connected unit, its fields checked
// before service mode. Succeeds when every unit that was to be written was
// written; the units written before a failing one keep their new settings.
FlowOutcome WriteTerminal(const FlowContext &context);

// "Сохранить" -> "Блок": the unit of `page`, its fields checked before the
// link is opened.
FlowOutcome WriteUnit(const FlowContext &context, Page page);

// The unit's fields checked as its write checks them, the first that fails
// marked; nothing is sent.
bool CheckUnitFields(const FlowContext &context, Page page);

} // namespace vrd::setup
