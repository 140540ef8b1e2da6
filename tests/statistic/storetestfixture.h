#pragma once

// What the store's tests share: rows to store, reading them back, statements
// run beside the store, and the fixture that runs a case on either engine.

#include "statistic/core/exchangefile.h"
#include "statistic/core/oledate.h"
#include "statistic/core/pglocation.h"
#include "statistic/core/storefactory.h"
#include "statistic/core/teststore.h"
#include "tests/support/pgtestserver.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace storetest {

using vrd::statistic::TestRow;
using vrd::statistic::TestStore;
using vrd::statistic::ToOleDate;
using vrd::statistic::ViewFilter;

inline TestRow Row(const QString &device, qint64 serial, double dateTime, const QString &event = QStringLiteral("Включение."),
            int code = 0)
{
    TestRow row;
    row.DeviceID = device;
    row.SerialNo = serial;
    row.DateTime = dateTime;
    row.Event = event;
    row.EventCode = code;
    return row;
}

inline TestRow Result(const QString &device, qint64 serial, double dateTime, double value, bool above)
{
    TestRow row = Row(device, serial, dateTime,
                      above ? QStringLiteral("Результат выше порога.") : QStringLiteral("Результат ниже порога."),
                      above ? 5 : 4);
    row.Info = QStringLiteral("карта 123456");
    row.Result = value;
    return row;
}

inline std::vector<TestRow> AllRows(TestStore &store, const ViewFilter &filter = {})
{
    std::vector<TestRow> rows;
    QString error;
    EXPECT_TRUE(store.ForEachRow(filter, [&rows](const TestRow &row) { rows.push_back(row); return true; }, &error))
        << error.toStdString();
    return rows;
}

// Runs a statement on a separate connection, as another program would.
inline void ExecOn(const QString &path, const QString &sql)
{
    const QString name = QStringLiteral("test-side");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        QSqlQuery query(db);
        ASSERT_TRUE(query.exec(sql)) << query.lastError().text().toStdString();
    }
    QSqlDatabase::removeDatabase(name);
}

// ---- the store on either engine ----------------------------------------------
//
// The contract tests run once on an SQLite file and once on the throw-away
// PostgreSQL server CTest starts for them (scripts/pgtest.sh, its URI in
// build/pgtest/uri, or VRD_TEST_PG). Without a server the PostgreSQL cases
// are skipped with the reason.

enum class Engine { Sqlite, Postgres };

inline std::string EngineName(const ::testing::TestParamInfo<Engine> &info)
{
    return info.param == Engine::Sqlite ? "Sqlite" : "Postgres";
}

inline void PrintTo(Engine engine, std::ostream *out)
{
    *out << (engine == Engine::Sqlite ? "SQLite" : "PostgreSQL");
}

using PgServer = vrd::testing::PgTestServer;

inline PgServer Server()
{
    return vrd::testing::TestServer();
}

// A connection of the test's own to the URI's database, as another program
// (another PC) would have.
inline QSqlDatabase SideConnection(const QString &uri, const QString &name)
{
    vrd::statistic::PgLocation location;
    QString error;
    EXPECT_TRUE(vrd::statistic::PgLocation::Parse(uri, &location, &error)) << error.toStdString();
    QSqlDatabase db = location.AddConnection(name);
    EXPECT_TRUE(db.open()) << db.lastError().text().toStdString();
    return db;
}

// Runs a statement on a separate connection to a file or a server database.
inline void Exec(const QString &location, const QString &sql)
{
    if (!vrd::statistic::IsServerLocation(location)) {
        ExecOn(location, sql);
        return;
    }
    const QString name = QStringLiteral("test-side-pg");
    {
        QSqlDatabase db = SideConnection(location, name);
        QSqlQuery query(db);
        EXPECT_TRUE(query.exec(sql)) << sql.toStdString() << ": " << query.lastError().text().toStdString();
    }
    QSqlDatabase::removeDatabase(name);
}

class StoreContract : public ::testing::TestWithParam<Engine>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        if (Pg()) {
            m_server = Server();
            if (m_server.uri.isEmpty() || m_server.other.isEmpty())
                GTEST_SKIP() << "PostgreSQL cases skipped: " << m_server.skipped.toStdString();
        }
        m_location = NewDatabaseCreated(0);
        QString error;
        m_store = vrd::statistic::OpenTestStore(m_location, &error);
        ASSERT_TRUE(m_store) << error.toStdString();
    }

    bool Pg() const { return GetParam() == Engine::Postgres; }

    // An empty test database: a new file, or one of the server's two
    // databases with its Tests made anew.
    QString NewDatabase(int which)
    {
        if (!Pg())
            return m_dir.filePath(QStringLiteral("stat%1.mdb").arg(m_files++));
        const QString uri = which == 0 ? m_server.uri : m_server.other;
        Exec(uri, QStringLiteral("DROP TABLE IF EXISTS Tests CASCADE"));
        return uri;
    }

    QString NewDatabaseCreated(int which)
    {
        const QString location = NewDatabase(which);
        QString error;
        EXPECT_TRUE(vrd::statistic::CreateTestDatabase(location, &error)) << error.toStdString();
        return location;
    }

    int Store(const QList<TestRow> &rows)
    {
        int stored = -1;
        QString error;
        EXPECT_TRUE(m_store->StoreBlock(rows, &stored, &error)) << error.toStdString();
        return stored;
    }

    QTemporaryDir m_dir;
    PgServer m_server;
    int m_files = 0;
    QString m_location;
    std::unique_ptr<TestStore> m_store;
};

// Writes an exchange file holding `rows`, every value bound as it is.
inline void WriteExchangeFile(const QString &path, const std::vector<TestRow> &rows)
{
    const QString name = QStringLiteral("test-exchange-writer");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        QSqlQuery query(db);
        ASSERT_TRUE(query.exec(vrd::statistic::ExchangeFile::TableStatement(QStringLiteral("TestsExport"))));
        ASSERT_TRUE(db.transaction());
        ASSERT_TRUE(query.prepare(QStringLiteral("INSERT INTO TestsExport (DeviceID, SerialNo, DateTime, Event,"
                                                 " EventCode, Info, Result, Counter) VALUES (?, ?, ?, ?, ?, ?, ?, ?)")));
        for (const TestRow &row : rows) {
            query.bindValue(0, row.DeviceID);
            query.bindValue(1, row.SerialNo);
            query.bindValue(2, row.DateTime);
            query.bindValue(3, row.Event);
            query.bindValue(4, row.EventCode);
            query.bindValue(5, row.Info ? QVariant(*row.Info) : QVariant());
            query.bindValue(6, row.Result ? QVariant(*row.Result) : QVariant());
            query.bindValue(7, row.Counter);
            ASSERT_TRUE(query.exec()) << query.lastError().text().toStdString();
        }
        ASSERT_TRUE(db.commit());
    }
    QSqlDatabase::removeDatabase(name);
}

// A file of rows 0..count-1 of three terminals, counters 1..count.
inline std::vector<TestRow> ManyRows(int count)
{
    std::vector<TestRow> rows;
    rows.reserve(count);
    for (int i = 0; i < count; ++i) {
        TestRow row = Row(QString::number(100000 + i % 3), i, 45000 + i / 1440.0);
        row.Counter = i + 1;
        rows.push_back(row);
    }
    return rows;
}

} // namespace storetest
