// vrd-stat against vrd-sim with the test database on a PostgreSQL server:
// several downloads at once, a connection the server ends mid-download, and
// the exchange file between the server and an SQLite file. CTest starts a
// throw-away server for these (scripts/pgtest.sh); without one they are
// skipped and say why.

#include "tests/support/pgtestserver.h"
#include "tests/support/processes.h"

#include "statistic/core/pglocation.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Opens a connection of the test's own to a server database or an SQLite file.
QSqlDatabase Connection(const QString &location, const QString &name)
{
    if (!vrd::statistic::PgLocation::IsUri(location)) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(location);
        EXPECT_TRUE(db.open()) << db.lastError().text().toStdString();
        return db;
    }
    vrd::statistic::PgLocation server;
    QString error;
    EXPECT_TRUE(vrd::statistic::PgLocation::Parse(location, &server, &error)) << error.toStdString();
    QSqlDatabase db = server.AddConnection(name);
    EXPECT_TRUE(db.open()) << db.lastError().text().toStdString();
    return db;
}

// Runs one statement on a connection of its own; the rows it returned.
std::vector<QVariantList> Query(const QString &location, const QString &sql, const QVariantList &values = {})
{
    std::vector<QVariantList> rows;
    const QString name = QStringLiteral("test-e2e-side");
    {
        QSqlDatabase db = Connection(location, name);
        QSqlQuery query(db);
        bool ok = false;
        if (values.isEmpty()) {
            ok = query.exec(sql);
        } else if (query.prepare(sql)) {
            for (int i = 0; i < values.size(); ++i)
                query.bindValue(i, values.at(i));
            ok = query.exec();
        }
        EXPECT_TRUE(ok) << sql.toStdString() << ": " << query.lastError().text().toStdString();
        while (ok && query.next()) {
            QVariantList row;
            for (int i = 0; i < query.record().count(); ++i)
                row << query.value(i);
            rows.push_back(row);
        }
    }
    QSqlDatabase::removeDatabase(name);
    return rows;
}

const QString kColumns = QStringLiteral("DeviceID, SerialNo, DateTime, Event, EventCode, Info, Result, Counter");

struct PgDownloadE2E : ::testing::Test {
    QTemporaryDir dir;
    QString uri;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        const vrd::testing::PgTestServer server = vrd::testing::TestServer();
        uri = server.uri;
        if (uri.isEmpty())
            GTEST_SKIP() << "skipped: " << server.skipped.toStdString();
        Query(uri, QStringLiteral("DROP TABLE IF EXISTS Tests CASCADE"));
        Query(uri, QStringLiteral("DROP TABLE IF EXISTS Downloads"));
        const ProgramRun init = VrdStat({QStringLiteral("init-db"), uri});
        ASSERT_EQ(init.exitCode, 0) << init.err.toStdString();
    }

    QString Port(const QString &name) const { return dir.filePath(name); }

    // A download started now, left running.
    std::unique_ptr<QProcess> StartDownload(const QString &port) const
    {
        auto process = std::make_unique<QProcess>();
        process->start(VrdStatPath(), {QStringLiteral("download"), QStringLiteral("--port"), port,
                                       QStringLiteral("--db"), uri});
        EXPECT_TRUE(process->waitForStarted(10000));
        return process;
    }

    // A terminal's rows: every record number from `start` on exactly once,
    // none missing, and counters that grow in the order the rows were stored.
    void ExpectEveryRowOnce(const QString &device, int start, int count) const
    {
        SCOPED_TRACE(device.toStdString());
        const std::vector<QVariantList> rows =
            Query(uri, QStringLiteral("SELECT SerialNo, Counter FROM Tests WHERE DeviceID = ? ORDER BY SerialNo"),
                  {device});
        ASSERT_EQ(rows.size(), std::size_t(count));
        for (int i = 0; i < count; ++i)
            ASSERT_EQ(rows[i][0].toLongLong(), start + i) << "row " << i;
        const std::vector<QVariantList> order =
            Query(uri, QStringLiteral("SELECT Counter FROM Tests ORDER BY RowId"));
        for (std::size_t i = 1; i < order.size(); ++i)
            ASSERT_LT(order[i - 1][0].toLongLong(), order[i][0].toLongLong()) << "row " << i;
    }
};

} // namespace

// Two PCs download at the same moment into one database, from the same
// terminal (two simulators playing it, one per PC) or from two terminals.
TEST_F(PgDownloadE2E, SimultaneousDownloadsStoreEveryRowOnce)
{
    struct Case {
        const char *name;
        QString firstSerial, secondSerial;
    };
    const std::vector<Case> cases = {
        {"the same terminal", QStringLiteral("000501"), QStringLiteral("000501")},
        {"two terminals", QStringLiteral("000601"), QStringLiteral("000602")},
    };
    const int start = 2000;
    const int count = 600;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SimProcess first(Port(QStringLiteral("ttyA")), Scenario(c.firstSerial, start, count, 5, QStringLiteral("4,5,1")),
                         {QStringLiteral("--baud"), QStringLiteral("38400")});
        SimProcess second(Port(QStringLiteral("ttyB")), Scenario(c.secondSerial, start, count, 5, QStringLiteral("4,5,1")),
                          {QStringLiteral("--baud"), QStringLiteral("38400")});
        ASSERT_TRUE(first.Ready() && second.Ready());
        const auto a = StartDownload(first.Port());
        const auto b = StartDownload(second.Port());
        const ProgramRun runA = FinishProgram(*a);
        const ProgramRun runB = FinishProgram(*b);
        EXPECT_EQ(runA.exitCode, 0) << runA.err.toStdString();
        EXPECT_EQ(runB.exitCode, 0) << runB.err.toStdString();
        ExpectEveryRowOnce(c.firstSerial, start, count);
        if (c.secondSerial != c.firstSerial)
            ExpectEveryRowOnce(c.secondSerial, start, count);
    }
    const std::vector<QVariantList> total = Query(uri, QStringLiteral("SELECT COUNT(*) FROM Tests"));
    ASSERT_EQ(total.size(), 1u);
    EXPECT_EQ(total[0][0].toInt(), 3 * count);
}

// The server ends the download's connection half-way: whatever that download
// says, the next one leaves every row stored once, none missing.
TEST_F(PgDownloadE2E, ADownloadWhoseConnectionIsEndedLeavesNoGapOrDuplicate)
{
    const QString device = QStringLiteral("000901");
    const int start = 500;
    const int count = 1500;
    SimProcess sim(Port(QStringLiteral("ttyVRD")), Scenario(device, start, count, 7, QStringLiteral("4,5,1")),
                   {QStringLiteral("--baud"), QStringLiteral("38400")});
    ASSERT_TRUE(sim.Ready());
    const auto download = StartDownload(sim.Port());

    // Once some blocks are stored, its backend is ended.
    const QDeadlineTimer deadline(60000);
    int stored = 0;
    while (!deadline.hasExpired() && download->state() == QProcess::Running && stored == 0) {
        QThread::msleep(100);
        const std::vector<QVariantList> rows = Query(uri, QStringLiteral("SELECT COUNT(*) FROM Tests"));
        stored = rows.empty() ? 0 : rows[0][0].toInt();
    }
    ASSERT_GT(stored, 0);
    ASSERT_LT(stored, count) << "the download ended before its connection could be ended";
    const std::vector<QVariantList> ended = Query(
        uri, QStringLiteral("SELECT pg_terminate_backend(pid, 10000) FROM pg_stat_activity"
                            " WHERE datname = current_database() AND pid <> pg_backend_pid()"
                            " AND backend_type = 'client backend'"));
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_TRUE(ended[0][0].toBool());

    const ProgramRun first = FinishProgram(*download);
    if (first.exitCode != 0) {
        EXPECT_EQ(first.exitCode, 1) << first.err.toStdString();
        EXPECT_FALSE(first.err.trimmed().isEmpty());
    }
    // Let the simulator finish an answer a failed download left unread.
    QThread::msleep(300);
    const ProgramRun second = VrdStat({QStringLiteral("download"), QStringLiteral("--port"), sim.Port(),
                                       QStringLiteral("--db"), uri});
    EXPECT_EQ(second.exitCode, 0) << second.err.toStdString();
    ExpectEveryRowOnce(device, start, count);
}

// Rows exported from the server and imported into a new SQLite file are the
// same rows, every column (the import keeps the file's counters).
TEST_F(PgDownloadE2E, ExportFromTheServerImportsIntoAnSqliteFileUnchanged)
{
    {
        SimProcess sim(Port(QStringLiteral("ttyVRD")), Scenario(QStringLiteral("000321"), 10, 120, 4, QStringLiteral("4,5,1")));
        ASSERT_TRUE(sim.Ready());
        const ProgramRun download = VrdStat({QStringLiteral("download"), QStringLiteral("--port"), sim.Port(),
                                             QStringLiteral("--db"), uri});
        ASSERT_EQ(download.exitCode, 0) << download.err.toStdString();
    }
    const QString exchange = dir.filePath(QStringLiteral("обмен.mdb"));
    const ProgramRun exported = VrdStat({QStringLiteral("export"), exchange, QStringLiteral("--db"), uri});
    ASSERT_EQ(exported.exitCode, 0) << exported.err.toStdString();
    const QString file = dir.filePath(QStringLiteral("stat.mdb"));
    ASSERT_EQ(VrdStat({QStringLiteral("init-db"), file}).exitCode, 0);
    const ProgramRun imported = VrdStat({QStringLiteral("import"), exchange, QStringLiteral("--db"), file});
    ASSERT_EQ(imported.exitCode, 0) << imported.err.toStdString();

    const QString select = QStringLiteral("SELECT %1 FROM Tests ORDER BY Counter").arg(kColumns);
    const std::vector<QVariantList> server = Query(uri, select);
    const std::vector<QVariantList> local = Query(file, select);
    ASSERT_EQ(server.size(), 120u);
    ASSERT_EQ(local.size(), server.size());
    for (std::size_t i = 0; i < server.size(); ++i) {
        for (int column = 0; column < server[i].size(); ++column) {
            const QVariant a = server[i][column];
            const QVariant b = local[i][column];
            ASSERT_EQ(a.isNull(), b.isNull()) << "row " << i << " column " << column;
            if (!a.isNull()) {
                EXPECT_EQ(a.toString().toStdString(), b.toString().toStdString()) << "row " << i << " column " << column;
            }
        }
    }
}

namespace {

// What the URI says reaches the server's client library: sslmode, and the
// password from PGPASSWORD when the URI has none. The test server speaks no
// TLS, so "require" must fail where "disable" works. No message repeats a
// password.
TEST_F(PgDownloadE2E, TheUrisParametersAndThePasswordReachTheServer)
{
    vrd::statistic::PgLocation server;
    QString error;
    ASSERT_TRUE(vrd::statistic::PgLocation::Parse(uri, &server, &error)) << error.toStdString();
    ASSERT_FALSE(server.password.isEmpty());
    QString withoutPassword = uri;
    withoutPassword.replace(QLatin1Char(':') + server.password + QLatin1Char('@'), QStringLiteral("@"));
    ASSERT_NE(withoutPassword, uri);
    QString wrongPassword = uri;
    wrongPassword.replace(server.password, QStringLiteral("not-the-password"));

    struct Case {
        const char *name;
        QString db;
        QString pgpassword;   // empty: not set
        int exitCode;
        const char *saying;   // in standard error on a failure
    };
    const Case cases[] = {
        {"sslmode=disable", uri + QStringLiteral("?sslmode=disable"), {}, 0, ""},
        {"sslmode=require on a server without TLS", uri + QStringLiteral("?sslmode=require"), {}, 1, "SSL"},
        {"password from PGPASSWORD", withoutPassword, server.password, 0, ""},
        {"no password anywhere", withoutPassword, {}, 1, "password"},
        {"a wrong password", wrongPassword, {}, 1, "password"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramRun list = RunProgram(VrdStatPath(), {QStringLiteral("list"), QStringLiteral("--db"), c.db},
                                           {{QStringLiteral("PGPASSWORD"), c.pgpassword},
                                            {QStringLiteral("PGPASSFILE"), dir.filePath(QStringLiteral("none"))}});
        EXPECT_EQ(list.exitCode, c.exitCode) << list.err.toStdString();
        EXPECT_TRUE(list.err.contains(QLatin1String(c.saying))) << list.err.toStdString();
        EXPECT_FALSE(list.err.contains(server.password)) << list.err.toStdString();
        EXPECT_FALSE(list.err.contains(QStringLiteral("not-the-password"))) << list.err.toStdString();
    }
}

} // namespace

// The journal on the server: a download's line, and the exit status of
// status for a monitoring system, overdue exactly past --max-age.
TEST_F(PgDownloadE2E, StatusExitsOneExactlyWhileATerminalIsOverdue)
{
    SimProcess sim(Port(QStringLiteral("ttyA")), Scenario(QStringLiteral("004711"), 100, 40));
    ASSERT_TRUE(sim.Ready());
    const ProgramRun download = VrdStat({QStringLiteral("download"), QStringLiteral("--port"), Port(QStringLiteral("ttyA")),
                                         QStringLiteral("--db"), uri});
    ASSERT_EQ(download.exitCode, 0) << download.err.toStdString();
    const std::vector<QVariantList> journal =
        Query(uri, QStringLiteral("SELECT DeviceID, StoredRows, FirstNumber, LastNumber, Outcome FROM Downloads"));
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(journal[0], QVariantList({QStringLiteral("004711"), 40, 100, 139, QStringLiteral("stored")}));

    const auto status = [this](const QString &maxAge) {
        const ProgramRun run = VrdStat({QStringLiteral("status"), QStringLiteral("--max-age"), maxAge,
                                        QStringLiteral("--db"), uri});
        return run.exitCode;
    };
    EXPECT_EQ(status(QStringLiteral("7")), 0);
    const QString tenDaysAgo =
        QDateTime::currentDateTimeUtc().addDays(-10).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"));
    Query(uri, QStringLiteral("INSERT INTO Downloads (Started, Finished, DeviceID, StoredRows, Outcome)"
                              " VALUES (?, ?, '000777', 3, 'stored')"),
          {tenDaysAgo, tenDaysAgo});
    EXPECT_EQ(status(QStringLiteral("7")), 1);
    EXPECT_EQ(status(QStringLiteral("11")), 0);
}
