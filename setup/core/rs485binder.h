#pragma once

#include <QString>

namespace vrd::setup {

class Fields;
struct Rs485Settings;

// The RS-485 page: the settings' members and the page's controls.

// Fills the page. A speed the list does not offer is shown as typed.
void ShowRs485Settings(const Rs485Settings &settings, Fields &fields);

// The settings from the page, checked field by field in the page's order;
// false at the first field that fails (marked, its name in `failedField`).
// No choice in a list travels as 255.
bool TakeRs485Settings(Fields &fields, Rs485Settings &settings, QString *failedField = nullptr);

} // namespace vrd::setup
