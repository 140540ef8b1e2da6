// vrd-stat status and history: the download journal for people and for
// monitoring (status exits 1 while a terminal is overdue).

#include "statcommon.h"

#include "statistic/core/downloadjournal.h"


namespace vrd::cli {

using namespace vrd::statistic;

namespace {


// A time for people: local, to the minute; empty for none.
QString Shown(const QDateTime &time)
{
    // An invalid time, such as a field of an empty DownloadEntry, gives an empty string instead of
    // Qt's text for an invalid date; a valid one is shown in the machine's local zone.
    return time.isValid() ? time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")) : QString();
}

// A time for programs: ISO 8601 UTC; empty for none.
QString Exact(const QDateTime &time)
{
    return time.isValid() ? JournalTime(time) : QString();
}

// Pads on the right but never cuts, since leftJustified keeps a longer text whole: Cell("AB", 5)
// is "AB   ", while a ten-character id in a 9-wide column pushes the rest of its line right.
QString Cell(const QString &text, int width)
{
    return text.leftJustified(width);
}

// The options status and history share: the database, directly or through
// the collection settings, and --csv, which is returned.
QCommandLineOption AddJournalOptions(QCommandLineParser &parser)
{
    parser.addOption(DbOption());
    parser.addOption(CollectConfigOption());
    // The option object is returned because both commands test it later with parser.isSet(csv).
    QCommandLineOption csv({QStringLiteral("csv")}, QStringLiteral("CSV (RFC 4180, UTF-8) instead of a table."));
    parser.addOption(csv);
    return csv;
}

// --max-age, else [Collect] MaxAgeDays= of --config (or of the system's
// collection settings when there are any), else 7. False (and a message
// printed) for a value that is no whole number of days.
bool MaxAgeDays(const QCommandLineParser &parser, int *days)
{
    // Prints the rejected text and where it came from, then yields false so each failing branch
    // can return it directly.
    const auto refuse = [](const QString &text, const QString &where) {
        Err() << "status: " << where << ": нужно целое число дней, не «" << text << "»\n";
        return false;
    };
    if (parser.isSet(QStringLiteral("max-age"))) {
        const QString text = parser.value(QStringLiteral("max-age"));
        // Surrounding blanks are allowed, so " 7 " gives 7; "-1" passes toInt but fails the >= 0
        // test, and an empty text fails toInt itself.
        bool ok = false;
        *days = text.trimmed().toInt(&ok);
        return ok && *days >= 0 ? true : refuse(text, QStringLiteral("--max-age"));
    }
    // Without --max-age the settings still decide, even when --config is absent: the system's
    // collection settings file is read instead.
    const QString file =
        parser.isSet(QStringLiteral("config")) ? parser.value(QStringLiteral("config")) : SystemCollectConfig();
    QString bad;
    const std::optional<int> configured = CollectMaxAgeDays(file, &bad);
    // An unusable value is reported with the file's name and the text found there, so the operator
    // knows which setting to edit.
    if (!configured)
        return refuse(bad, file + QStringLiteral(" MaxAgeDays="));
    *days = *configured;
    return true;
}

} // namespace

int Status(const QStringList &args)
{
    QCommandLineParser parser;
    const QCommandLineOption csv = AddJournalOptions(parser);
    parser.addOption({{QStringLiteral("max-age")},
                      QStringLiteral("A terminal not downloaded for more than DAYS days is overdue\n"
                                     "(default: [Collect] MaxAgeDays= of the settings, else 7)."),
                      QStringLiteral("DAYS")});
    int code = 0;
    if (!Parse(parser, args,
               QStringLiteral("One line per terminal known to the database: the last successful download,\n"
                              "the rows stored, the last attempt and the days since the last success.\n"
                              "Exit status 1 when any terminal is overdue."),
               &code))
        return code;
    // The default only seeds the variable; MaxAgeDays writes it on both of its successful paths.
    int maxAge = kDefaultMaxAgeDays;
    // Option errors exit 2 before the database is opened; failing to open or read it exits 1, the
    // same code as an overdue terminal.
    if (!MaxAgeDays(parser, &maxAge))
        return 2;
    const std::unique_ptr<TestStore> store = OpenStore(parser);
    if (!store)
        return 1;
    QList<TerminalStatus> statuses;
    QString error;
    if (!store->TerminalStatuses(&statuses, &error)) {
        Err() << error << "\n";
        return 1;
    }

    // One instant for every row, so all terminals are judged against the same moment.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const bool asCsv = parser.isSet(csv);
    if (asCsv)
        Out() << "device,last_success,last_success_host,rows,last_attempt,last_outcome,last_reason,"
                 "days_since_success,overdue\r\n";
    else
        Out() << Cell(QStringLiteral("Терминал"), 9) << Cell(QStringLiteral("Последняя загрузка"), 18)
              << Cell(QStringLiteral("ПК"), 16) << QStringLiteral("Записей").rightJustified(9) << "  "
              << Cell(QStringLiteral("Последняя попытка"), 18) << Cell(QStringLiteral("Итог"), 12)
              << QStringLiteral("Дней").rightJustified(5) << "\n";
    int overdue = 0;
    for (const TerminalStatus &status : std::as_const(statuses)) {
        // The overdue rule itself lives in TerminalStatus; this loop only counts late rows for the
        // exit status and the closing message.
        const bool late = status.Overdue(now, maxAge);
        overdue += late ? 1 : 0;
        const std::optional<qint64> days = status.DaysSinceSuccess(now);
        // A terminal without a success or an attempt has no entry, so an empty DownloadEntry is
        // used and the fields below read as empty without a guard on each.
        const DownloadEntry success = status.lastSuccess.value_or(DownloadEntry{});
        const DownloadEntry attempt = status.lastAttempt.value_or(DownloadEntry{});
        const QString outcome = status.lastAttempt ? OutcomeWord(attempt.outcome) : QString();
        if (asCsv) {
            // Text fields pass through CsvField; times, counts, the outcome word and the 0/1 flag
            // are written bare, and CRLF ends each record as RFC 4180 asks.
            Out() << QStringList{CsvField(status.deviceId), Exact(success.finished), CsvField(success.host),
                                 QString::number(status.rows), Exact(attempt.finished), outcome,
                                 CsvField(attempt.reason), days ? QString::number(*days) : QString(),
                                 late ? QStringLiteral("1") : QStringLiteral("0")}
                         .join(u',')
                  << "\r\n";
            continue;
        }
        // The table shows a dash for a missing time where CSV leaves the field empty, and a late
        // terminal gets a marker at the end of its line.
        Out() << Cell(status.deviceId, 9) << Cell(status.lastSuccess ? Shown(success.finished) : QStringLiteral("—"), 18)
              << Cell(success.host, 16) << QString::number(status.rows).rightJustified(9) << "  "
              << Cell(status.lastAttempt ? Shown(attempt.finished) : QStringLiteral("—"), 18) << Cell(outcome, 12)
              << (days ? QString::number(*days) : QStringLiteral("—")).rightJustified(5)
              << (late ? QStringLiteral("  ПРОСРОЧЕН") : QString());
        if (status.lastAttempt && !attempt.reason.isEmpty())
            Out() << "  (" << attempt.reason << ")";
        Out() << "\n";
    }
    // Stdout is flushed before the count goes to stderr, so on a shared terminal the warning
    // follows the table.
    Out().flush();
    if (overdue > 0)
        Err() << "Просрочено терминалов: " << overdue << " (не загружались дольше " << maxAge << " дн.)\n";
    return overdue > 0 ? 1 : 0;
}

int History(const QStringList &args)
{
    QCommandLineParser parser;
    const QCommandLineOption csv = AddJournalOptions(parser);
    parser.addOption({{QStringLiteral("device")}, QStringLiteral("Only this terminal."), QStringLiteral("ID")});
    int code = 0;
    if (!Parse(parser, args, QStringLiteral("Lists the download journal, oldest first."), &code))
        return code;
    const std::unique_ptr<TestStore> store = OpenStore(parser);
    if (!store)
        return 1;
    QList<DownloadEntry> entries;
    QString error;
    // The --device value is passed on as given, also when the option is not set.
    if (!store->Downloads(parser.value(QStringLiteral("device")), &entries, &error)) {
        Err() << error << "\n";
        return 1;
    }
    const bool asCsv = parser.isSet(csv);
    if (asCsv)
        Out() << "started,finished,device,version,host,user,port,stored_rows,first_number,last_number,outcome,"
                 "reason\r\n";
    for (const DownloadEntry &entry : std::as_const(entries)) {
        // Each entry number is optional and converted on its own, left empty when absent.
        const QString first = entry.firstNumber ? QString::number(*entry.firstNumber) : QString();
        const QString last = entry.lastNumber ? QString::number(*entry.lastNumber) : QString();
        if (asCsv) {
            Out() << QStringList{Exact(entry.started), Exact(entry.finished), CsvField(entry.deviceId),
                                 CsvField(entry.version), CsvField(entry.host), CsvField(entry.user),
                                 CsvField(entry.port), QString::number(entry.storedRows), first, last,
                                 OutcomeWord(entry.outcome), CsvField(entry.reason)}
                         .join(u',')
                  << "\r\n";
            continue;
        }
        // The device column is 7 wide here, not 9 as in status, and a missing id shows as a dash;
        // the number range is printed only when a first number exists.
        Out() << Shown(entry.started) << "  " << Cell(entry.deviceId.isEmpty() ? QStringLiteral("—") : entry.deviceId, 7)
              << Cell(OutcomeWord(entry.outcome), 12) << "записей: " << entry.storedRows;
        if (entry.firstNumber)
            Out() << " (№ " << first << "–" << last << ")";
        Out() << "  " << entry.user << "@" << entry.host;
        if (!entry.port.isEmpty())
            Out() << " " << entry.port;
        if (!entry.reason.isEmpty())
            Out() << "  " << entry.reason;
        Out() << "\n";
    }
    Out().flush();
    return 0;
}

} // namespace vrd::cli
