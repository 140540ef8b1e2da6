#pragma once

#include <QString>

class QSqlQuery;

namespace vrd::statistic {

// The check an exchange file's rows pass before any of them is imported,
// whatever store takes them: the first row whose SerialNo is no whole number,
// whose DateTime is no date the program can show, or whose Counter is missing.
// `table` is the file's table as the query names it (qualified or not); the
// query binds the lowest date and the end of the dates, in that order.
QString ExchangeRowCheckSql(const QString &table);

// The message naming the row the check found (`query` stands on it); `table`
// is the table's name as the user knows it.
QString ExchangeRowFault(const QSqlQuery &query, const QString &table);

} // namespace vrd::statistic
