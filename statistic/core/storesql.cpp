/*
 * Helpers that the SQL stores share. They list the identity columns, turn a TestRow into
 * per-column values for binding, read a row back from a query and map column types to SQLite
 * types. StoredValue and ReadTestRow are two halves of one round trip, and both rely on IndexOf
 * matching the field order of kTestColumns. DropConnection removes a named Qt connection.
 */
#include "storesql.h"

#include <QSqlDatabase>

namespace vrd::statistic {

QStringList IdentityColumns(const QString &format)
{
    QStringList columns;
    for (const TestColumnInfo &column : kTestColumns)
        if (column.identity)
            columns << format.arg(QLatin1String(column.name));
    return columns;
}

QVariant StoredValue(const TestRow &row, TestColumn column, qint64 counter)
{
    switch (column) {
    case TestColumn::DeviceID:
        return row.DeviceID.isNull() ? QVariant() : QVariant(row.DeviceID);
    case TestColumn::SerialNo:
        return row.SerialNo;
    case TestColumn::DateTime:
        return row.DateTime;
    case TestColumn::Event:
        return row.Event.isNull() ? QVariant() : QVariant(row.Event);
    case TestColumn::EventCode:
        return qint64(row.EventCode);
    case TestColumn::Info:
        return row.Info && !row.Info->isEmpty() ? QVariant(*row.Info) : QVariant();
    case TestColumn::Result:
        return row.Result ? QVariant(*row.Result) : QVariant();
    case TestColumn::Counter:
        // The store's own counter is used, not row.Counter, because the store assigns Counter when
        // the row is stored.
        return counter;
    }
    return {};
}

TestRow ReadTestRow(const QSqlQuery &query)
{
    static_assert(kTestColumns.size() == 8, "a new column is read here too");
    // The field index is the enum's position, so the query must select the columns in table order
    // starting at field 0.
    const auto value = [&query](TestColumn column) { return query.value(static_cast<int>(IndexOf(column))); };
    TestRow row;
    row.DeviceID = value(TestColumn::DeviceID).toString();
    row.SerialNo = value(TestColumn::SerialNo).toLongLong();
    row.DateTime = value(TestColumn::DateTime).toDouble();
    row.Event = value(TestColumn::Event).toString();
    row.EventCode = value(TestColumn::EventCode).toInt();
    if (const QVariant info = value(TestColumn::Info); !info.isNull())
        row.Info = info.toString();
    if (const QVariant result = value(TestColumn::Result); !result.isNull())
        row.Result = result.toDouble();
    row.Counter = value(TestColumn::Counter).toLongLong();
    return row;
}

QString SqliteType(TestColumnInfo::Type type)
{
    switch (type) {
    case TestColumnInfo::Type::Text:
        return QStringLiteral("TEXT");
    case TestColumnInfo::Type::Integer:
        return QStringLiteral("INTEGER");
    case TestColumnInfo::Type::Real:
    // A DateTime is kept as a REAL day count, the same double that TestRow.DateTime holds.
    case TestColumnInfo::Type::DateTime:
        return QStringLiteral("REAL");
    }
    return {};
}

void DropConnection(const QString &name)
{
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

} // namespace vrd::statistic
