#pragma once

#include <QString>

namespace vrd::setup {

class Fields;
class RuleTable;
struct InterfaceSettings;

// The interface unit page: the settings' members, the page's controls and
// the rule table.

// Fills the page and replaces the rule table.
void ShowInterfaceSettings(const InterfaceSettings &settings, Fields &fields, RuleTable &rules);

// The block's settings from the page, checked field by field in the page's
// order; false at the first field that fails (marked, its name in `failedField`).
bool TakeInterfaceSettings(Fields &fields, InterfaceSettings &settings, QString *failedField = nullptr);
// The four text lines.
void TakeInterfaceTexts(const Fields &fields, InterfaceSettings &settings);

} // namespace vrd::setup
