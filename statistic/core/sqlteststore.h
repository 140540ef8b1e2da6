#pragma once

#include "sqldialect.h"
#include "teststore.h"

#include <QSqlDatabase>

#include <functional>

namespace vrd::statistic {

// A test store on one of Qt's SQL drivers: the connection, under a name of
// its own, and the reads every engine runs alike, written once in the
// engine's dialect. Each engine adds opening, storing and the exchange
// files. Every value is bound, never written into the SQL text.
class SqlTestStore : public TestStore
{
public:
    // A statement with its bound values.
    struct Statement {
        QString sql;
        QVariantList values;
    };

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
    bool RowsByKey(const QList<qint64> &keys, QHash<qint64, TestRow> *rows, QString *error) override;
    bool DeleteRow(qint64 key, bool *deleted, QString *error) override;

protected:
    SqlTestStore(const QString &connectionName, const SqlDialect &dialect);

    static bool Fail(QString *error, const QString &text);
    // Runs `call`, one call of the store. An engine whose connection can be
    // lost connects again and runs it once more; only for calls that may run
    // twice.
    virtual bool Recovering(QString *error, const std::function<bool()> &call);

    const QString m_connectionName;
    SqlDialect m_dialect;
};

} // namespace vrd::statistic
