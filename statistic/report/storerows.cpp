#include "storerows.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace vrd::report {

using statistic::TestRow;

StoreRows::StoreRows(statistic::TestStore &store, statistic::ViewFilter filter, QString orderBy)
    : m_store(store)
    , m_filter(std::move(filter))
    , m_orderBy(std::move(orderBy))
{
}

bool StoreRows::ForEach(const std::function<bool(const TestRow &)> &each, QString *error)
{
    if (m_orderBy.trimmed().isEmpty())
        return m_store.ForEachRow(m_filter, each, error);

    // The grid's own sort order: the same statement the grid's model runs.
    const statistic::TestStore::Statement statement = statistic::TestStore::ViewStatement(m_filter, m_orderBy);
    QSqlQuery query(m_store.Database());
    query.setForwardOnly(true);
    auto fail = [&]() {
        if (error)
            *error = QStringLiteral("Ошибка чтения базы данных: %1").arg(query.lastError().text());
        return false;
    };
    if (!query.prepare(statement.sql))
        return fail();
    for (int i = 0; i < statement.values.size(); ++i)
        query.bindValue(i, statement.values.at(i));
    if (!query.exec())
        return fail();
    const QSqlRecord record = query.record();
    const int deviceId = record.indexOf(QStringLiteral("DeviceID"));
    const int serialNo = record.indexOf(QStringLiteral("SerialNo"));
    const int dateTime = record.indexOf(QStringLiteral("DateTime"));
    const int event = record.indexOf(QStringLiteral("Event"));
    const int eventCode = record.indexOf(QStringLiteral("EventCode"));
    const int info = record.indexOf(QStringLiteral("Info"));
    const int result = record.indexOf(QStringLiteral("Result"));
    const int counter = record.indexOf(QStringLiteral("Counter"));
    while (query.next()) {
        TestRow row;
        row.DeviceID = query.value(deviceId).toString();
        row.SerialNo = query.value(serialNo).toLongLong();
        row.DateTime = query.value(dateTime).toDouble();
        row.Event = query.value(event).toString();
        row.EventCode = query.value(eventCode).toInt();
        if (!query.value(info).isNull())
            row.Info = query.value(info).toString();
        if (!query.value(result).isNull())
            row.Result = query.value(result).toDouble();
        row.Counter = query.value(counter).toLongLong();
        if (!each(row))
            break;
    }
    if (query.lastError().isValid())
        return fail();
    return true;
}

} // namespace vrd::report
