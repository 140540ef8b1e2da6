#pragma once

#include <QString>

namespace vrd::setup {

class Fields;
class Units;
struct GasAnalyserSettings;

// The gas analyser page: the settings' members and the page's controls.

// Fills the page, the units state and the threshold and units fields.
void ShowGasAnalyserSettings(const GasAnalyserSettings &settings, Fields &fields, Units &units);

// The open settings from the page, checked field by field in the page's
// order; false at the first field that fails (marked, its name in
// `failedField`). The threshold goes through the units state, which keeps it.
bool TakeOpenSettings(Fields &fields, Units &units, GasAnalyserSettings &settings, QString *failedField = nullptr);
// The months between calibration checks; 0 with no choice.
void TakeCheckInterval(const Fields &fields, GasAnalyserSettings &settings);
// The four display lines.
void TakeDisplayTexts(const Fields &fields, GasAnalyserSettings &settings);
// The display texts hold only characters code page 1251 carries; otherwise
// the first field with others is marked and named, with those characters in
// `characters`: the terminal would show "?" for them.
bool CheckDisplayTexts(Fields &fields, QString *failedField, QString *characters);

} // namespace vrd::setup
