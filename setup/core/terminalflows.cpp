#include "terminalflows.h"

#include "commands.h"
#include "gasanalyserblock.h"
#include "interfaceblock.h"
#include "rs485block.h"

#include "link/frame.h"
#include "link/linkchannel.h"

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
        encoded = EncodeGasAnalyserBlocks(context.fields, context.units, requests.gasAnalyser, &failedField);
        break;
    case Page::Interface:
        encoded = EncodeInterfaceBlocks(context.fields, context.rules, requests.interface, &failedField);
        break;
    case Page::Rs485:
        encoded = EncodeRs485Block(context.fields, requests.rs485, &failedField) != 0;
        break;
    }
    if (!encoded) {
        outcome.failedStep = FlowStep::Encode;
        outcome.failedUnit = page;
        outcome.failedField = failedField;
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
bool UnitPresent(const FlowContext &context, Page page)
{
    switch (page) {
    case Page::GasAnalyser:
        return true;
    case Page::Interface:
        return QueryUnitPresent(context.channel, link::InterfaceUnit);
    case Page::Rs485:
        break;
    }
    return QueryUnitPresent(context.channel, link::Rs485Unit);
}

void Fail(FlowOutcome &outcome, FlowStep step, std::optional<Page> unit = std::nullopt)
{
    outcome.failedStep = step;
    outcome.failedUnit = unit;
}

} // namespace

FlowOutcome ReadTerminal(const FlowContext &context)
{
    FlowOutcome outcome(FlowKind::ReadTerminal);
    if (!OpenFlowLink(context.channel, outcome))
        return outcome;
    if (ReadGasAnalyserBlock(context.channel, context.fields, context.units)) {
        outcome.done << Page::GasAnalyser;
        if (!UnitPresent(context, Page::Interface))
            outcome.absent << Page::Interface;
        else if (ReadInterfaceBlock(context.channel, context.fields, context.rules))
            outcome.done << Page::Interface;
        // The RS-485 read asks for the unit once more itself: the terminal
        // sees the presence query twice.
        if (!UnitPresent(context, Page::Rs485))
            outcome.absent << Page::Rs485;
        else if (ReadRs485Block(context.channel, context.fields))
            outcome.done << Page::Rs485;
    } else {
        Fail(outcome, FlowStep::Read, Page::GasAnalyser);
    }
    return CloseFlowLink(context.channel, outcome);
}

FlowOutcome ReadUnit(const FlowContext &context, Page page)
{
    FlowOutcome outcome(FlowKind::ReadUnit);
    if (!OpenFlowLink(context.channel, outcome))
        return outcome;
    bool read = false;
    // The RS-485 read asks for the unit once more itself.
    if (!UnitPresent(context, page)) {
        Fail(outcome, FlowStep::Presence, page);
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
            Fail(outcome, FlowStep::Read, page);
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
    // gas analyser confirms the unit.
    QList<Page> units;
    for (Page page : {Page::GasAnalyser, Page::Interface, Page::Rs485}) {
        if (!UnitPresent(context, page))
            continue;
        if (!Encode(context, page, requests, outcome))
            return CloseFlowLink(context.channel, outcome);
        units << page;
    }

    if (!SetServiceMode(context.channel, true)) {
        Fail(outcome, FlowStep::ServiceMode, Page::GasAnalyser);
        return CloseFlowLink(context.channel, outcome);
    }
    for (Page page : units) {
        if (!WriteBlock(context, page, requests)) {
            Fail(outcome, FlowStep::Write, page);
            break;
        }
        outcome.done << page;
    }
    // Left whatever happened; refused, the settings are on the terminal all the same.
    SetServiceMode(context.channel, false);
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
    if (!SetServiceMode(context.channel, true)) {
        Fail(outcome, FlowStep::ServiceMode, Page::GasAnalyser);
        return CloseFlowLink(context.channel, outcome);
    }
    if (!UnitPresent(context, page))
        Fail(outcome, FlowStep::Presence, page);
    else if (!WriteBlock(context, page, requests))
        Fail(outcome, FlowStep::Write, page);
    else
        outcome.done << page;
    SetServiceMode(context.channel, false);
    return CloseFlowLink(context.channel, outcome);
}

} // namespace vrd::setup
