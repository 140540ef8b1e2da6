#pragma once

#include "control.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

namespace vrd::seam {
class MessageSeam;
}

namespace vrd::setup {

class Fields;
class RuleTable;
class Units;

// What a settings file holds: every page (".acf") or one unit's page
// (".dcf", ".ccf", ".rcf").
struct SettingsScope {
    std::optional<Page> page;   // empty: the whole window

    static SettingsScope All() { return {}; }
    static SettingsScope Of(Page p) { return {p}; }
    bool Covers(Page p) const { return !page || *page == p; }
    friend bool operator==(const SettingsScope &, const SettingsScope &) = default;
};

// The scope a file name's extension stands for (letter case ignored);
// nothing for any other extension.
std::optional<SettingsScope> ScopeOfFile(const QString &fileName);
// ".acf", ".dcf", ".ccf", ".rcf".
QString ScopeExtension(SettingsScope scope);

// The file's bytes for the controls in scope, in the window's order: code
// page 1251, CR LF. Reads the threshold field into `units` first (marking it
// when it is not valid and keeping the previous byte).
// `thresholdKept`, when given, tells whether the threshold field was refused
// and the units line carries the threshold held before instead.
QByteArray SaveSettings(Fields &fields, Units &units, const RuleTable &rules, SettingsScope scope,
                        bool *thresholdKept = nullptr);

// Applies a file's bytes to every control it names and, with a "TBL" line, to
// the rule table. Loading checks no ranges.
void LoadSettings(const QByteArray &bytes, Fields &fields, Units &units, RuleTable &rules);

// What saving or loading a settings file did, for a presenter to tell.
struct SettingsFileOutcome {
    enum class Action { Save, Load };
    Action action = Action::Save;
    QString fileName;
    SettingsScope scope;   // what a save held
    bool done = false;
    // A load refused because the file's rule table is longer than a unit
    // holds: the number of rules it has (0 otherwise).
    int ruleCount = 0;
    // A save whose threshold field was refused: what the field takes, and
    // the threshold the file holds instead (both empty otherwise).
    QString thresholdRefused = {};
    QString thresholdKept = {};
};

// The "KEY=value" lines of a settings file's bytes in file order, keys as
// written, read as a load reads them.
QList<std::pair<QString, QString>> SettingsLines(const QByteArray &bytes);

// The gas analyser's factory number a settings file names, empty without one
// (or when it cannot be read).
QString FileFactoryNumber(const QString &fileName);

// The number of rules in a file's "TBL" line (0 without one).
int RuleCountOf(const QByteArray &bytes);

// Writes the file. It appears whole or not at all; an earlier file of that
// name survives a failed save.
SettingsFileOutcome WriteSettingsFile(const QString &fileName, SettingsScope scope, Fields &fields, Units &units,
                                      const RuleTable &rules);

// Reads the file onto the controls; a file that cannot be read, or whose
// rule table is longer than the interface unit holds, changes nothing.
SettingsFileOutcome ReadSettingsFile(const QString &fileName, Fields &fields, Units &units, RuleTable &rules);

// The "Файл" items of the two menus (FileWriteNClick, FileReadNClick): the
// file dialog prepared for the active page (filter, preset name), then
// WriteSettingsFile / ReadSettingsFile. Nothing when the dialog is cancelled.
// With `folder`, the dialog opens in that folder (when set) and the folder
// of the file chosen is kept there for the next dialog.
std::optional<SettingsFileOutcome> ChooseAndWriteSettingsFile(Page activePage, Fields &fields, Units &units,
                                                              const RuleTable &rules, seam::MessageSeam &dialogs,
                                                              QString *folder = nullptr);
// With `mayLoad`, the file chosen is loaded only when it says so.
std::optional<SettingsFileOutcome> ChooseAndReadSettingsFile(Page activePage, Fields &fields, Units &units,
                                                             RuleTable &rules, seam::MessageSeam &dialogs,
                                                             QString *folder = nullptr,
                                                             const std::function<bool(const QString &)> &mayLoad = {});

} // namespace vrd::setup
