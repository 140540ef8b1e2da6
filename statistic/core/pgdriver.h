#pragma once

#include <QByteArray>
#include <QSqlDriver>
#include <QSqlError>
#include <QStringList>

#include <functional>

struct pg_conn;
struct pg_result;
class QSocketNotifier;

namespace vrd::statistic {

class PgResult;

// Qt's SQL interface over libpq, PostgreSQL's own client library: every bound
// value travels apart from the statement (the server sees and logs "$1",
// never a value), and a failure's text is the server's own message without
// the values it may quote. Positional placeholders ('?', outside quotes and
// comments); text values, QByteArray as binary. A forward-only query hands
// its rows over one at a time as the server sends them. Also: transactions,
// LISTEN notifications (QSqlDriver's notification signal), cancelling the
// running statement, and COPY ... FROM STDIN (CopyIn).
//
// A connection takes its own driver (QSqlDatabase::addDatabase(new PgDriver,
// name)): nothing is registered with Qt by name. Connect options:
// "key=value;key='quoted \' value';..." with libpq's keys; they go to libpq
// as they are, never through a connection string.
class PgDriver : public QSqlDriver
{
    Q_OBJECT
public:
    explicit PgDriver(QObject *parent = nullptr);
    ~PgDriver() override;

    bool hasFeature(DriverFeature feature) const override;
    bool open(const QString &db, const QString &user, const QString &password, const QString &host, int port,
              const QString &options) override;
    void close() override;
    bool isOpen() const override;
    QSqlResult *createResult() const override;
    bool beginTransaction() override;
    bool commitTransaction() override;
    bool rollbackTransaction() override;
    QStringList tables(QSql::TableType type) const override;
    QSqlRecord record(const QString &tableName) const override;
    QString escapeIdentifier(const QString &identifier, IdentifierType type) const override;
    QString formatValue(const QSqlField &field, bool trimStrings) const override;
    // The connection's PGconn*.
    QVariant handle() const override;
    bool subscribeToNotification(const QString &name) override;
    bool unsubscribeFromNotification(const QString &name) override;
    QStringList subscribedToNotifications() const override;
    bool cancelQuery() override;
    // While a statement of this connection runs, asks `keepGoing` (when set)
    // about every 50 ms, on the thread that runs the statement; when it
    // answers false the statement is cancelled on the server and fails. The
    // cancel is sent only while that statement's answer is still awaited, so
    // it never reaches a later one. An empty function: no more asking.
    void WatchStatements(std::function<bool()> keepGoing);

    // Runs `sql`, a COPY ... FROM STDIN in text format, and sends what `next`
    // gives piece by piece until it gives an empty piece. When `next` answers
    // false the COPY is abandoned (and with it the transaction). The rows
    // copied in `rows`; false with the server's reason in lastError().
    bool CopyIn(const QString &sql, const std::function<bool(QByteArray *piece)> &next, qint64 *rows);

    // '?' outside quotes, quoted names, dollar quotes and comments as $1, $2, ...
    static QByteArray Numbered(const QString &sql, int *count = nullptr);

private:
    friend class PgResult;

    // Lets the forward-only query still reading take in the rest of its
    // rows, so that the connection is free for another statement.
    void FreeConnection();
    // The error of `result` (null: of the connection), as QSqlError.
    QSqlError Error(const QString &what, const pg_result *result, QSqlError::ErrorType type) const;
    // A statement of the driver's own without values; false with lastError().
    bool Command(const char *sql, const char *expectedStatus = nullptr);
    void DeliverNotifications();
    void NotifyLater();
    // Waits, asking the watch, until libpq holds the next answer at hand
    // or until another call took over the answers still to come for
    // `streaming` (the forward-only query; null: none).
    void Await(const PgResult *streaming);

    pg_conn *m_conn = nullptr;
    PgResult *m_streaming = nullptr;   // the forward-only query still reading
    QStringList m_channels;
    QSocketNotifier *m_notifier = nullptr;
    bool m_deliveryQueued = false;
    std::function<bool()> m_watch;   // see WatchStatements
    bool m_awaiting = false;
};

} // namespace vrd::statistic
