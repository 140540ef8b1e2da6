#include "storesql.h"

#include "oledate.h"

#include <QRegularExpression>
#include <QSqlDatabase>

namespace vrd::statistic {

namespace {

const QStringList kViewOrder = {QStringLiteral("DeviceID"), QStringLiteral("Counter"), QStringLiteral("DateTime"),
                                QStringLiteral("SerialNo")};

QStringList OrderTerms(const QString &orderBy)
{
    static const QRegularExpression term(QStringLiteral("^(\\w+)(?:\\s+(ASC|DESC))?$"),
                                         QRegularExpression::CaseInsensitiveOption);
    if (orderBy.trimmed().isEmpty())
        return kViewOrder;
    QStringList terms;
    for (const QString &piece : orderBy.split(QLatin1Char(','))) {
        const QRegularExpressionMatch match = term.match(piece.trimmed());
        const std::optional<TestColumn> column = match.hasMatch() ? FindColumn(match.captured(1)) : std::nullopt;
        if (!column)
            return kViewOrder;
        QString part = NameOf(*column);
        if (!match.captured(2).isEmpty())
            part += QLatin1Char(' ') + match.captured(2).toUpper();
        terms << part;
    }
    return terms;
}

} // namespace

ViewSql ViewSqlOf(const ViewFilter &filter, const QString &orderBy, const QString &eventCode)
{
    ViewSql view;
    QStringList conditions;
    if (filter.UseDates) {
        // From midnight of the first day up to and including midnight after the last.
        if (filter.From.isValid()) {
            conditions << QStringLiteral("DateTime >= ?");
            view.values << ToOleDate(filter.From);
        }
        if (filter.To.isValid()) {
            conditions << QStringLiteral("DateTime <= ?");
            view.values << ToOleDate(filter.To.addDays(1));
        }
    }
    if (!filter.DeviceID.isEmpty()) {
        conditions << QStringLiteral("DeviceID = ?");
        view.values << filter.DeviceID;
    }
    if (filter.ResultsOnly)
        conditions << eventCode + QStringLiteral(" IN (4, 5)");   // below and above the threshold
    if (!conditions.isEmpty())
        view.where = QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    view.order = OrderTerms(orderBy);
    return view;
}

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
        return counter;
    }
    return {};
}

TestRow ReadTestRow(const QSqlQuery &query)
{
    static_assert(kTestColumns.size() == 8, "a new column is read here too");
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

bool ExecBound(QSqlQuery &query, const QString &sql, const QVariantList &values)
{
    if (values.isEmpty())
        return query.exec(sql);
    if (!query.prepare(sql))
        return false;
    for (int i = 0; i < values.size(); ++i)
        query.bindValue(i, values.at(i));
    return query.exec();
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
