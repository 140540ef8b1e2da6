#include "statcommon.h"

#include "statistic/core/eventtexts.h"
#include "statistic/core/messages.h"
#include "statistic/core/privatefile.h"
#include "statistic/core/sqliteteststore.h"
#include "statistic/core/storefactory.h"

#include <QCoreApplication>
#include <QDate>

namespace vrd::cli {

using namespace vrd::statistic;

QCommandLineOption DbOption()
{
    return QCommandLineOption({QStringLiteral("db")}, QStringLiteral("Test database: a file, or a PostgreSQL server as\n"
                                             "postgresql://[user@]host[:port]/dbname[?sslmode=...]\n"
                                             "(the password from ~/.pgpass or PGPASSWORD)."),
                              QStringLiteral("FILE"));
}

std::unique_ptr<TestStore> OpenStore(const QCommandLineParser &parser)
{
    const auto opened = [](std::unique_ptr<TestStore> store) {
        if (!store->OpenNote().isEmpty())
            Err() << store->OpenNote() << "\n";
        // Opened all the same: the file is the user's to close.
        if (!IsServerLocation(store->Path())) {
            if (const QString warning = ReadableByOthersWarning(store->Path()); !warning.isEmpty())
                Err() << warning << "\n";
        }
        return store;
    };
    QString error;
    // --db, else what the window opens: VRD_DB, [Database] Url=, stat.mdb.
    const QString location =
        parser.isSet(QStringLiteral("db")) ? parser.value(QStringLiteral("db")) : ConfiguredLocation();
    if (!location.isEmpty()) {
        if (std::unique_ptr<TestStore> store = OpenTestStore(location, &error))
            return opened(std::move(store));
        Err() << error << "\n";
        return nullptr;
    }
    auto store = std::make_unique<SqliteTestStore>();
    QString found;
    if (store->OpenFirst(SqliteTestStore::Candidates(QCoreApplication::applicationDirPath()), &found, &error))
        return opened(std::move(store));
    Err() << DatabaseOpenFailedText() << "\n";
    if (!error.isEmpty())
        Err() << error << "\n";
    return nullptr;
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

void AddCardOption(QCommandLineParser &parser)
{
    parser.addOption({{QStringLiteral("card")}, QStringLiteral("Only the rows of this card code (as 142-20109)."),
                      QStringLiteral("CODE")});
}

bool ReadCard(const QCommandLineParser &parser, ViewFilter *filter)
{
    const QString card = QStringLiteral("card");
    if (!parser.isSet(card))
        return true;
    const std::optional<QString> code = ParseCardCode(parser.value(card));
    if (!code) {
        Err() << "Код карты пишется так: 142-20109 (две части от 0 до 65535)\n";
        return false;
    }
    filter->Card = *code;
    return true;
}

} // namespace vrd::cli
