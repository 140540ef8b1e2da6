#pragma once

#include "sqlteststore.h"

#include <QVariant>

#include <map>
#include <memory>
#include <vector>

class QSqlQuery;
struct sqlite3;
struct sqlite3_stmt;

namespace vrd::statistic {

// The test database in an SQLite file (stat.mdb). Its own: the file's
// creation and checks, the journal settings, storing a block in one
// statement, and exchange files attached to its connection.
class SqliteTestStore : public SqlTestStore
{
public:
    SqliteTestStore();
    ~SqliteTestStore() override;

    // An empty database with `Tests` and its indexes. Never replaces an existing file.
    // The file is readable and writable by its owner only (0600); with a
    // `group` it is that group's and the group may read and write it too
    // (0660), for a database several accounts share.
    static bool CreateDatabase(const QString &path, QString *error, const QString &group = {});

    // Where the program looks for stat.mdb, in this order: its own folder, the
    // user's data folder ($XDG_DATA_HOME or ~/.local/share), the system's.
    static QStringList Candidates(const QString &programDir,
                                  const QString &systemDataDir = QStringLiteral("/usr/local/share"));

    // Opens an existing database read-write and shared. Fails for a missing
    // file, a file that is no database, one without `Tests`, and one that
    // cannot be written.
    bool Open(const QString &path, QString *error) override;
    void Close() override;
    bool IsOpen() const override;
    QString Path() const override;
    QString OpenNote() const override;

    bool StoreBlock(const QList<TestRow> &rows, int *stored, QString *error) override;
    bool StoreLastBlock(const QList<TestRow> &rows, int *stored, QString *error, const JournalEntryOf &entry,
                        QString *journalError) override;

    // A number that changes whenever another connection (another program)
    // has committed a change to the file since this one last looked; false
    // while closed.
    bool DataVersion(qint64 *version);

    // Both run on this connection with the file attached under a bound path,
    // so any file name works (quotes, blanks, Cyrillic).
    bool ExportRows(const QString &file, const QString &table, const ViewFilter &filter, qint64 *rows,
                    bool *created, QString *engineText) override;
    bool ImportRows(const QString &file, const QString &table, qint64 *total, qint64 *added,
                    QString *engineText, const std::function<bool()> &keepGoing) override;

    // The view as SQL and bound values (`orderBy` as for ForEachRow).
    static Statement ViewStatement(const ViewFilter &filter, const QString &orderBy = {});

    // The statements of storing, the newest-row look-up, the device list and
    // the filtered views (by date, by device): each must be answered from an
    // index, never by reading the whole table (checked by the tests).
    static QStringList HotStatements();

protected:
    void WatchStatements(const std::function<bool()> *keepGoing, bool *stopped) override;

private:
    // StoreBlock, with `beforeCommit` run inside the block's transaction once
    // its rows are in (given how many were stored).
    bool Store(const QList<TestRow> &rows, int *stored, QString *error, const std::function<void(int)> &beforeCommit);
    bool Prepare(std::unique_ptr<QSqlQuery> &query, const QString &sql, QString *error);
    void RestoreRollbackJournal();
    // The exchange file attached under its schema name, when the store is open.
    bool AttachExchangeFile(const QString &file, const char *mode, QString *engineText);
    // The block's rows in one statement, their stored values bound straight
    // through the engine's own interface: the busiest statement of a
    // download, and the binding of ~120 values per block through Qt cost a
    // fifth of the storing time.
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

    QString m_path;
    QString m_openNote;
    // Whether Tests_Identity keeps rows unique; without it every row is
    // looked up before it is stored.
    bool m_uniqueIdentity = true;
    std::unique_ptr<QSqlQuery> m_begin;
    std::unique_ptr<QSqlQuery> m_commit;
    std::unique_ptr<QSqlQuery> m_rollback;
    std::unique_ptr<QSqlQuery> m_insert;
    std::map<int, sqlite3_stmt *> m_insertMany;   // by number of rows
    // The values InsertBlock binds, alive until the statement has run: the
    // engine reads the texts where they are.
    std::vector<QVariant> m_bound;
    std::unique_ptr<QSqlQuery> m_maxCounter;
    const std::function<bool()> *m_keepGoing = nullptr;   // see WatchStatements
    bool *m_stopped = nullptr;
};

} // namespace vrd::statistic
