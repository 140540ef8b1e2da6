#pragma once

#include "flowoutcome.h"

#include <QDateTime>

#include <functional>

namespace vrd::link {
class LinkChannel;
}

namespace vrd::setup {

// The "Синхр." button once the user agreed (ClockQuestion): sets the
// terminal's clock to `now`, in service mode. `now` is the PC's time taken
// once before the question showed it, so the terminal gets the time shown
// however long the user took to answer. `done` holds the gas analyser when
// the clock was set.
FlowOutcome SynchroniseClock(link::LinkChannel &channel, const QDateTime &now);

// The display test button: the terminal shows its texts while `whileShown`
// runs (the window keeps a message open until OK), then service mode is
// left. `done` holds the gas analyser when the texts were shown.
FlowOutcome TestDisplayTexts(link::LinkChannel &channel, const std::function<void()> &whileShown);

} // namespace vrd::setup
