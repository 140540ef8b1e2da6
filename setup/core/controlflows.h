#pragma once

#include <QDateTime>
#include <QLocale>

namespace vrd::seam {
class MessageSeam;
}

namespace vrd::link {
class LinkChannel;
}

namespace vrd::setup {

// The "Синхр." button: asks whether to set the terminal's clock to `now` (the
// PC's time, taken once by the caller before the question) and sets it, in
// service mode. The terminal gets the time shown in the question however long
// the user took to answer. `ask` false skips the question (the command line).
// True when the clock was set.
bool SynchroniseClock(link::LinkChannel &channel, seam::MessageSeam &messages, const QDateTime &now,
                      bool ask = true, const QLocale &locale = QLocale::system());

// The display test: the terminal shows its texts while a message stays open;
// OK ends it and service mode is left. True when the texts were shown.
bool TestDisplayTexts(link::LinkChannel &channel, seam::MessageSeam &messages);

} // namespace vrd::setup
