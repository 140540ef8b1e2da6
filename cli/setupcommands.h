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

// The one FILE of a command, or nothing (and the usage error printed).
std::optional<QString> FileArgument(const QCommandLineParser &parser, const QString &command);
// What FILE's extension says it holds, or nothing (and the error printed).
std::optional<setup::SettingsScope> FileScope(const QString &file);

} // namespace vrd::cli
