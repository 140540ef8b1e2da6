#pragma once

#include <functional>

namespace vrd::seam {
class MessageSeam;
}

namespace vrd::setup {

class Fields;
class Units;

// The gas analyser page's threshold field, its label and the units field,
// refreshed from the units state (after a block read and a file load).
void ShowUnits(Fields &fields, const Units &units);

// Reads the threshold field into the state (marking it when it fails, which
// keeps the stored byte); false when it failed.
bool TakeThreshold(Fields &fields, Units &units);

// The units button of the gas analyser page. `runDialog` shows the units
// dialog over `units` and returns true when it was closed with "Сохранить".
// The threshold byte is not converted: the same byte is shown in the new
// unit's scale. Offers the standard display texts of the new unit.
void ChangeUnitsButtonClick(Fields &fields, Units &units, seam::MessageSeam &messages,
                            const std::function<bool(Units &)> &runDialog);

} // namespace vrd::setup
