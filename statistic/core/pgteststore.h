#pragma once

#include "sqlteststore.h"

namespace vrd::statistic {

// The test database on a PostgreSQL server, shared by several PCs. Same
// `Tests` columns and meaning as the SQLite file; a row is stored once
// whoever stores it (a unique index on the identity, an insert that skips
// existing rows), `Counter` comes from a sequence. Its own: the schema,
// connecting again when the server dropped the connection, and the bulk
// import of exchange files.
class PgTestStore : public SqlTestStore
{
public:
    PgTestStore();
    ~PgTestStore() override;

    // Creates `Tests`, its counter sequence and indexes in the existing
    // database the URI names; refuses when `Tests` is there already (and
    // says so in `alreadyThere`).
    static bool CreateTables(const QString &uri, QString *error, bool *alreadyThere = nullptr);
    // Gives the existing server role `role` what a service PC needs on the
    // database's Tests (made by CreateTables, run by their owner): reading,
    // storing and deleting rows; not changing or dropping the tables.
    static bool GrantUse(const QString &uri, const QString &role, QString *error);

    // Opens the URI's database; fails when it holds no usable `Tests`.
    bool Open(const QString &uri, QString *error) override;
    void Close() override;
    // An open store whose connection was lost (the server ended it, the
    // network dropped) connects again here, with the same settings.
    bool IsOpen() const override;
    // The URI without its password.
    QString Path() const override;
    QString OpenNote() const override;

    bool StoreBlock(const QList<TestRow> &rows, int *stored, QString *error) override;
    bool StoreLastBlock(const QList<TestRow> &rows, int *stored, QString *error, const JournalEntryOf &entry,
                        QString *journalError) override;

    // The exchange file is an SQLite file, reached through a second
    // connection of its own while the rows move.
    bool ExportRows(const QString &file, const QString &table, const ViewFilter &filter, qint64 *rows,
                    bool *created, QString *engineText) override;
    bool ImportRows(const QString &file, const QString &table, qint64 *total, qint64 *added,
                    QString *engineText, const std::function<bool()> &keepGoing) override;

protected:
    // When the call failed because the connection was lost, connects again
    // and runs it once more: a block's rows already stored are skipped, a
    // read is read again.
    bool Recovering(QString *error, const std::function<bool()> &call) override;
    // A notification on kStoreChangesChannel.
    bool Announce(QSqlQuery &query, QString *engineText) override;
    // Cancels the running statement on the server once `keepGoing` says stop.
    void WatchStatements(const std::function<bool()> *keepGoing, bool *stopped) override;

private:
    // StoreBlock, with `beforeCommit` run inside the block's transaction once
    // its rows are in (given how many were stored).
    bool Store(const QList<TestRow> &rows, int *stored, QString *error, const std::function<void(int)> &beforeCommit);
    // Whether the store is open but its connection is gone.
    bool ConnectionLost() const;
    // Connects again with the settings of Open(); the reason in `error`.
    bool Reconnect(QString *error) const;

    QString m_shown;
    // Why connecting again failed last; empty after a success.
    mutable QString m_lostReason;
};

} // namespace vrd::statistic
