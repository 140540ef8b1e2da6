#pragma once

#include "sqldialect.h"
#include "teststore.h"

#include <QSqlDatabase>

#include <QSqlQuery>

#include <functional>
#include <map>
#include <memory>

namespace vrd::statistic {

// A test store on one of Qt's SQL drivers: the connection, under a name of
// its own, and the reads every engine runs alike, written once in the
// engine's dialect. Each engine adds opening, storing and the exchange
// files. Every value is bound, never written into the SQL text.
class SqlTestStore : public TestStore
{
public:
    using Statement = SqlDialect::Statement;

    SqlTestStore(const SqlTestStore &) = delete;
    SqlTestStore &operator=(const SqlTestStore &) = delete;

    // The connection itself, for tests and tools that look at the database
    // as the engine sees it; the programs go through TestStore.
    QSqlDatabase Database() const;

    bool LastRow(const QString &deviceId, qint64 *serialNo, double *dateTime, bool *found,
                 QString *error) override;
    bool DeviceIds(QStringList *ids, QString *error) override;
    using TestStore::ForEachRow;
    bool ForEachRow(const ViewFilter &filter, const QString &orderBy,
                    const std::function<bool(const TestRow &)> &each, QString *error) override;
    bool HasRows(const ViewFilter &filter, bool *hasRows, QString *error) override;
    bool CountRows(const ViewFilter &filter, qint64 *count, QString *error) override;
    bool ViewKeys(const ViewFilter &filter, const QString &orderBy, qint64 offset, int limit,
                  QList<qint64> *keys, QString *error) override;
    bool KeyPosition(const ViewFilter &filter, const QString &orderBy, qint64 key, qint64 *position, bool *found,
                     QString *error) override;
    bool FindRow(const ViewFilter &filter, const QString &orderBy, qint64 from, const Search &search, qint64 *key,
                 bool *stopped, QString *error) override;
    bool RowsByKey(const QList<qint64> &keys, QHash<qint64, TestRow> *rows, QString *error) override;
    bool DeleteRow(qint64 key, bool *deleted, QString *error) override;
    bool RecordDownload(const DownloadEntry &entry, QString *error) override;
    bool Downloads(const QString &deviceId, QList<DownloadEntry> *entries, QString *error) override;
    bool TerminalStatuses(QList<TerminalStatus> *statuses, QString *error) override;
    bool Summary(const ViewFilter &filter, SummaryGrouping grouping, QList<SummaryRow> *rows,
                 QString *error) override;

protected:
    SqlTestStore(const QString &connectionName, const SqlDialect &dialect);

    static bool Fail(QString *error, const QString &text);
    // Runs `call`, one call of the store. An engine whose connection can be
    // lost connects again and runs it once more; only for calls that may run
    // twice.
    virtual bool Recovering(QString *error, const std::function<bool()> &call);
    // Prepares the statements the dialect keeps, so that the store has them
    // ready once it is open; false with the engine's text.
    bool PrepareKept(QString *engineText);
    // Lets go of the statements kept prepared; before the connection closes.
    void ForgetStatements();
    // While a statement runs, asks `keepGoing` now and then and stops the
    // statement when it answers false, setting `*stopped`; null: no more.
    // An engine that cannot ask in the middle of a statement does nothing.
    virtual void WatchStatements(const std::function<bool()> *keepGoing, bool *stopped);
    // Tells other connections, inside the transaction under way, that it
    // changes the database; an engine that cannot tell does nothing.
    virtual bool Announce(QSqlQuery &query, QString *engineText);
    // The journal entry inside the transaction under way, in a savepoint of
    // its own: an entry that cannot be written leaves the transaction as it
    // was, and `journalError` says why.
    void RecordInTransaction(const DownloadEntry &entry, QString *journalError);

    const QString m_connectionName;
    SqlDialect m_dialect;

private:
    bool InsertJournal(QSqlQuery &query, const DownloadEntry &entry, QString *engineText);
    // Each terminal's newest journal entry, or its newest successful one.
    bool LatestDownloads(bool successOnly, QHash<QString, DownloadEntry> *latest, QString *error);
    // The first value of the first row `sql` reads; the read error in `error`.
    bool ReadValue(const QString &sql, const QVariantList &values, QVariant *value, QString *error);
    // Runs `sql` with `values` bound on `query` (a query of the connection),
    // or where the dialect keeps statements, on the one an earlier call
    // prepared: `query` then points to that one.
    bool ExecKept(const QString &sql, const QVariantList &values, QSqlQuery *&query, QString *engineText);
    // The row's values of the view's order terms; `found` false when the
    // view does not hold the row.
    bool OrderValues(const SqlDialect::View &view, qint64 key, QVariantList *values, bool *found, QString *error);
    // The search as one condition over the shown texts; no condition when
    // no column can show the text.
    bool MatchOf(const Search &search, SqlDialect::Part *match, QString *error);
    // The ids of rows of the view that seem to hold the text (`match`), in
    // no order: a few more than the search orders by their ids, at most.
    bool RowsHolding(const SqlDialect::View &view, const SqlDialect::Part &match, const Search &search,
                     QList<qint64> *keys, bool *stopped, QString *error);
    // A search's pass: the first row holding the text among those `bounds`
    // leave, checked against the texts themselves.
    bool FindIn(const SqlDialect::View &view, const SqlDialect::Part &match, SqlDialect::Part bounds,
                const Search &search, qint64 *key, bool *stopped, QString *error);
    // `sql` kept prepared; null with the engine's text.
    QSqlQuery *Kept(const QString &sql, QString *engineText);

    std::map<QString, std::unique_ptr<QSqlQuery>> m_kept;   // by statement
};

} // namespace vrd::statistic
