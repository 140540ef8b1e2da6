#include "flowoutcome.h"

namespace vrd::setup {

bool OpenFlowLink(link::LinkChannel &channel, FlowOutcome &outcome)
{
    if (channel.Open())
        return true;
    outcome.failedStep = FlowStep::Open;
    outcome.linkError = channel.LastError();
    outcome.driver = channel.LastDriverFailure();
    return false;
}

FlowOutcome CloseFlowLink(link::LinkChannel &channel, FlowOutcome outcome)
{
    channel.Close();
    // A failure's own words stay; later requests (leaving service mode) may
    // have cleared the channel's.
    if (outcome.linkError.isEmpty())
        outcome.linkError = channel.LastError();
    outcome.driver = channel.LastDriverFailure();
    return outcome;
}

} // namespace vrd::setup
