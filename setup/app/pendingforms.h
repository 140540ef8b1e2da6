#pragma once

// The forms the main window is made with that live in their own files: the
// interface unit's and the RS-485 unit's pages, the units dialog and the
// Wiegand-26 calculator. One place to make and run each.

class QWidget;

namespace vrd::link {
class MessageSeam;
}

namespace vrd::setup {

class RuleTable;
class Units;
struct Wiegand26Codes;

QWidget *CreateInterfacePage(RuleTable &rules, link::MessageSeam &messages, QWidget *parent);
QWidget *CreateRs485Page(QWidget *parent);
QWidget *CreateUnitsForm(QWidget *parent);
bool RunUnitsForm(QWidget *form, Units &units);
QWidget *CreateWiegand26Form(QWidget *parent);
bool RunWiegand26Form(QWidget *form, Wiegand26Codes &codes);

} // namespace vrd::setup
