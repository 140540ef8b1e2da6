#include "sqlteststore.h"

#include "messages.h"
#include "oledate.h"
#include "storesql.h"
#include "testcolumns.h"

#include <QSqlError>
#include <QSqlQuery>

namespace vrd::statistic {

namespace {

// A row id selected with the columns follows them.
constexpr int kRowIdField = static_cast<int>(kTestColumns.size());

} // namespace

SqlTestStore::SqlTestStore(const QString &connectionName, const SqlDialect &dialect)
    : m_connectionName(connectionName), m_dialect(dialect)
{
}

QSqlDatabase SqlTestStore::Database() const
{
    return QSqlDatabase::database(m_connectionName, false);
}

bool SqlTestStore::Fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

bool SqlTestStore::Recovering(QString *, const std::function<bool()> &call)
{
    return call();
}

void SqlTestStore::ForgetStatements()
{
    m_kept.clear();
}

bool SqlTestStore::PrepareKept(QString *engineText)
{
    return Kept(m_dialect.LastRowSql(), engineText) && Kept(SqlDialect::DeviceIdsSql(), engineText);
}

QSqlQuery *SqlTestStore::Kept(const QString &sql, QString *engineText)
{
    std::unique_ptr<QSqlQuery> &kept = m_kept[sql];
    if (!kept) {
        auto prepared = std::make_unique<QSqlQuery>(Database());
        if (!prepared->prepare(sql)) {
            *engineText = m_dialect.engineText(prepared->lastError());
            m_kept.erase(sql);
            return nullptr;
        }
        kept = std::move(prepared);
    }
    return kept.get();
}

bool SqlTestStore::ExecKept(const QString &sql, const QVariantList &values, QSqlQuery *&query, QString *engineText)
{
    if (!m_dialect.keepsStatements)
        return m_dialect.Exec(*query, sql, engineText, values);
    query = Kept(sql, engineText);
    if (!query)
        return false;
    for (int i = 0; i < values.size(); ++i)
        query->bindValue(i, values.at(i));
    if (query->exec())
        return true;
    *engineText = m_dialect.engineText(query->lastError());
    return false;
}

bool SqlTestStore::ReadValue(const QString &sql, const QVariantList &values, QVariant *value, QString *error)
{
    QSqlQuery query(Database());
    QString engineText;
    if (!m_dialect.Exec(query, sql, &engineText, values) || !query.next())
        return Fail(error, DatabaseReadErrorText(engineText.isEmpty() ? m_dialect.engineText(query.lastError())
                                                                      : engineText));
    *value = query.value(0);
    return true;
}

bool SqlTestStore::LastRow(const QString &deviceId, qint64 *serialNo, double *dateTime, bool *found, QString *error)
{
    return Recovering(error, [&] {
        if (found)
            *found = false;
        if (serialNo)
            *serialNo = 0;
        if (dateTime)
            *dateTime = 0;
        if (!IsOpen())
            return Fail(error, DatabaseNotOpenText());
        QSqlQuery own(Database());
        QSqlQuery *query = &own;
        QString engineText;
        if (!ExecKept(m_dialect.LastRowSql(), {deviceId, kOleDateMin, kOleDateEnd}, query, &engineText))
            return Fail(error, QStringLiteral("Ошибка чтения последней записи прибора %1: %2").arg(deviceId, engineText));
        if (query->next()) {
            if (found)
                *found = true;
            if (serialNo)
                *serialNo = query->value(0).toLongLong();
            if (dateTime)
                *dateTime = query->value(1).toDouble();
        }
        query->finish();   // no read lock left behind
        return true;
    });
}

bool SqlTestStore::DeviceIds(QStringList *ids, QString *error)
{
    return Recovering(error, [&] {
        if (ids)
            ids->clear();
        if (!IsOpen())
            return Fail(error, DatabaseNotOpenText());
        QSqlQuery own(Database());
        QSqlQuery *query = &own;
        QString engineText;
        if (!ExecKept(SqlDialect::DeviceIdsSql(), {}, query, &engineText))
            return Fail(error, QStringLiteral("Ошибка чтения списка приборов: %1").arg(engineText));
        while (query->next())
            if (ids)
                ids->append(query->value(0).toString());
        query->finish();
        return true;
    });
}

bool SqlTestStore::ForEachRow(const ViewFilter &filter, const QString &orderBy,
                              const std::function<bool(const TestRow &)> &each, QString *error)
{
    // Rows handed over are not handed over again: the first failure stands.
    bool delivered = false;
    return Recovering(error, [&] {
        if (delivered)
            return false;
        if (!IsOpen())
            return Fail(error, DatabaseNotOpenText());
        const SqlDialect::View view = m_dialect.ViewOf(filter, orderBy);
        QSqlQuery query(Database());
        query.setForwardOnly(true);   // rows are stepped from the engine, never all held here
        QString engineText;
        if (!m_dialect.Exec(query, m_dialect.ViewSql(view), &engineText, view.values))
            return Fail(error, DatabaseReadErrorText(engineText));
        while (query.next()) {
            delivered = true;
            if (!each(ReadTestRow(query)))
                break;
        }
        const QSqlError last = query.lastError();
        query.finish();
        if (last.isValid())
            return Fail(error, DatabaseReadErrorText(m_dialect.engineText(last)));
        return true;
    });
}

bool SqlTestStore::HasRows(const ViewFilter &filter, bool *hasRows, QString *error)
{
    return Recovering(error, [&] {
        *hasRows = false;
        if (!IsOpen())
            return Fail(error, DatabaseNotOpenText());
        const SqlDialect::View view = m_dialect.ViewOf(filter);
        QVariant value;
        if (!ReadValue(QStringLiteral("SELECT EXISTS (SELECT 1 FROM Tests") + view.where + QLatin1Char(')'), view.values,
                       &value, error))
            return false;
        *hasRows = value.toBool();
        return true;
    });
}

bool SqlTestStore::CountRows(const ViewFilter &filter, qint64 *count, QString *error)
{
    return Recovering(error, [&] {
        *count = 0;
        if (!IsOpen())
            return Fail(error, DatabaseNotOpenText());
        const SqlDialect::View view = m_dialect.CountedView(filter);
        const QString sql = view.where.isEmpty() && !m_dialect.keptRowCount.isEmpty()
                                ? m_dialect.keptRowCount
                                : QStringLiteral("SELECT COUNT(*) FROM Tests") + view.where;
        QVariant value;
        if (!ReadValue(sql, view.values, &value, error))
            return false;
        *count = value.toLongLong();
        return true;
    });
}

bool SqlTestStore::ViewKeys(const ViewFilter &filter, const QString &orderBy, qint64 offset, int limit,
                            QList<qint64> *keys, QString *error)
{
    return Recovering(error, [&] {
        if (keys)
            keys->clear();
        if (!IsOpen())
            return Fail(error, DatabaseNotOpenText());
        // Same conditions and order as the view, ids only: answered from the
        // index for the view's own order, without touching the rows.
        SqlDialect::View view = m_dialect.ViewOf(filter, orderBy);
        view.values << qint64(qMax(0, limit)) << qMax<qint64>(0, offset);
        QSqlQuery query(Database());
        query.setForwardOnly(true);
        QString engineText;
        const QString sql = QStringLiteral("SELECT %1 FROM Tests%2 ORDER BY %3, %1 LIMIT ? OFFSET ?")
                                .arg(m_dialect.rowId, view.where, view.order);
        if (!m_dialect.Exec(query, sql, &engineText, view.values))
            return Fail(error, DatabaseReadErrorText(engineText));
        while (query.next())
            if (keys)
                keys->append(query.value(0).toLongLong());
        const QSqlError last = query.lastError();
        query.finish();   // no statement left running between two pages
        if (last.isValid())
            return Fail(error, DatabaseReadErrorText(m_dialect.engineText(last)));
        return true;
    });
}

bool SqlTestStore::RowsByKey(const QList<qint64> &keys, QHash<qint64, TestRow> *rows, QString *error)
{
    return Recovering(error, [&] {
        if (rows)
            rows->clear();
        if (!IsOpen())
            return Fail(error, DatabaseNotOpenText());
        constexpr qsizetype kChunk = 500;   // well below the engines' limits of bound values
        for (qsizetype first = 0; first < keys.size(); first += kChunk) {
            const qsizetype count = qMin(kChunk, keys.size() - first);
            QVariantList values;
            values.reserve(count);
            for (qsizetype i = 0; i < count; ++i)
                values << keys.at(first + i);
            QSqlQuery query(Database());
            query.setForwardOnly(true);
            QString engineText;
            const QString sql = QStringLiteral("SELECT %1, %2 FROM Tests WHERE %2 IN (%3)")
                                    .arg(ColumnList(), m_dialect.rowId,
                                         QStringList(count, m_dialect.keyMark).join(QLatin1Char(',')));
            if (!m_dialect.Exec(query, sql, &engineText, values))
                return Fail(error, DatabaseReadErrorText(engineText));
            while (query.next())
                if (rows)
                    rows->insert(query.value(kRowIdField).toLongLong(), ReadTestRow(query));
            query.finish();
        }
        return true;
    });
}

bool SqlTestStore::DeleteRow(qint64 key, bool *deleted, QString *error)
{
    return Recovering(error, [&] {
        if (deleted)
            *deleted = false;
        if (!IsOpen())
            return Fail(error, DatabaseNotOpenText());
        QSqlQuery query(Database());
        QString engineText;
        if (!m_dialect.Exec(query, QStringLiteral("DELETE FROM Tests WHERE %1 = ?").arg(m_dialect.rowId), &engineText,
                            {key}))
            return Fail(error, QStringLiteral("Ошибка удаления записи: %1").arg(engineText));
        if (deleted)
            *deleted = query.numRowsAffected() > 0;
        return true;
    });
}

} // namespace vrd::statistic
