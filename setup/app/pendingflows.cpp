// Stand-ins for the core's terminal flows and settings-file clicks until
// their implementations are merged; removed then.
#include "setup/core/settingsfile.h"
#include "setup/core/terminalflows.h"

namespace vrd::setup {

bool ReadTerminal(Terminal &) { return false; }
bool ReadUnit(Terminal &, Page) { return false; }
bool WriteTerminal(Terminal &) { return false; }
bool WriteUnit(Terminal &, Page) { return false; }
bool SaveSettingsFileClick(Page, Fields &, Units &, const RuleTable &, link::MessageSeam &, StatusBar &) { return false; }
bool LoadSettingsFileClick(Page, Fields &, Units &, RuleTable &, link::MessageSeam &, StatusBar &) { return false; }

} // namespace vrd::setup
