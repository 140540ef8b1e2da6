#pragma once

#include "teststore.h"

#include <QList>
#include <QPair>
#include <QSqlDatabase>

namespace vrd::statistic {

// A PostgreSQL server location written as libpq's URI:
// postgresql://[user[:password]@]host[:port]/dbname[?param=value&...]
// (also postgres://). Every part is percent-decoded.
struct PgLocation {
    QString user;       // empty: libpq's default (the login name)
    QString password;   // empty: libpq looks in PGPASSWORD and ~/.pgpass
    bool hasPassword = false;
    QString host;
    int port = 0;       // 0: libpq's default (5432)
    QString database;
    QList<QPair<QString, QString>> options;   // sslmode and the like, in the URI's order

    // Whether `location` names a PostgreSQL server rather than a file.
    static bool IsUri(const QString &location);
    // False, with the reason in `error` (never quoting the password), for
    // anything that is not such a URI.
    static bool Parse(const QString &uri, PgLocation *location, QString *error);
    // The URI again, without the password: what messages show.
    QString Shown() const;
    // The parameters as the driver takes them ("key='value';...").
    QString ConnectOptions() const;
    // A connection of Qt's PostgreSQL driver named `name`, with everything
    // above set, not yet opened.
    QSqlDatabase AddConnection(const QString &name) const;
    // Overwrites with '*' the password of every such URI in a program
    // argument (also "--db=postgresql://..."), in place, so that it does not
    // show in the process list.
    static void MaskPassword(char *argument);
};

// The test database on a PostgreSQL server, shared by several PCs. Same
// `Tests` columns and meaning as the SQLite file; a row is stored once
// whoever stores it (a unique index on the identity, an insert that skips
// existing rows), `Counter` comes from a sequence. Each store has a
// connection of its own; every value is bound.
class PgTestStore : public TestStore
{
public:
    PgTestStore();
    ~PgTestStore() override;
    PgTestStore(const PgTestStore &) = delete;
    PgTestStore &operator=(const PgTestStore &) = delete;

    // Creates `Tests`, its counter sequence and indexes in the existing
    // database the URI names; refuses when `Tests` is there already.
    static bool CreateTables(const QString &uri, QString *error);

    // Opens the URI's database; fails when it holds no usable `Tests`.
    bool Open(const QString &uri, QString *error) override;
    void Close() override;
    // An open store whose connection was lost (the server ended it, the
    // network dropped) connects again here, with the same settings.
    bool IsOpen() const override;
    // The URI without its password.
    QString Path() const override;
    QString OpenNote() const override;
    QSqlDatabase Database() const;

    bool LastRow(const QString &deviceId, qint64 *serialNo, double *dateTime, bool *found,
                 QString *error) override;
    bool StoreBlock(const QList<TestRow> &rows, int *stored, QString *error) override;
    bool DeviceIds(QStringList *ids, QString *error) override;
    using TestStore::ForEachRow;
    bool ForEachRow(const ViewFilter &filter, const QString &orderBy,
                    const std::function<bool(const TestRow &)> &each, QString *error) override;
    bool HasRows(const ViewFilter &filter, bool *hasRows, QString *error) override;
    bool CountRows(const ViewFilter &filter, qint64 *count, QString *error) override;
    bool ViewKeys(const ViewFilter &filter, const QString &orderBy, qint64 offset, int limit,
                  QList<qint64> *keys, QString *error) override;
    bool RowsByKey(const QList<qint64> &keys, QHash<qint64, TestRow> *rows, QString *error) override;
    bool DeleteRow(qint64 key, bool *deleted, QString *error) override;

    // The exchange file is an SQLite file, reached through a second
    // connection of its own while the rows move.
    bool ExportRows(const QString &file, const QString &table, const ViewFilter &filter, qint64 *rows,
                    bool *created, QString *engineText) override;
    bool ImportRows(const QString &file, const QString &table, qint64 *total, qint64 *added,
                    QString *engineText) override;

private:
    static bool Fail(QString *error, const QString &text);
    // Whether the store is open but its connection is gone.
    bool ConnectionLost() const;
    // Connects again with the settings of Open(); the reason in `error`.
    bool Reconnect(QString *error) const;
    // Runs `call`; when it failed because the connection was lost, connects
    // again and runs it once more. Only for calls that may run twice: a
    // block's rows already stored are skipped, a read is read again.
    template <typename Call>
    bool Recovering(QString *error, Call call);
    // The reads above, once each (the public calls recover a lost connection).
    bool DeviceIdsOnce(QStringList *ids, QString *error);
    bool CountRowsOnce(const ViewFilter &filter, qint64 *count, QString *error);
    bool ViewKeysOnce(const ViewFilter &filter, const QString &orderBy, qint64 offset, int limit,
                      QList<qint64> *keys, QString *error);
    bool RowsByKeyOnce(const QList<qint64> &keys, QHash<qint64, TestRow> *rows, QString *error);

    QString m_connectionName;
    QString m_shown;
    // Whether the server keeps the number of rows of `Tests` (databases
    // made by `CreateTables`), so that the view of every row need not count.
    bool m_keptRowCount = false;
    // Why connecting again failed last; empty after a success.
    mutable QString m_lostReason;
};

} // namespace vrd::statistic
