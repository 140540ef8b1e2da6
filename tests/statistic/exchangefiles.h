#pragma once

// Exchange files the tests build statement by statement, as someone else's
// program would have written them.

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QUuid>

#include <gtest/gtest.h>

namespace exchangetest {

// Builds `path` from `statements` on one connection of its own. With
// `walCopy`, the file is in write-ahead mode and keeps its rows in its log:
// the file and its log are copied there as they are before the writer closes.
inline void BuildFile(const QString &path, const QStringList &statements, const QString &walCopy = {})
{
    const QString name = QUuid::createUuid().toString();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        QSqlQuery query(db);
        for (const QString &sql : statements)
            ASSERT_TRUE(query.exec(sql)) << sql.toStdString() << ": " << query.lastError().text().toStdString();
        query.finish();
        if (!walCopy.isEmpty()) {
            ASSERT_TRUE(QFile::copy(path, walCopy));
            ASSERT_TRUE(QFile::copy(path + QStringLiteral("-wal"), walCopy + QStringLiteral("-wal")));
        }
    }
    QSqlDatabase::removeDatabase(name);
}

} // namespace exchangetest
