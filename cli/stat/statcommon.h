#pragma once

// The pieces of the vrd-stat commands that only they use: the test database
// and the view's filter.

#include "cli/common.h"

#include "statistic/core/teststore.h"

#include <memory>

namespace vrd::cli {

QCommandLineOption DbOption();
// --config FILE: the collection service's settings, [Collect] Database= (a
// file or a PostgreSQL URI without a password) and PasswordFile= (a file
// holding the server's password, closed to other accounts).
QCommandLineOption CollectConfigOption();

// Opens --db (a file or a PostgreSQL URI), else the database of --config
// when the command has that option, or the first stat.mdb found the
// way the statistics program looks for it; null (and a message printed) when
// none opens.
std::unique_ptr<statistic::TestStore> OpenStore(const QCommandLineParser &parser);

// --device, --from, --to, --results: the view's filter.
void AddFilterOptions(QCommandLineParser &parser);
// False (and a message printed) for a date that is not YYYY-MM-DD.
bool ReadFilter(const QCommandLineParser &parser, statistic::ViewFilter *filter);

// A CSV field (RFC 4180): quoted when it holds a comma, a quote or a line break.
QString CsvField(const QString &text);
// --card: the rows of one card code.
void AddCardOption(QCommandLineParser &parser);
// False (and a message printed) for a card code not written as 142-20109.
bool ReadCard(const QCommandLineParser &parser, statistic::ViewFilter *filter);

// The commands; `args` starts with "vrd-stat <command>".
int InitDb(const QStringList &args);
int Identity(const QStringList &args);
int Download(const QStringList &args);
int List(const QStringList &args);
int Summary(const QStringList &args);
int Export(const QStringList &args);
int Import(const QStringList &args);
int Report(const QStringList &args);
int Status(const QStringList &args);
int History(const QStringList &args);

} // namespace vrd::cli
