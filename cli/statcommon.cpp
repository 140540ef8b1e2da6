/*
 * Shared helpers of the vrd-stat commands: the --db option, opening the test database into a given
 * store, and the device, date and results filter options, parsed into a ViewFilter. The Add
 * functions register options before parsing, and ReadFilter reads them back after it.
 */
#include "statcommon.h"

#include "statistic/core/messages.h"
#include "statistic/core/sqliteteststore.h"

#include <QCoreApplication>
#include <QDate>

namespace vrd::cli {

using namespace vrd::statistic;

QCommandLineOption DbOption()
{
    return QCommandLineOption({QStringLiteral("db")}, QStringLiteral("Test database file."), QStringLiteral("FILE"));
}

// A set --db is the only place tried, and its failure is final; otherwise the locations from
// SqliteTestStore::Candidates for the program's directory are tried in order. A note the store
// leaves after opening is printed but does not stop the command.
bool OpenStore(TestStore &store, const QCommandLineParser &parser)
{
    const auto opened = [&store] {
        if (!store.OpenNote().isEmpty())
            Err() << store.OpenNote() << "\n";
        return true;
    };
    QString error;
    if (parser.isSet(QStringLiteral("db"))) {
        if (store.Open(parser.value(QStringLiteral("db")), &error))
            return opened();
        Err() << error << "\n";
        return false;
    }
    QString found;
    if (store.OpenFirst(SqliteTestStore::Candidates(QCoreApplication::applicationDirPath()), &found, &error))
        return opened();
    Err() << DatabaseOpenFailedText() << "\n";
    if (!error.isEmpty())
        Err() << error << "\n";
    return false;
}

void AddFilterOptions(QCommandLineParser &parser)
{
    parser.addOptions({
        {{QStringLiteral("device")}, QStringLiteral("Only this terminal."), QStringLiteral("ID")},
        {{QStringLiteral("from")}, QStringLiteral("From midnight of this day on."), QStringLiteral("YYYY-MM-DD")},
        {{QStringLiteral("to")}, QStringLiteral("Up to and including this day (to midnight after it)."),
         QStringLiteral("YYYY-MM-DD")},
        {{QStringLiteral("results")}, QStringLiteral("Test results only (event codes 4 and 5).")},
    });
}

bool ReadFilter(const QCommandLineParser &parser, ViewFilter *filter)
{
    const QString from = QStringLiteral("from");
    const QString to = QStringLiteral("to");
    filter->DeviceID = parser.value(QStringLiteral("device"));
    filter->ResultsOnly = parser.isSet(QStringLiteral("results"));
    // Dates are used only when at least one bound is given; an absent bound stays an invalid
    // QDate, while a given but unparsable one, such as month 13, is rejected.
    if (parser.isSet(from) || parser.isSet(to)) {
        filter->UseDates = true;
        filter->From = parser.isSet(from) ? QDate::fromString(parser.value(from), Qt::ISODate) : QDate();
        filter->To = parser.isSet(to) ? QDate::fromString(parser.value(to), Qt::ISODate) : QDate();
        if ((parser.isSet(from) && !filter->From.isValid()) || (parser.isSet(to) && !filter->To.isValid())) {
            Err() << "Даты пишутся так: YYYY-MM-DD\n";
            return false;
        }
    }
    return true;
}

} // namespace vrd::cli
