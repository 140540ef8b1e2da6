// Stand-ins for the core's settings-file clicks until their
// implementation is merged; removed then.
#include "setup/core/settingsfile.h"

namespace vrd::setup {

bool SaveSettingsFileClick(Page, Fields &, Units &, const RuleTable &, link::MessageSeam &, StatusBar &) { return false; }
bool LoadSettingsFileClick(Page, Fields &, Units &, RuleTable &, link::MessageSeam &, StatusBar &) { return false; }

} // namespace vrd::setup
