#pragma once

// The vrd-setup commands; `args` starts with "vrd-setup <command>".

#include "setup/core/settingsfile.h"

#include <QCommandLineParser>
#include <QStringList>

#include <optional>

namespace vrd::cli {

int SetupRead(const QStringList &args);
int SetupWrite(const QStringList &args);
int SetupDiff(const QStringList &args);
int SetupSyncClock(const QStringList &args);
int SetupRules(const QStringList &args);
int SetupHistory(const QStringList &args);

// A command's one settings FILE and what its extension says it holds.
struct SettingsFileArgument {
    QString file;
    setup::SettingsScope scope;
};
// The command's FILE, or nothing with the error printed and the exit status
// in `code`: 2 for anything but one FILE, `notSettings` for a FILE that is
// no settings file.
std::optional<SettingsFileArgument> SettingsFileOf(const QCommandLineParser &parser, const QString &command,
                                                   int notSettings, int *code);

} // namespace vrd::cli
