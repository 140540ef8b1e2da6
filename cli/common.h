#pragma once

// Shared pieces of the vrd-stat commands.

#include "statistic/core/teststore.h"

#include "link/portlocator.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QStringList>
#include <QTextStream>

#include <memory>

namespace vrd::cli {

QTextStream &Out();
QTextStream &Err();

// Parses the options of one command. False when the command should end at once
// (help shown, or a usage error printed), with its exit status in `exitCode`.
bool Parse(QCommandLineParser &parser, const QStringList &args, const QString &summary, int *exitCode);

QCommandLineOption DbOption();
QCommandLineOption PortOption();
// The port --port names; without it, located the way every program locates it.
link::PortLocator Port(const QCommandLineParser &parser);

// Opens --db (a file or a PostgreSQL URI), or the first stat.mdb found the
// way the statistics program looks for it; null (and a message printed) when
// none opens.
std::unique_ptr<statistic::TestStore> OpenStore(const QCommandLineParser &parser);

// --device, --from, --to, --results: the view's filter.
void AddFilterOptions(QCommandLineParser &parser);
// False (and a message printed) for a date that is not YYYY-MM-DD.
bool ReadFilter(const QCommandLineParser &parser, statistic::ViewFilter *filter);

// The commands; `args` starts with "vrd-stat <command>".
int InitDb(const QStringList &args);
int Identity(const QStringList &args);
int Download(const QStringList &args);
int List(const QStringList &args);
int Export(const QStringList &args);
int Import(const QStringList &args);
int Report(const QStringList &args);

} // namespace vrd::cli
