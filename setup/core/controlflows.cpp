#include "controlflows.h"

#include "commands.h"

#include "link/linkchannel.h"

namespace vrd::setup {

namespace {

// Service mode on, `command`, service mode off; the gas analyser is done when
// the command was acknowledged.
FlowOutcome InServiceMode(link::LinkChannel &channel, FlowKind flow, const std::function<bool()> &command)
{
    FlowOutcome outcome(flow);
    if (!OpenFlowLink(channel, outcome))
        return outcome;
    const ControlAnswer entered = AskServiceMode(channel, true);
    if (entered != ControlAnswer::Accepted) {
        // A silent terminal is the link's failure, not a refusal.
        outcome.failedStep = entered == ControlAnswer::Lost ? FlowStep::Link : FlowStep::ServiceMode;
        outcome.failedUnit = Page::GasAnalyser;
        outcome.linkError = channel.LastError();
        return CloseFlowLink(channel, outcome);
    }
    if (command()) {
        outcome.done << Page::GasAnalyser;
    } else {
        outcome.failedStep = FlowStep::Command;
        outcome.failedUnit = Page::GasAnalyser;
        outcome.linkError = channel.LastError();
    }
    SetServiceMode(channel, false);
    return CloseFlowLink(channel, outcome);
}

} // namespace

FlowOutcome SynchroniseClock(link::LinkChannel &channel, const QDateTime &now)
{
    return InServiceMode(channel, FlowKind::SynchroniseClock, [&] { return SetClock(channel, now); });
}

FlowOutcome TestDisplayTexts(link::LinkChannel &channel, const std::function<void()> &whileShown)
{
    return InServiceMode(channel, FlowKind::TestDisplayTexts, [&] {
        if (!ShowDisplayTexts(channel))
            return false;
        // Service mode stays on while the terminal shows its texts.
        whileShown();
        return true;
    });
}

} // namespace vrd::setup
