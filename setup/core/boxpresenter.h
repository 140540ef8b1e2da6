#pragma once

#include "flownotice.h"

namespace vrd::seam {
class MessageSeam;
}

namespace vrd::setup {

class StatusBar;

// SetupVRD's presenter: tells outcomes in message boxes and the status bar,
// the window's own (or a recording seam and an in-memory bar in tests).
class BoxPresenter
{
public:
    BoxPresenter(seam::MessageSeam &messages, StatusBar &status) : m_messages(messages), m_status(status) {}

    void Present(const FlowOutcome &outcome) { Show(NoticesOf(outcome)); }
    void Present(const SettingsFileOutcome &outcome) { Show(NoticesOf(outcome)); }
    void Show(const QList<FlowNotice> &notices);
    // A question box with Yes and No; true on Yes. With `defaultNo`, Enter
    // answers No (a question whose Yes may cost the user's work).
    bool Confirm(const FlowNotice &question, bool defaultNo = false);

private:
    seam::MessageSeam &m_messages;
    StatusBar &m_status;
};

} // namespace vrd::setup
