#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace vrd::statistic {

// One download attempt as the journal (`Downloads`, beside `Tests`) keeps it,
// whichever program made it.
struct DownloadEntry {
    enum class Outcome { Stored, NothingNew, Stopped, Failed };

    QDateTime started;        // UTC
    QDateTime finished;       // UTC
    QString deviceId;         // empty when the terminal never answered
    QString version;
    QString host;             // the PC
    QString user;             // its account
    QString port;
    qint64 storedRows = 0;
    std::optional<qint64> firstNumber;   // record numbers of the first and last block stored
    std::optional<qint64> lastNumber;
    Outcome outcome = Outcome::Failed;
    QString reason;           // why it failed; empty otherwise

    // A download that collected the terminal's log: rows stored, or nothing new.
    bool Succeeded() const { return outcome == Outcome::Stored || outcome == Outcome::NothingNew; }
};

// "stored", "nothing-new", "stopped", "failed": the journal's words.
QString OutcomeWord(DownloadEntry::Outcome outcome);
std::optional<DownloadEntry::Outcome> OutcomeFromWord(const QString &word);

// This PC and the account the program runs under.
QString ThisHost();
QString ThisUser();

// One terminal known to the database, from its rows and the journal.
struct TerminalStatus {
    QString deviceId;
    qint64 rows = 0;
    std::optional<DownloadEntry> lastSuccess;
    std::optional<DownloadEntry> lastAttempt;

    // Whole days from the last success to `now`; none without a success.
    std::optional<qint64> DaysSinceSuccess(const QDateTime &now) const;
    // Without a success in the journal a terminal counts as overdue: nothing
    // says its log was collected.
    bool Overdue(const QDateTime &now, int maxAgeDays) const;
};

// How many days a terminal may go without a successful download before it
// is overdue, unless the collection settings say otherwise.
inline constexpr int kDefaultMaxAgeDays = 7;
// The collection settings the system's download service reads.
QString SystemCollectConfig();
// [Collect] MaxAgeDays= of the settings file `file`; the default when the
// file or the key is not there. None for a value that is no whole number of
// days, with the value in `bad`.
std::optional<int> CollectMaxAgeDays(const QString &file, QString *bad);

// The journal's table and index; `server`: the PostgreSQL engine's types.
// Every statement may run again on a database that has them.
QStringList JournalTableStatements(bool server);

// The journal's columns in the order the statements below use them.
QString JournalColumns();
// Times as the journal stores them: ISO 8601 UTC to the second, which sorts
// as text in both engines.
QString JournalTime(const QDateTime &time);
QDateTime FromJournalTime(const QString &text);

} // namespace vrd::statistic
