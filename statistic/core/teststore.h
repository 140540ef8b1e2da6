#pragma once

#include <QDate>
#include <QHash>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class QSqlQuery;
struct sqlite3;
struct sqlite3_stmt;

namespace vrd::statistic {

// One row of `Tests`. `Counter` is given by the store when the row is stored;
// the value passed in is ignored.
struct TestRow {
    QString DeviceID;              // six digits, leading zeros kept
    qint64 SerialNo = 0;           // index in the terminal's log
    double DateTime = 0;           // days since 30.12.1899
    QString Event;
    int EventCode = 0;
    std::optional<QString> Info;   // NULL when unassigned or empty
    std::optional<double> Result;  // NULL when unassigned
    qint64 Counter = 0;
};

// The three conditions of the filtered view.
struct ViewFilter {
    QString DeviceID;       // empty: every terminal
    bool UseDates = false;  // From 00:00 .. To + 1 day 00:00, both ends included
    QDate From, To;         // an invalid date leaves its end of the range open
    bool ResultsOnly = false;
};

// Owns the connection to stat.mdb and every statement run on it. Values are
// always bound, never written into the SQL text.
class TestStore
{
public:
    // A statement with its bound values, for models that run it themselves.
    struct Statement {
        QString sql;
        QVariantList values;
    };

    explicit TestStore(QString connectionName = QStringLiteral("vrd-main"));
    ~TestStore();
    TestStore(const TestStore &) = delete;
    TestStore &operator=(const TestStore &) = delete;

    // An empty database with `Tests` and its indexes. Never replaces an existing file.
    static bool CreateDatabase(const QString &path, QString *error);

    // Where the program looks for stat.mdb, in this order: its own folder, the
    // user's data folder ($XDG_DATA_HOME or ~/.local/share), the system's.
    static QStringList Candidates(const QString &programDir,
                                  const QString &systemDataDir = QStringLiteral("/usr/local/share"));

    // Opens an existing database read-write and shared; never creates one.
    // Fails for a missing file, a file that is no database, one without
    // `Tests`, and one that cannot be written.
    bool Open(const QString &path, QString *error);
    // The first candidate that opens wins; `error` lists why each one failed.
    bool OpenFirst(const QStringList &candidates, QString *opened, QString *error);
    void Close();
    bool IsOpen() const;
    QString Path() const;
    QSqlDatabase Database() const;

    // The newest stored row of a terminal (highest Counter).
    bool LastRow(const QString &deviceId, qint64 *serialNo, double *dateTime, bool *found,
                 QString *error);

    // Stores one download block in one transaction. A row equal to a stored one
    // in (SerialNo, DeviceID, DateTime, Event) is skipped, so is a row the
    // engine refuses; `stored` counts the rows written.
    bool StoreBlock(const QList<TestRow> &rows, int *stored, QString *error);

    // Distinct terminal numbers, sorted.
    bool DeviceIds(QStringList *ids, QString *error);

    // The view's rows in the order DeviceID, Counter, DateTime, SerialNo, one
    // at a time; `each` returns false to stop early.
    bool ForEachRow(const ViewFilter &filter, const std::function<bool(const TestRow &)> &each,
                    QString *error);

    // The view as SQL and bound values. `orderBy` is a comma-separated list of
    // `Tests` columns, each optionally followed by ASC or DESC; anything else
    // falls back to the view's own order.
    static Statement ViewStatement(const ViewFilter &filter, const QString &orderBy = {});

    // The view's rows as row ids in the view's order, ties broken by row id so
    // that consecutive pages neither repeat nor skip a row: `limit` ids from
    // `offset` on. For a grid model that fetches as the user scrolls.
    bool ViewKeys(const ViewFilter &filter, const QString &orderBy, qint64 offset, int limit,
                  QList<qint64> *keys, QString *error);
    // The rows with these ids; an id that is no longer stored is left out.
    bool RowsByKey(const QList<qint64> &keys, QHash<qint64, TestRow> *rows, QString *error);
    // Deletes one row by its id; `deleted` tells whether it was still there.
    bool DeleteRow(qint64 key, bool *deleted, QString *error);

    // The statements of storing, the newest-row look-up, the device list and
    // the filtered views (by date, by device): each must be answered from an
    // index, never by reading the whole table (checked by the tests).
    static QStringList HotStatements();

private:
    bool Fail(QString *error, const QString &text);
    bool Prepare(std::unique_ptr<QSqlQuery> &query, const QString &sql, QString *error);
    void RestoreRollbackJournal();
    // The block's rows in one statement, bound straight through the engine's
    // own interface: the busiest statement of a download, and the binding of
    // ~120 values per block through Qt cost a fifth of the storing time.
    // Returns the engine's result code; `inserted` counts the rows written.
    int InsertBlock(const QList<TestRow> &rows, qint64 firstCounter, int *inserted, QString *engineText);
    sqlite3 *Handle() const;
    bool ReadChanges(qint64 *changes, qint64 *version);

    // The highest counter given out, valid while nobody else changed the file
    // (the engine's data version) and this connection wrote nothing else
    // (its change count): then the next block needs no search for it.
    struct CounterCache {
        bool valid = false;
        qint64 highest = 0;
        qint64 changes = 0;
        qint64 version = 0;
    };
    CounterCache m_counterCache;

    QString m_connectionName;
    QString m_path;
    std::unique_ptr<QSqlQuery> m_begin;
    std::unique_ptr<QSqlQuery> m_commit;
    std::unique_ptr<QSqlQuery> m_rollback;
    std::unique_ptr<QSqlQuery> m_insert;
    std::map<int, sqlite3_stmt *> m_insertMany;   // by number of rows
    std::unique_ptr<QSqlQuery> m_maxCounter;
    std::unique_ptr<QSqlQuery> m_lastRow;
    std::unique_ptr<QSqlQuery> m_deviceIds;
};

} // namespace vrd::statistic
