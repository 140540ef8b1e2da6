#pragma once

#include "control.h"

#include "link/linkchannel.h"

#include <QList>
#include <QString>

#include <optional>

namespace vrd::setup {

// The flows the configurator runs against the terminal.
enum class FlowKind {
    ReadTerminal,       // "Загрузить" -> "Устройство"
    ReadUnit,           // "Загрузить" -> "Блок"
    WriteTerminal,      // "Сохранить" -> "Устройство"
    WriteUnit,          // "Сохранить" -> "Блок"
    SynchroniseClock,   // the "Синхр." button
    TestDisplayTexts,   // the display test button
};

// The step at which a flow stopped.
enum class FlowStep {
    None,          // it did not: what it was to do is done
    Open,          // the adapter could not be opened (FlowOutcome::driver says why)
    Encode,        // a field failed its check; nothing was sent
    ServiceMode,   // the gas analyser refused service mode
    Presence,      // the gas analyser does not confirm the unit
    Read,
    Write,
    Command,       // the gas analyser refused the flow's command (set the clock, show the texts)
    Link,          // the terminal stopped answering (no answer, cut short, wrong sum)
};

// A unit a whole-terminal flow was to read or write and did not, with why:
// the step it stopped at and the link's words for it (empty for a refusal).
struct UnitNotDone {
    Page unit;
    FlowStep step = FlowStep::None;   // None: not reached, the flow stopped before it
    QString reason;

    friend bool operator==(const UnitNotDone &, const UnitNotDone &) = default;
};

// What a flow did, for a presenter to tell: the window in message boxes and
// its status bar, vrd-setup in lines and its exit status. The link is closed
// again whenever a flow returns one.
struct FlowOutcome {
    explicit FlowOutcome(FlowKind kind) : flow(kind) {}

    FlowKind flow;
    QList<Page> done;                  // the units read or written, in order
    QList<Page> absent;                // whole-terminal read: the units the gas analyser did not confirm
    FlowStep failedStep = FlowStep::None;
    std::optional<Page> failedUnit;    // the unit the failed step was about
    QString failedField;               // Encode: the control that failed its check
    QString failedCharacters;          // ... a display text's characters the terminal cannot show
    QString failedForm;                // ... its caption and what it takes, "Адрес 1: целое число от 0 до 7"
    QString linkError;                 // LinkChannel::LastError() once the flow ended
    link::DriverFailure driver;        // the adapter's refusal in opening or closing
    // The whole-terminal flows: present units that were not read or written.
    QList<UnitNotDone> notDone;
    // The writes once service mode was entered: whether it could be left.
    std::optional<bool> serviceModeLeft;

    bool Succeeded() const { return failedStep == FlowStep::None; }
    // The flow stopped at `step`, about `unit`.
    void Fail(FlowStep step, std::optional<Page> unit = std::nullopt)
    {
        failedStep = step;
        failedUnit = unit;
    }
    // Everything the flow was to do was done: no unit left out.
    bool Complete() const { return Succeeded() && notDone.isEmpty(); }
};

// A flow's first step: opens the link, or notes in `outcome` that the
// adapter could not be opened, with its reason.
bool OpenFlowLink(link::LinkChannel &channel, FlowOutcome &outcome);
// A flow's last step: closes the link and notes the link's last reason and
// the adapter's refusal, if any.
FlowOutcome CloseFlowLink(link::LinkChannel &channel, FlowOutcome outcome);

} // namespace vrd::setup
