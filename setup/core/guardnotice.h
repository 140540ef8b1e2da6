#pragma once

#include "flownotice.h"
#include "writeguard.h"

#include <QList>
#include <QString>

namespace vrd::setup {

// What the window tells about the guard of a write (the copy before it, the
// read-back after it) and about a comparison of its fields with the terminal.

// A field as the user knows it: the caption of its control without the
// colon ("Время выдоха, с"), the rule table as "Таблица событий", else the
// key itself.
QString FieldCaption(const QString &key);

// A value as the window shows it: a list's item, a check box's "да"/"нет",
// the rule table's number of rules; others as the file holds them.
QString FieldValueText(const QString &key, const QString &value);

// "caption: <first> → <second>" lines, one per difference, each value as
// the window shows it.
QString DifferenceLines(const QList<FieldDifference> &differences);

// The copy before a write could not be read: which unit and why; nothing written.
FlowNotice CopyNotTakenNotice(const TerminalCopy &copy);
// The copy was read but could not be kept: the file and why; nothing written.
FlowNotice CopyNotKeptNotice(const HistoryOutcome &kept);

// A write the read-back did not confirm: the status bar and the box naming
// each field with the value written and the one read back, or the unit that
// could not be read back.
QList<FlowNotice> CheckNotices(const WriteCheck &check);

// After a write that stopped midway: load the copy taken before it?
FlowNotice RestoreCopyQuestion(const QString &file);

// Questions about settings of another terminal, Yes / No (Enter: No):
// writing settings whose factory number is not the connected terminal's,
// and loading a file whose factory number is not the terminal last read.
FlowNotice WriteOtherTerminalQuestion(const QString &settingsNumber, const QString &terminalNumber);
FlowNotice LoadOtherTerminalQuestion(const QString &fileNumber, const QString &terminalNumber);

} // namespace vrd::setup
