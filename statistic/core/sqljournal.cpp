// The download journal of the SQL stores: the same statements on both engines.

#include "sqlteststore.h"

#include "messages.h"

#include <QMap>
#include <QSqlError>
#include <QSqlQuery>

namespace vrd::statistic {

namespace {

// An absent number is bound as a null QVariant, so the column gets SQL NULL rather than 0.
QVariant Nullable(const std::optional<qint64> &value)
{
    return value ? QVariant(*value) : QVariant();
}

// This is the reverse of Nullable: a NULL column reads back as nullopt, so a stored 0 and a
// missing number stay distinct.
std::optional<qint64> Optional(const QVariant &value)
{
    return value.isNull() ? std::nullopt : std::optional<qint64>(value.toLongLong());
}

// A row selected with JournalColumns() from field 0.
DownloadEntry ReadEntry(const QSqlQuery &query)
{
    DownloadEntry entry;
    entry.started = FromJournalTime(query.value(0).toString());
    entry.finished = FromJournalTime(query.value(1).toString());
    entry.deviceId = query.value(2).toString();
    entry.version = query.value(3).toString();
    entry.host = query.value(4).toString();
    entry.user = query.value(5).toString();
    entry.port = query.value(6).toString();
    entry.storedRows = query.value(7).toLongLong();
    entry.firstNumber = Optional(query.value(8));
    entry.lastNumber = Optional(query.value(9));
    // An outcome word that OutcomeFromWord does not recognise reads as Failed, so every entry read
    // back has an outcome.
    entry.outcome = OutcomeFromWord(query.value(10).toString()).value_or(DownloadEntry::Outcome::Failed);
    entry.reason = query.value(11).toString();
    return entry;
}

QString JournalReadErrorText(const QString &engineText)
{
    return QStringLiteral("Ошибка чтения журнала загрузок: %1").arg(engineText);
}

QString JournalWriteErrorText(const QString &engineText)
{
    return QStringLiteral("Журнал загрузок не записан: %1").arg(engineText);
}

} // namespace

// This writes one journal row on the caller's query and returns false with the engine's text on
// failure. It does not open or commit anything itself, so the caller decides the transaction.
bool SqlTestStore::InsertJournal(QSqlQuery &query, const DownloadEntry &entry, QString *engineText)
{
    // A terminal that never answered has no number: empty, not NULL.
    const QString deviceId = entry.deviceId.isNull() ? QStringLiteral("") : entry.deviceId;
    const QVariantList values = {JournalTime(entry.started), JournalTime(entry.finished), deviceId,
                                 entry.version, entry.host, entry.user, entry.port, entry.storedRows,
                                 Nullable(entry.firstNumber), Nullable(entry.lastNumber),
                                 OutcomeWord(entry.outcome), entry.reason};
    // There is one "?" per value, twelve here, so JournalColumns() must name twelve columns in the
    // same order as `values`.
    const QString sql = QStringLiteral("INSERT INTO Downloads (%1) VALUES (%2)")
                            .arg(JournalColumns(), QStringList(values.size(), QStringLiteral("?")).join(u','));
    if (!m_dialect.Exec(query, sql, engineText, values)) {
        // A full disk gets the store's own text naming the file instead of the engine's.
        // `diskFull` may be unset for a dialect, hence the check before calling it.
        if (m_dialect.diskFull && m_dialect.diskFull(query.lastError()))
            *engineText = DiskFullText(Path());
        return false;
    }
    return Announce(query, engineText);
}

// This base step runs after a journal row is written and succeeds without touching the query or
// the text.
bool SqlTestStore::Announce(QSqlQuery &, QString *)
{
    return true;
}

// This is meant for a transaction the caller already holds, such as a block being stored. The
// savepoint lets a failed journal row be undone alone, leaving the block's rows in place. Failure
// is reported only through `journalError`, never by ending the outer transaction.
void SqlTestStore::RecordInTransaction(const DownloadEntry &entry, QString *journalError)
{
    QSqlQuery query(Database());
    QString engineText;
    if (!m_dialect.Exec(query, QStringLiteral("SAVEPOINT vrd_journal"), &engineText)) {
        *journalError = JournalWriteErrorText(engineText);
        return;
    }
    const bool written = InsertJournal(query, entry, &engineText);
    // The insert is finished before the same query object runs the savepoint statements.
    query.finish();
    if (!written) {
        *journalError = JournalWriteErrorText(engineText);
        m_dialect.Exec(query, QStringLiteral("ROLLBACK TO SAVEPOINT vrd_journal"), nullptr);
    }
    // This is released on both paths: after ROLLBACK TO, the savepoint still exists, and releasing
    // it keeps the enclosing transaction as it was.
    m_dialect.Exec(query, QStringLiteral("RELEASE SAVEPOINT vrd_journal"), nullptr);
    query.finish();
}

bool SqlTestStore::RecordDownload(const DownloadEntry &entry, QString *error)
{
    return Recovering(error, [&] {
        if (!IsOpen())
            return Fail(error, DatabaseNotOpenText());
        QSqlDatabase db = Database();
        QString engineText;
        // If the transaction cannot begin, its error text is kept and `ok && ...` skips the
        // insert.
        bool ok = db.transaction();
        if (!ok)
            engineText = m_dialect.engineText(db.lastError());
        {
            // The query lives in its own scope, so it is gone before commit runs on the
            // connection.
            QSqlQuery query(db);
            ok = ok && InsertJournal(query, entry, &engineText);
        }
        if (ok && !db.commit()) {
            engineText = m_dialect.diskFull && m_dialect.diskFull(db.lastError())
                             ? DiskFullText(Path())
                             : m_dialect.engineText(db.lastError());
            ok = false;
        }
        if (!ok) {
            // Any failure (begin, insert or commit) ends in a rollback, so no half-written entry
            // stays behind.
            db.rollback();
            return Fail(error, JournalWriteErrorText(engineText));
        }
        return true;
    });
}

bool SqlTestStore::Downloads(const QString &deviceId, QList<DownloadEntry> *entries, QString *error)
{
    return Recovering(error, [&] {
        // The list is cleared first, so a caller sees it empty after any failure.
        entries->clear();
        if (!IsOpen())
            return Fail(error, DatabaseNotOpenText());
        QSqlQuery query(Database());
        query.setForwardOnly(true);
        QString engineText;
        QString sql = QStringLiteral("SELECT %1 FROM Downloads").arg(JournalColumns());
        QVariantList values;
        // An empty `deviceId` selects the journal of all terminals.
        if (!deviceId.isEmpty()) {
            sql += QStringLiteral(" WHERE DeviceID = ?");
            values << deviceId;
        }
        // Id breaks ties between entries with the same start time, so the order is the same on
        // every read.
        sql += QStringLiteral(" ORDER BY Started, Id");
        if (!m_dialect.Exec(query, sql, &engineText, values))
            return Fail(error, JournalReadErrorText(engineText));
        while (query.next())
            entries->append(ReadEntry(query));
        query.finish();
        return true;
    });
}

// This has no open check or Recovering of its own; TerminalStatuses calls it after its open check.
// For example, entries of one terminal finished at 09:00 (Id 2), 10:00 (Id 3) and 10:00 (Id 5)
// give Newest = 1 to Id 5. With `successOnly`, the outcome filter applies before numbering, so a
// later failure does not hide the newest success. Entries with an empty DeviceID, from terminals
// that never answered, are left out.
bool SqlTestStore::LatestDownloads(bool successOnly, QHash<QString, DownloadEntry> *latest, QString *error)
{
    latest->clear();
    QSqlQuery query(Database());
    query.setForwardOnly(true);
    QString engineText;
    // Each terminal's newest entry, in one pass over the journal.
    const QString sql = QStringLiteral("SELECT %1 FROM (SELECT %1, ROW_NUMBER() OVER (PARTITION BY DeviceID"
                                       " ORDER BY Finished DESC, Id DESC) AS Newest FROM Downloads"
                                       " WHERE DeviceID <> ''%2) AS d WHERE Newest = 1")
                            .arg(JournalColumns(), successOnly ? QStringLiteral(" AND Outcome IN (?, ?)") : QString());
    QVariantList values;
    if (successOnly)
        values << OutcomeWord(DownloadEntry::Outcome::Stored) << OutcomeWord(DownloadEntry::Outcome::NothingNew);
    if (!m_dialect.Exec(query, sql, &engineText, values))
        return Fail(error, JournalReadErrorText(engineText));
    while (query.next()) {
        const DownloadEntry entry = ReadEntry(query);
        // There is one row per terminal, so no key is inserted twice.
        latest->insert(entry.deviceId, entry);
    }
    query.finish();
    return true;
}

bool SqlTestStore::TerminalStatuses(QList<TerminalStatus> *statuses, QString *error)
{
    return Recovering(error, [&] {
        statuses->clear();
        if (!IsOpen())
            return Fail(error, DatabaseNotOpenText());
        // Each terminal's rows, counted from the index terminal by terminal.
        QMap<QString, TerminalStatus> byDevice;
        {
            QSqlQuery query(Database());
            query.setForwardOnly(true);
            QString engineText;
            // Each listed terminal gets one row holding its ID and its count of rows in Tests.
            const QString sql = QStringLiteral("SELECT ids.v, (SELECT COUNT(*) FROM Tests WHERE DeviceID = ids.v)"
                                               " FROM (%1) AS ids")
                                    .arg(SqlDialect::DeviceIdsSql());
            if (!m_dialect.Exec(query, sql, &engineText))
                return Fail(error, DatabaseReadErrorText(engineText));
            while (query.next()) {
                // The QMap keeps terminals sorted by ID, and that is the order in which `statuses`
                // is filled.
                TerminalStatus &status = byDevice[query.value(0).toString()];
                status.rows = query.value(1).toLongLong();
            }
            query.finish();
        }
        QHash<QString, DownloadEntry> attempts;
        QHash<QString, DownloadEntry> successes;
        // LatestDownloads has already put its read-error text in `error`, so this only passes the
        // failure on.
        if (!LatestDownloads(false, &attempts, error) || !LatestDownloads(true, &successes, error))
            return false;
        // Terminals that were tried but never stored a row count too.
        for (auto it = attempts.cbegin(); it != attempts.cend(); ++it)
            byDevice[it.key()].lastAttempt = it.value();
        for (auto it = successes.cbegin(); it != successes.cend(); ++it)
            byDevice[it.key()].lastSuccess = it.value();
        // The ID is taken from the key, because terminals added only from the journal were
        // default-constructed without one.
        for (auto it = byDevice.begin(); it != byDevice.end(); ++it) {
            it->deviceId = it.key();
            statuses->append(*it);
        }
        return true;
    });
}

} // namespace vrd::statistic
