#pragma once

#include "testcolumns.h"
#include "teststore.h"

#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace vrd::statistic {

// What every store's SQL writes alike, whatever the engine and whatever
// the table: the identity, a row's stored values and reading a row back.
// The statements themselves are SqlTestStore's and the engines'.

// The identity columns, each as `format` makes it ("%1" is the name).
QStringList IdentityColumns(const QString &format = QStringLiteral("%1"));

// What a column stores. A null text is NULL for the engine: such a row is
// refused by the NOT NULL columns instead of being stored without an
// identity. An empty Info is no information.
QVariant StoredValue(const TestRow &row, TestColumn column, qint64 counter);

// A row selected with the columns of `Tests` in their order from field 0.
TestRow ReadTestRow(const QSqlQuery &query);

// A column's type in an SQLite table (`Tests` in stat.mdb, an exchange file's).
QString SqliteType(TestColumnInfo::Type type);

// Closes and forgets a named connection.
void DropConnection(const QString &name);

} // namespace vrd::statistic
