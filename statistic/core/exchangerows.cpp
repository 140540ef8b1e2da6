/*
 * Builds the SQL that finds the first bad row of an exchange table, and turns the row it returns
 * into a message. The inner SELECT gives each row a fault code from 1 to 4, tested in order, so a
 * row gets the first code that applies; the outer one keeps the lowest rowid with a code.
 * ExchangeRowFault reads column 5 for the code and columns 0 to 4 for the row's values, so both
 * functions depend on the same column order.
 */
#include "exchangerows.h"

#include <QSqlQuery>
#include <QVariant>

namespace vrd::statistic {

QString ExchangeRowCheckSql(const QString &table)
{
    return QStringLiteral("SELECT r, DeviceID, SerialNo, DateTime, Counter, fault FROM ("
                          " SELECT rowid AS r, DeviceID, SerialNo, DateTime, Counter, CASE"
                          "  WHEN typeof(SerialNo) <> 'integer' THEN 1"
                          "  WHEN typeof(DateTime) NOT IN ('integer', 'real') OR DateTime < ? OR DateTime >= ? THEN 2"
                          "  WHEN Counter IS NULL THEN 3"
                          "  WHEN typeof(Counter) <> 'integer' THEN 4 END AS fault"
                          " FROM %1)"
                          " WHERE fault IS NOT NULL ORDER BY r LIMIT 1")
        .arg(table);
}

QString ExchangeRowFault(const QSqlQuery &query, const QString &table)
{
    const auto shown = [&query](int field) {
        return query.isNull(field) ? QStringLiteral("NULL") : query.value(field).toString();
    };
    QString fault;
    switch (query.value(5).toInt()) {
    case 1:
        fault = QStringLiteral("SerialNo не число: %1").arg(shown(2));
        break;
    case 2:
        fault = QStringLiteral("DateTime не дата: %1").arg(shown(3));
        break;
    case 3:
        fault = QStringLiteral("Counter не задан");
        break;
    default:
        fault = QStringLiteral("Counter не число: %1").arg(shown(4));
        break;
    }
    return QStringLiteral("Запись %1 таблицы %2 (DeviceID %3, SerialNo %4): %5.")
        .arg(query.value(0).toString(), table, shown(1), shown(2), fault);
}

} // namespace vrd::statistic
