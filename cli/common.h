#pragma once

// What the command-line programs (vrd-stat, vrd-setup) share: the output
// streams, option parsing with --help per command, the --port option and the
// dispatch of "program <command> options...".

#include "link/portlocator.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QStringList>
#include <QTextStream>

#include <map>

namespace vrd::cli {

QTextStream &Out();
QTextStream &Err();

// Parses the options of one command. False when the command should end at once
// (help shown, or a usage error printed), with its exit status in `exitCode`.
bool Parse(QCommandLineParser &parser, const QStringList &args, const QString &summary, int *exitCode);

QCommandLineOption PortOption();
// The port --port names; without it, located the way every program locates it.
link::PortLocator Port(const QCommandLineParser &parser);

// A command; `args` starts with "<program> <command>".
using Command = int (*)(const QStringList &);

// Runs the command args[1] names with the rest of the arguments; prints
// `usage` for no command, --help, -h or "help" (status 2 without a command, 0
// otherwise) and for an unknown command (status 2).
int Dispatch(const QStringList &args, const QString &program, const char *usage,
             const std::map<QString, Command> &commands);

} // namespace vrd::cli
