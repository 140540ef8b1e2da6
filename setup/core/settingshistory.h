#pragma once

#include "settingsfile.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

namespace vrd::setup {

// The copies of terminals' settings the configurator keeps: ordinary settings
// files in one folder per terminal (its factory number), named by the time
// they were taken and why, e.g. 20261213-215501-before-write.acf. Any copy
// can be loaded and written back like any other settings file.

// Why a copy was taken.
inline constexpr const char *kBeforeWrite = "before-write";
inline constexpr const char *kTerminalRead = "read";

// $XDG_DATA_HOME/SetupVRD/history, else ~/.local/share/SetupVRD/history.
QString HistoryRoot();

// A factory number as a folder name: letters, digits, '-' and '_' kept, any
// other character '_' (the number comes from the terminal and must not lead
// out of the history).
QString HistoryFolderName(const QString &factoryNumber);

// "yyyyMMdd-HHmmss-KIND.EXT" with the extension of `scope`.
QString HistoryFileName(const QDateTime &time, const QString &kind, SettingsScope scope);

struct HistoryEntry {
    QDateTime time;
    QString terminal;   // the folder's name
    QString kind;       // kBeforeWrite, kTerminalRead
    QString file;       // the whole path
};

// The copies under `root`, oldest first (of one terminal when `terminal` is
// given); files whose names are not a copy's are left out.
QList<HistoryEntry> ListHistory(const QString &root, const QString &terminal = {});

struct HistoryOutcome {
    bool kept = false;
    QString file;    // the copy, or the file that could not be written
    QString error;   // why it could not be written
};

// Keeps `bytes` (a settings file of `scope`) as a new copy of the terminal,
// making the folders as needed; an existing copy is never overwritten.
HistoryOutcome KeepInHistory(const QString &root, const QString &terminal, const QString &kind,
                             SettingsScope scope, const QByteArray &bytes, const QDateTime &now);

// A whole-terminal read (the bytes of an ".acf"), kept only when it differs
// from the terminal's newest copy: reading an unchanged terminal again adds
// nothing. `kept` false and no error when it was the same.
HistoryOutcome KeepTerminalRead(const QString &root, const QString &terminal, const QByteArray &bytes,
                                const QDateTime &now);

} // namespace vrd::setup
