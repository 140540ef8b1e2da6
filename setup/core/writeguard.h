#pragma once

#include "flowoutcome.h"
#include "settingsfile.h"
#include "settingshistory.h"
#include "terminalflows.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace vrd::link {
class LinkChannel;
}

namespace vrd::setup {

// What a write is guarded by: a copy of the units it is about to write,
// taken before, and a read-back of what it wrote, after.

// The units of `scope` as the terminal holds them, read before a write.
struct TerminalCopy {
    explicit TerminalCopy(SettingsScope s) : scope(s) {}

    SettingsScope scope;
    // The read: failedStep/failedUnit/linkError say which unit could not be
    // read and why. A unit the terminal lacks is no failure for the whole
    // terminal, but it is for a single unit's copy.
    FlowOutcome read{FlowKind::ReadTerminal};
    QList<Page> units;    // the units read, which are all those present
    QString terminal;     // the gas analyser's factory number
    QByteArray bytes;     // the settings file of `scope`; pages of absent units hold start-up values

    bool Taken() const { return read.Succeeded(); }
};

// Reads every present unit of `scope` (and, for a single unit other than the
// gas analyser, the gas analyser's factory number). Opens and closes the link;
// no service mode. The first unit that fails ends the read.
TerminalCopy ReadTerminalCopy(link::LinkChannel &channel, SettingsScope scope);

// Keeps a copy taken as "before-write" in the history under `root`.
HistoryOutcome KeepBeforeWrite(const QString &root, const TerminalCopy &copy, const QDateTime &now);

// One field whose value read back differs from the one written, both as a
// settings file writes them.
struct FieldDifference {
    QString key;
    QString written;
    QString read;
    friend bool operator==(const FieldDifference &, const FieldDifference &) = default;
};

// Two saves of the same scope compared key by key: each key whose value
// differs, `written` from `ours` and `read` from `theirs` (empty where a side
// has no line), in `ours`' order and then those only `theirs` has. A unit's
// own identity (factory number, firmware version) is left out.
QList<FieldDifference> CompareSettings(const QByteArray &ours, const QByteArray &theirs);

struct WriteCheck {
    FlowOutcome read{FlowKind::ReadUnit};   // the read-back; failed when a unit could not be read
    QList<FieldDifference> differences;     // in the window's order of the fields

    bool Succeeded() const { return read.Succeeded() && differences.isEmpty(); }
};

// After a write of `written` units from the context's fields has been
// acknowledged and service mode left: reads those units back and compares
// them value by value with what was sent, as the blocks carried it (a value
// the block cannot carry exactly compares as encoded). Members a write does
// not carry (factory numbers, versions, dates) are left out. Opens and
// closes the link.
WriteCheck VerifyWrite(const FlowContext &sent, const QList<Page> &written);

} // namespace vrd::setup
