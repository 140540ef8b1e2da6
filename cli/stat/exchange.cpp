/*
 * Implements the export and import commands, which move stored test rows between the test database
 * and an exchange file. Export turns FILE and the --device, --from and --to options into a
 * ViewFilter and refuses an existing target unless --force is given. It then opens the store,
 * checks that the filter matches at least one row and hands store and filter to
 * ExchangeFile::Export. Import opens the store and hands FILE to ExchangeFile::Import. Usage
 * errors return 2 and later failures 1; messages go to standard error and the summary to standard
 * output.
 */
#include "statcommon.h"

#include "statistic/core/exchangefile.h"
#include "statistic/core/sqliteteststore.h"

#include <QDate>
#include <QFileInfo>

namespace vrd::cli {

using namespace vrd::statistic;

namespace {

// An absent option leaves *date untouched and counts as success. A given one is parsed as an ISO
// day, and any text that is not a valid YYYY-MM-DD day prints the format and fails.
bool ReadDate(const QCommandLineParser &parser, const QString &name, QDate *date)
{
    if (!parser.isSet(name))
        return true;
    *date = QDate::fromString(parser.value(name), Qt::ISODate);
    if (date->isValid())
        return true;
    Err() << "Даты пишутся так: YYYY-MM-DD\n";
    return false;
}

} // namespace

int Export(const QStringList &args)
{
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("The exchange file to write."));
    parser.addOptions({
        {{QStringLiteral("device")}, QStringLiteral("Only this terminal."), QStringLiteral("ID")},
        {{QStringLiteral("from")}, QStringLiteral("From midnight of this day on."), QStringLiteral("YYYY-MM-DD")},
        {{QStringLiteral("to")}, QStringLiteral("Up to and including this day (to midnight after it)."),
         QStringLiteral("YYYY-MM-DD")},
        {{QStringLiteral("force")}, QStringLiteral("Replace FILE when it exists (without it, an existing FILE is"
                                                   " refused).")},
    });
    parser.addOption(DbOption());
    int code = 0;
    if (!Parse(parser, args,
               QStringLiteral("Writes the stored rows of the date range and terminal (all of them without --from,"
                              " --to and --device) into a new exchange file with the table TestsExport."),
               &code))
        return code;
    if (parser.positionalArguments().size() != 1) {
        Err() << "export: нужен ровно один FILE\n";
        return 2;
    }
    const QString file = parser.positionalArguments().first();

    ViewFilter filter;
    filter.DeviceID = parser.value(QStringLiteral("device"));
    if (parser.isSet(QStringLiteral("from")) || parser.isSet(QStringLiteral("to"))) {
        // Either bound switches date filtering on; a bound not given keeps the ViewFilter's own
        // value. Because || short-circuits, --to is not read when --from is bad, and both cases
        // return the usage status 2.
        filter.UseDates = true;
        if (!ReadDate(parser, QStringLiteral("from"), &filter.From) || !ReadDate(parser, QStringLiteral("to"), &filter.To))
            return 2;
    }
    // No question to ask here, so replacing a file has to be asked for.
    const QFileInfo target(file);
    // isSymLink is tested too because exists() follows the link, so a dangling symlink reports
    // false and would otherwise be written through.
    if ((target.exists() || target.isSymLink()) && !parser.isSet(QStringLiteral("force"))) {
        Err() << ExchangeFile::CannotCreateMessage() << "\n"
              << "Файл уже существует: " << file << " (--force заменяет его)\n";
        return 1;
    }

    const std::unique_ptr<TestStore> opened = OpenStore(parser);
    if (!opened)
        return 1;
    TestStore &store = *opened;
    bool hasRows = false;
    QString error;
    // A false return means the store failed and hasRows is not to be used. A filter that simply
    // matches nothing is handled below, so an empty exchange file is never created.
    if (!store.HasRows(filter, &hasRows, &error)) {
        Err() << error << "\n";
        return 1;
    }
    if (!hasRows) {
        Err() << ExchangeFile::NoDataMessage() << "\n";
        return 1;
    }
    const ExchangeFile::ExportResult result = ExchangeFile::Export(store, file, filter);
    if (!result.ok) {
        Err() << result.error << "\n";
        // The extra detail is printed only when the file itself could not be created.
        if (result.cannotCreate && !result.detail.isEmpty())
            Err() << result.detail << "\n";
        return 1;
    }
    Out() << ExchangeFile::ExportedMessage(result.rows) << "\n";
    // A warning after a successful export is printed but still exits with 0.
    if (!result.warning.isEmpty())
        Err() << result.warning << "\n";
    return 0;
}

int Import(const QStringList &args)
{
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("The exchange file to read."));
    parser.addOption(DbOption());
    int code = 0;
    if (!Parse(parser, args,
               QStringLiteral("Adds the rows of an exchange file's TestsExport that the database does not hold yet"
                              " (same SerialNo, DeviceID, DateTime and Event); all of them or none."),
               &code))
        return code;
    if (parser.positionalArguments().size() != 1) {
        Err() << "import: нужен ровно один FILE\n";
        return 2;
    }
    const std::unique_ptr<TestStore> opened = OpenStore(parser);
    if (!opened)
        return 1;
    TestStore &store = *opened;
    const ExchangeFile::ImportResult result = ExchangeFile::Import(store, parser.positionalArguments().first());
    if (!result.ok) {
        Err() << result.error << "\n";
        return 1;
    }
    Out() << ExchangeFile::ImportedMessage(result.total, result.added) << "\n";
    return 0;
}

} // namespace vrd::cli
