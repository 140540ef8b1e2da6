/*
 * Holds the pieces shared by the vrd-stat commands: option builders for the database, collection
 * settings, filter and card, readers that turn parsed options into a ViewFilter, CSV quoting, and
 * OpenStore, through which the commands reach the test database. OpenStore takes --db first.
 * Otherwise it uses a given --config collection file, or else the configured location. When that
 * is empty, it uses the first SQLite file it can open among the candidates beside the program.
 * Errors are printed on standard error and reported as false or nullptr, and the exit status is
 * left to the caller.
 */
#include "statcommon.h"

#include "statistic/core/eventtexts.h"
#include "statistic/core/messages.h"
#include "statistic/core/pglocation.h"
#include "statistic/core/privatefile.h"
#include "statistic/core/sqliteteststore.h"
#include "statistic/core/storefactory.h"

#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QUrl>

#include <sys/stat.h>

namespace vrd::cli {

using namespace vrd::statistic;

QCommandLineOption DbOption()
{
    return QCommandLineOption({QStringLiteral("db")}, QStringLiteral("Test database: a file, or a PostgreSQL server as\n"
                                             "postgresql://[user@]host[:port]/dbname[?sslmode=...]\n"
                                             "(the password from ~/.pgpass or PGPASSWORD)."),
                              QStringLiteral("FILE"));
}

QCommandLineOption CollectConfigOption()
{
    return QCommandLineOption({QStringLiteral("config")},
                              QStringLiteral("Settings of the collection service: [Collect] Database=FILE or URI,\n"
                                             "PasswordFile=FILE (the server's password; not readable by others)."),
                              QStringLiteral("FILE"));
}

namespace {

// The database named by a collection settings file, with the password of
// its PasswordFile= added for the driver; false with the reason in `error`.
bool CollectLocation(const QString &file, QString *location, QString *error)
{
    // isFile rejects a missing path or a directory up front; QSettings would otherwise just give
    // empty values for a missing file.
    if (!QFileInfo(file).isFile()) {
        *error = QStringLiteral("Нет файла настроек сбора %1").arg(file);
        return false;
    }
    const QSettings settings(file, QSettings::IniFormat);
    *location = settings.value(QStringLiteral("Collect/Database")).toString().trimmed();
    if (location->isEmpty()) {
        *error = QStringLiteral("В файле %1 не указана база данных (Database= в группе [Collect])").arg(file);
        return false;
    }
    // The password file is optional; without it the location is returned as written.
    const QString passwordFile = settings.value(QStringLiteral("Collect/PasswordFile")).toString().trimmed();
    if (passwordFile.isEmpty())
        return true;
    if (!IsServerLocation(*location)) {
        *error = QStringLiteral("PasswordFile= в файле %1 относится только к серверу PostgreSQL").arg(file);
        return false;
    }
    PgLocation parsed;
    if (!PgLocation::Parse(*location, &parsed, error))
        return false;
    // A password written into Database= is refused, so the secret lives only in the password file.
    if (parsed.hasPassword) {
        *error = QStringLiteral("Пароль в Database= файла %1: он должен быть только в PasswordFile=").arg(file);
        return false;
    }
    struct stat info {};
    QFile secret(passwordFile);
    // stat supplies the mode bits checked below, and opening the file confirms it is readable;
    // either failure gives the same message.
    if (::stat(QFile::encodeName(passwordFile).constData(), &info) != 0 || !secret.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("Невозможно прочитать файл пароля %1").arg(passwordFile);
        return false;
    }
    // Only the world-readable bit is refused; group read is allowed, which matches the chmod 640
    // advice.
    if (info.st_mode & S_IROTH) {
        *error = QStringLiteral("Файл пароля %1 могут читать все пользователи; закройте его: chmod 640 %1").arg(passwordFile);
        return false;
    }
    // Only the first line counts, trimmed of surrounding whitespace and its newline. It is
    // percent-encoded so characters like & or = cannot break the query, and it is joined with ? or
    // with & when a query such as ?sslmode=require already exists.
    const QByteArray password = secret.readLine().trimmed();
    // Handed to the driver inside the location, which no message shows whole.
    *location += (location->contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?'))
                 + QStringLiteral("password=") + QString::fromLatin1(QUrl::toPercentEncoding(QString::fromUtf8(password)));
    return true;
}

} // namespace

std::unique_ptr<TestStore> OpenStore(const QCommandLineParser &parser)
{
    // Prints the store's open note and, for a file store only, the readable-by-others warning,
    // then passes the store on unchanged.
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
    QString location =
        parser.isSet(QStringLiteral("db")) ? parser.value(QStringLiteral("db")) : ConfiguredLocation();
    const QString config = QStringLiteral("config");
    // optionNames lists only options found on the command line, so this branch runs when --config
    // was given without --db.
    if (!parser.isSet(QStringLiteral("db")) && parser.optionNames().contains(config)) {
        if (!CollectLocation(parser.value(config), &location, &error)) {
            Err() << error << "\n";
            return nullptr;
        }
    } else if (!parser.isSet(QStringLiteral("db"))) {
        // The warning about the configured password applies only when neither --db nor --config
        // chose the location.
        if (const QString warning = ConfiguredPasswordWarning(); !warning.isEmpty())
            Err() << warning << "\n";
    }
    // An empty location falls through to searching for a SQLite file.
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

QString CsvField(const QString &text)
{
    // Text without a comma, a quote or a line break is returned as is. Otherwise quotes are
    // doubled and the whole field is quoted, so a"b,c becomes "a""b,c".
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"'))
        && !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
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
        // A side not given is set to a null QDate, so only the other side limits the range.
        filter->From = parser.isSet(from) ? QDate::fromString(parser.value(from), Qt::ISODate) : QDate();
        filter->To = parser.isSet(to) ? QDate::fromString(parser.value(to), Qt::ISODate) : QDate();
        // Only a side that was given must be valid; for example, a valid --from alone passes with
        // To null.
        if ((parser.isSet(from) && !filter->From.isValid()) || (parser.isSet(to) && !filter->To.isValid())) {
            Err() << "Даты пишутся так: YYYY-MM-DD\n";
            return false;
        }
    }
    return true;
}

void AddCardOption(QCommandLineParser &parser)
{
    // The example code has two numeric parts, which ReadCard checks.
    parser.addOption({{QStringLiteral("card")}, QStringLiteral("Only the rows of this card code (as 142-20109)."),
                      QStringLiteral("CODE")});
}

bool ReadCard(const QCommandLineParser &parser, ViewFilter *filter)
{
    const QString card = QStringLiteral("card");
    if (!parser.isSet(card))
        return true;
    // The filter receives ParseCardCode's result rather than the raw option text.
    const std::optional<QString> code = ParseCardCode(parser.value(card));
    if (!code) {
        Err() << "Код карты пишется так: 142-20109 (две части от 0 до 65535)\n";
        return false;
    }
    filter->Card = *code;
    return true;
}

} // namespace vrd::cli
