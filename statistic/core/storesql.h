#pragma once

#include "testcolumns.h"
#include "teststore.h"

#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

namespace vrd::statistic {

// What the SQLite and the PostgreSQL store write alike: the view's
// conditions and order, a row's stored values and reading a row back.

// The filtered view as SQL: its WHERE clause and the values bound to it, and
// its order as column terms.
struct ViewSql {
    QString where;        // " WHERE ..." (with its leading blank), or empty
    QVariantList values;  // bound to `where`, in order
    QStringList order;    // "Column" or "Column DESC", never empty
};

// `orderBy` as TestStore::ForEachRow takes it; anything but a list of
// `Tests` columns falls back to the view's own order. `eventCode` is how the
// results-only condition names its column (an engine may want a planner
// hint there).
ViewSql ViewSqlOf(const ViewFilter &filter, const QString &orderBy = {},
                  const QString &eventCode = QStringLiteral("EventCode"));

// The identity columns, each as `format` makes it ("%1" is the name).
QStringList IdentityColumns(const QString &format = QStringLiteral("%1"));

// What a column stores. A null text is NULL for the engine: such a row is
// refused by the NOT NULL columns instead of being stored without an
// identity. An empty Info is no information.
QVariant StoredValue(const TestRow &row, TestColumn column, qint64 counter);

// A row selected with the columns of `Tests` in their order from field 0.
TestRow ReadTestRow(const QSqlQuery &query);

// Runs `sql`, prepared with `values` bound when there are any.
bool ExecBound(QSqlQuery &query, const QString &sql, const QVariantList &values);

// Closes and forgets a named connection.
void DropConnection(const QString &name);

} // namespace vrd::statistic
