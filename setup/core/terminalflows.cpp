#include "terminalflows.h"

#include "commands.h"
#include "fieldforms.h"
#include "gasanalyserbinder.h"
#include "gasanalyserblock.h"
#include "interfaceblock.h"
#include "rs485block.h"

#include "link/frame.h"
#include "link/linkchannel.h"

#include <functional>

namespace vrd::setup {

namespace {

// The encoded blocks of every unit a write sends.
struct Requests {
    GasAnalyserRequests gasAnalyser;
    InterfaceRequests interface;
    Rs485Request rs485{};
};

// The unit's fields checked and encoded; the first field that fails is named
// in the outcome.
bool Encode(const FlowContext &context, Page page, Requests &requests, FlowOutcome &outcome)
{
    QString failedField;
    bool encoded = false;
    switch (page) {
    case Page::GasAnalyser:
        encoded = EncodeGasAnalyserBlocks(context.fields, context.units, requests.gasAnalyser, &failedField)
                  && CheckDisplayTexts(context.fields, &failedField, &outcome.failedCharacters);
        break;
    case Page::Interface:
        encoded = EncodeInterfaceBlocks(context.fields, context.rules, requests.interface, &failedField);
        break;
    case Page::Rs485:
        encoded = EncodeRs485Block(context.fields, requests.rs485, &failedField) != 0;
        break;
    }
    if (!encoded) {
        outcome.Fail(FlowStep::Encode, page);
        outcome.failedField = failedField;
        // A display text says which characters instead.
        if (outcome.failedCharacters.isEmpty())
            outcome.failedForm = RefusalLine(failedField, context.units);
    }
    return encoded;
}

// The unit's block sent; service mode must be on and the unit confirmed.
bool WriteBlock(const FlowContext &context, Page page, const Requests &requests)
{
    switch (page) {
    case Page::GasAnalyser:
        return WriteGasAnalyserBlocks(context.channel, requests.gasAnalyser);
    case Page::Interface:
        return WriteInterfaceBlock(context.channel, requests.interface);
    case Page::Rs485:
        break;
    }
    return WriteRs485Block(context.channel, requests.rs485);
}

// The gas analyser confirms the unit; it is always there itself.
ControlAnswer AskPresent(const FlowContext &context, Page page)
{
    switch (page) {
    case Page::GasAnalyser:
        return ControlAnswer::Accepted;
    case Page::Interface:
        return AskUnitPresent(context.channel, link::InterfaceUnit);
    case Page::Rs485:
        break;
    }
    return AskUnitPresent(context.channel, link::Rs485Unit);
}

// The failure with the link's words for it, kept before later requests
// (leaving service mode) clear them.
void Fail(const FlowContext &context, FlowOutcome &outcome, FlowStep step, std::optional<Page> unit)
{
    outcome.Fail(step, unit);
    outcome.linkError = context.channel.LastError();
}

UnitNotDone NotDone(const FlowContext &context, Page page, FlowStep step)
{
    return {page, step, context.channel.LastError()};
}

// Service mode off after a write; the outcome says whether the terminal
// left it.
void LeaveServiceMode(const FlowContext &context, FlowOutcome &outcome)
{
    const ControlAnswer left = AskServiceMode(context.channel, false);
    outcome.serviceModeLeft = left == ControlAnswer::Accepted;
}

} // namespace

FlowOutcome ReadTerminal(const FlowContext &context)
{
    FlowOutcome outcome(FlowKind::ReadTerminal);
    if (!OpenFlowLink(context.channel, outcome))
        return outcome;
    if (!ReadGasAnalyserBlock(context.channel, context.fields, context.units)) {
        Fail(context, outcome, FlowStep::Read, Page::GasAnalyser);
        return CloseFlowLink(context.channel, outcome);
    }
    outcome.done << Page::GasAnalyser;
    // A unit the gas analyser denies is absent; one it confirms and that then
    // fails, or whose presence answer is lost, is named as not read: its
    // page still holds what it held before.
    const auto readUnit = [&](Page page, const std::function<bool()> &read) {
        switch (AskPresent(context, page)) {
        case ControlAnswer::Refused:
            outcome.absent << page;
            return;
        case ControlAnswer::Lost:
            outcome.notDone << NotDone(context, page, FlowStep::Link);
            return;
        case ControlAnswer::Accepted:
            break;
        }
        if (read())
            outcome.done << page;
        else
            outcome.notDone << NotDone(context, page, FlowStep::Read);
    };
    readUnit(Page::Interface, [&] { return ReadInterfaceBlock(context.channel, context.fields, context.rules); });
    // The RS-485 read asks for the unit once more itself: the terminal sees
    // the presence query twice.
    readUnit(Page::Rs485, [&] { return ReadRs485Block(context.channel, context.fields); });
    return CloseFlowLink(context.channel, outcome);
}

FlowOutcome ReadUnit(const FlowContext &context, Page page)
{
    FlowOutcome outcome(FlowKind::ReadUnit);
    if (!OpenFlowLink(context.channel, outcome))
        return outcome;
    bool read = false;
    // The RS-485 read asks for the unit once more itself.
    const ControlAnswer present = AskPresent(context, page);
    if (present == ControlAnswer::Refused) {
        outcome.Fail(FlowStep::Presence, page);
    } else if (present == ControlAnswer::Lost) {
        Fail(context, outcome, FlowStep::Link, page);
    } else {
        switch (page) {
        case Page::GasAnalyser:
            read = ReadGasAnalyserBlock(context.channel, context.fields, context.units);
            break;
        case Page::Interface:
            read = ReadInterfaceBlock(context.channel, context.fields, context.rules);
            break;
        case Page::Rs485:
            read = ReadRs485Block(context.channel, context.fields);
            break;
        }
        if (read)
            outcome.done << page;
        else
            Fail(context, outcome, FlowStep::Read, page);
    }
    return CloseFlowLink(context.channel, outcome);
}

FlowOutcome WriteTerminal(const FlowContext &context)
{
    FlowOutcome outcome(FlowKind::WriteTerminal);
    Requests requests;
    if (!OpenFlowLink(context.channel, outcome))
        return outcome;

    // Every field is checked before service mode: a failed check closes the
    // link with nothing written. A unit's fields are checked only when the
    // gas analyser confirms the unit; a unit whose presence answer is lost
    // stops the write before anything is sent, as it cannot be told from an
    // absent one.
    QList<Page> units;
    for (Page page : {Page::GasAnalyser, Page::Interface, Page::Rs485}) {
        const ControlAnswer present = AskPresent(context, page);
        if (present == ControlAnswer::Lost) {
            Fail(context, outcome, FlowStep::Link, page);
            return CloseFlowLink(context.channel, outcome);
        }
        if (present == ControlAnswer::Refused)
            continue;
        if (!Encode(context, page, requests, outcome))
            return CloseFlowLink(context.channel, outcome);
        units << page;
    }

    const ControlAnswer entered = AskServiceMode(context.channel, true);
    if (entered != ControlAnswer::Accepted) {
        if (entered == ControlAnswer::Refused) {
            outcome.Fail(FlowStep::ServiceMode, Page::GasAnalyser);
        } else {
            // The terminal may have taken the request before it fell silent.
            Fail(context, outcome, FlowStep::Link, Page::GasAnalyser);
            LeaveServiceMode(context, outcome);
        }
        for (Page page : units)
            outcome.notDone << UnitNotDone{page, FlowStep::None, {}};
        return CloseFlowLink(context.channel, outcome);
    }
    for (Page page : units) {
        if (!outcome.Succeeded()) {
            outcome.notDone << UnitNotDone{page, FlowStep::None, {}};
            continue;
        }
        if (!WriteBlock(context, page, requests)) {
            outcome.notDone << NotDone(context, page, FlowStep::Write);
            Fail(context, outcome, FlowStep::Write, page);
            continue;
        }
        outcome.done << page;
    }
    // Left whatever happened; refused, the settings are on the terminal all the same.
    LeaveServiceMode(context, outcome);
    return CloseFlowLink(context.channel, outcome);
}

FlowOutcome WriteUnit(const FlowContext &context, Page page)
{
    FlowOutcome outcome(FlowKind::WriteUnit);
    Requests requests;
    if (!Encode(context, page, requests, outcome))
        return outcome;
    if (!OpenFlowLink(context.channel, outcome))
        return outcome;
    const ControlAnswer entered = AskServiceMode(context.channel, true);
    if (entered == ControlAnswer::Refused) {
        outcome.Fail(FlowStep::ServiceMode, Page::GasAnalyser);
        return CloseFlowLink(context.channel, outcome);
    }
    if (entered == ControlAnswer::Lost) {
        Fail(context, outcome, FlowStep::Link, Page::GasAnalyser);
    } else {
        const ControlAnswer present = AskPresent(context, page);
        if (present == ControlAnswer::Refused)
            outcome.Fail(FlowStep::Presence, page);
        else if (present == ControlAnswer::Lost)
            Fail(context, outcome, FlowStep::Link, page);
        else if (!WriteBlock(context, page, requests))
            Fail(context, outcome, FlowStep::Write, page);
        else
            outcome.done << page;
    }
    LeaveServiceMode(context, outcome);
    return CloseFlowLink(context.channel, outcome);
}

bool CheckUnitFields(const FlowContext &context, Page page)
{
    Requests requests;
    FlowOutcome outcome(FlowKind::WriteUnit);
    return Encode(context, page, requests, outcome);
}

} // namespace vrd::setup
