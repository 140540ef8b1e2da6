#include "statistic/core/exchangefile.h"
#include "tests/support/pgtestserver.h"
#include "statistic/core/oledate.h"
#include "statistic/core/pglocation.h"
#include "statistic/core/pgteststore.h"
#include "statistic/core/sqliteteststore.h"
#include "statistic/core/storefactory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <optional>
#include <atomic>
#include <thread>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using vrd::statistic::TestRow;
using vrd::statistic::TestStore;
using vrd::statistic::SqliteTestStore;
using vrd::statistic::ToOleDate;
using vrd::statistic::ViewFilter;

namespace {

TestRow Row(const QString &device, qint64 serial, double dateTime, const QString &event = QStringLiteral("Включение."),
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

TestRow Result(const QString &device, qint64 serial, double dateTime, double value, bool above)
{
    TestRow row = Row(device, serial, dateTime,
                      above ? QStringLiteral("Результат выше порога.") : QStringLiteral("Результат ниже порога."),
                      above ? 5 : 4);
    row.Info = QStringLiteral("карта 123456");
    row.Result = value;
    return row;
}

std::vector<TestRow> AllRows(TestStore &store, const ViewFilter &filter = {})
{
    std::vector<TestRow> rows;
    QString error;
    EXPECT_TRUE(store.ForEachRow(filter, [&rows](const TestRow &row) { rows.push_back(row); return true; }, &error))
        << error.toStdString();
    return rows;
}

// Runs a statement on a separate connection, as another program would.
void ExecOn(const QString &path, const QString &sql)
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

class TestStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_path = m_dir.filePath(QStringLiteral("stat.mdb"));
        QString error;
        ASSERT_TRUE(SqliteTestStore::CreateDatabase(m_path, &error)) << error.toStdString();
        ASSERT_TRUE(m_store.Open(m_path, &error)) << error.toStdString();
    }

    int Store(const QList<TestRow> &rows)
    {
        int stored = -1;
        QString error;
        EXPECT_TRUE(m_store.StoreBlock(rows, &stored, &error)) << error.toStdString();
        return stored;
    }

    QTemporaryDir m_dir;
    QString m_path;
    SqliteTestStore m_store;
};


// ---- the store on either engine ----------------------------------------------
//
// The contract tests run once on an SQLite file and once on the throw-away
// PostgreSQL server CTest starts for them (scripts/pgtest.sh, its URI in
// build/pgtest/uri, or VRD_TEST_PG). Without a server the PostgreSQL cases
// are skipped with the reason.

enum class Engine { Sqlite, Postgres };

std::string EngineName(const ::testing::TestParamInfo<Engine> &info)
{
    return info.param == Engine::Sqlite ? "Sqlite" : "Postgres";
}

void PrintTo(Engine engine, std::ostream *out)
{
    *out << (engine == Engine::Sqlite ? "SQLite" : "PostgreSQL");
}

using PgServer = vrd::testing::PgTestServer;

PgServer Server()
{
    return vrd::testing::TestServer();
}

// A connection of the test's own to the URI's database, as another program
// (another PC) would have.
QSqlDatabase SideConnection(const QString &uri, const QString &name)
{
    vrd::statistic::PgLocation location;
    QString error;
    EXPECT_TRUE(vrd::statistic::PgLocation::Parse(uri, &location, &error)) << error.toStdString();
    QSqlDatabase db = location.AddConnection(name);
    EXPECT_TRUE(db.open()) << db.lastError().text().toStdString();
    return db;
}

// Runs a statement on a separate connection to a file or a server database.
void Exec(const QString &location, const QString &sql)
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

INSTANTIATE_TEST_SUITE_P(Engines, StoreContract, ::testing::Values(Engine::Sqlite, Engine::Postgres), EngineName);

// What only a server has (a password, a connection).
class PgStore : public StoreContract
{
};

INSTANTIATE_TEST_SUITE_P(Server, PgStore, ::testing::Values(Engine::Postgres), EngineName);

// ---- creating and opening ----------------------------------------------------

TEST(TestStoreCreate, CreatesAnOpenableEmptyDatabaseAndNeverOverwrites)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("stat.mdb"));
    QString error;
    ASSERT_TRUE(SqliteTestStore::CreateDatabase(path, &error)) << error.toStdString();

    {
        SqliteTestStore store;
        ASSERT_TRUE(store.Open(path, &error)) << error.toStdString();
        int stored = 0;
        ASSERT_TRUE(store.StoreBlock({Row(QStringLiteral("000001"), 1, 45000)}, &stored, &error));
        EXPECT_EQ(stored, 1);
    }
    const qint64 size = QFileInfo(path).size();

    EXPECT_FALSE(SqliteTestStore::CreateDatabase(path, &error));
    EXPECT_TRUE(error.contains(path)) << error.toStdString();
    EXPECT_EQ(QFileInfo(path).size(), size);
    SqliteTestStore store;
    ASSERT_TRUE(store.Open(path, &error)) << error.toStdString();
    EXPECT_EQ(AllRows(store).size(), 1u);

    EXPECT_FALSE(SqliteTestStore::CreateDatabase(dir.filePath(QStringLiteral("no/such/folder/stat.mdb")), &error));
}

TEST(TestStoreOpen, RefusesWhatIsNoUsableTestDatabase)
{
    QTemporaryDir dir;
    struct Case {
        const char *name;
        std::function<void(const QString &path)> make;
        QString expected;   // part of the error text
    };
    const std::vector<Case> cases = {
        {"missing", [](const QString &) {}, QStringLiteral("не найден")},
        {"text file",
         [](const QString &path) {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write(QByteArray("DeviceID;SerialNo\n012345;1\n").repeated(200));
         },
         QStringLiteral("file is not a database")},
        {"no Tests table", [](const QString &path) { ExecOn(path, QStringLiteral("CREATE TABLE Other (x)")); },
         QStringLiteral("нет таблицы Tests")},
        {"Tests without Counter",
         [](const QString &path) {
             ExecOn(path, QStringLiteral("CREATE TABLE Tests (DeviceID, SerialNo, DateTime, Event, EventCode,"
                                         " Info, Result)"));
         },
         QStringLiteral("no such column: Counter")},
        {"read-only file",
         [](const QString &path) {
             QString error;
             ASSERT_TRUE(SqliteTestStore::CreateDatabase(path, &error));
             ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
         },
         QStringLiteral("только для чтения")},
        {"folder", [](const QString &path) { ASSERT_TRUE(QDir().mkpath(path)); }, QStringLiteral("не файл")},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QStringLiteral("case%1/stat.mdb").arg(n++));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        c.make(path);
        const bool existed = QFileInfo::exists(path);

        SqliteTestStore store;
        QString error;
        EXPECT_FALSE(store.Open(path, &error));
        EXPECT_FALSE(store.IsOpen());
        EXPECT_TRUE(error.contains(c.expected)) << error.toStdString();
        EXPECT_TRUE(error.contains(path)) << error.toStdString();
        EXPECT_EQ(QFileInfo::exists(path), existed) << "opening must never create the file";
    }
}

TEST(TestStoreOpen, AFileMadeElsewhereGetsTheIndexesDeDuplicationNeeds)
{
    QTemporaryDir dir;
    const QString table = QStringLiteral("CREATE TABLE Tests (DeviceID TEXT, SerialNo INTEGER, DateTime REAL,"
                                         " Event TEXT, EventCode INTEGER, Info TEXT, Result REAL, Counter INTEGER)");
    const QString plain = dir.filePath(QStringLiteral("plain.mdb"));
    ExecOn(plain, table);
    QString error;
    {
        SqliteTestStore store;
        ASSERT_TRUE(store.Open(plain, &error)) << error.toStdString();
        int stored = 0;
        const TestRow row = Row(QStringLiteral("000001"), 1, 45000);
        ASSERT_TRUE(store.StoreBlock({row, row}, &stored, &error));
        EXPECT_EQ(stored, 1);
    }

    EXPECT_TRUE(SqliteTestStore().OpenNote().isEmpty());
}

// Rows stored twice already (another program, a hand edit): the file opens
// with every row kept, the user is told once, and neither a download nor an
// import adds a repeat of its own.
TEST(TestStoreOpen, AFileHoldingRepeatedRowsOpensAndGetsNoNewRepeats)
{
    QTemporaryDir dir;
    const QString twice = dir.filePath(QStringLiteral("twice.mdb"));
    ExecOn(twice, QStringLiteral("CREATE TABLE Tests (DeviceID TEXT, SerialNo INTEGER, DateTime REAL,"
                                 " Event TEXT, EventCode INTEGER, Info TEXT, Result REAL, Counter INTEGER)"));
    ExecOn(twice, QStringLiteral("INSERT INTO Tests VALUES ('000001', 1, 45000, 'x', 0, NULL, NULL, 1),"
                                 " ('000001', 1, 45000, 'x', 0, NULL, NULL, 2), ('000001', 2, 45000, 'x', 0, NULL, NULL, 3)"));
    const auto count = [](SqliteTestStore &store) { return AllRows(store).size(); };
    QString error;
    {
        SqliteTestStore store;
        ASSERT_TRUE(store.Open(twice, &error)) << error.toStdString();
        EXPECT_TRUE(store.OpenNote().contains(twice)) << store.OpenNote().toStdString();
        EXPECT_TRUE(store.OpenNote().contains(QStringLiteral("потеряно"))) << store.OpenNote().toStdString();
        EXPECT_EQ(count(store), 3u);

        struct Case {
            const char *name;
            QList<TestRow> block;
            int stored;
        };
        const TestRow old = Row(QStringLiteral("000001"), 1, 45000, QStringLiteral("x"));
        const TestRow fresh = Row(QStringLiteral("000001"), 3, 45000, QStringLiteral("x"));
        const TestRow otherTime = Row(QStringLiteral("000001"), 1, 45001, QStringLiteral("x"));
        const std::vector<Case> cases = {
            {"a row stored twice already", {old}, 0},
            {"a block of known rows", {old, Row(QStringLiteral("000001"), 2, 45000, QStringLiteral("x"))}, 0},
            {"a new row with a known one", {old, fresh}, 1},
            {"a new row twice in one block", {otherTime, otherTime}, 1},
        };
        std::size_t rows = 3;
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            int stored = -1;
            ASSERT_TRUE(store.StoreBlock(c.block, &stored, &error)) << error.toStdString();
            EXPECT_EQ(stored, c.stored);
            rows += static_cast<std::size_t>(c.stored);
            EXPECT_EQ(count(store), rows);
        }
    }
    // Told once: the next open says nothing and still keeps repeats out.
    SqliteTestStore store;
    ASSERT_TRUE(store.Open(twice, &error)) << error.toStdString();
    EXPECT_TRUE(store.OpenNote().isEmpty()) << store.OpenNote().toStdString();
    int stored = -1;
    ASSERT_TRUE(store.StoreBlock({Row(QStringLiteral("000001"), 3, 45000, QStringLiteral("x"))}, &stored, &error));
    EXPECT_EQ(stored, 0);
    EXPECT_EQ(count(store), 5u);
}

TEST(TestStoreOpen, PathWithQuoteBlanksCyrillicAndUriCharactersWorks)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("it's a папка #1 ?x=y 100%"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/база 'данных'.mdb");
    QString error;
    ASSERT_TRUE(SqliteTestStore::CreateDatabase(path, &error)) << error.toStdString();
    {
        SqliteTestStore store;
        ASSERT_TRUE(store.Open(path, &error)) << error.toStdString();
        EXPECT_EQ(store.Path(), path);
        int stored = 0;
        ASSERT_TRUE(store.StoreBlock({Row(QStringLiteral("000042"), 7, 45000)}, &stored, &error));
        EXPECT_EQ(stored, 1);
    }
    // Exactly one file was written, under the real name, nothing beside it.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("база 'данных'.mdb")});
    SqliteTestStore again;
    ASSERT_TRUE(again.Open(path, &error)) << error.toStdString();
    EXPECT_EQ(AllRows(again).size(), 1u);
}

TEST(TestStoreOpen, CloseLeavesOneSelfContainedFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("stat.mdb"));
    QString error;
    ASSERT_TRUE(SqliteTestStore::CreateDatabase(path, &error));
    SqliteTestStore store;
    ASSERT_TRUE(store.Open(path, &error)) << error.toStdString();
    int stored = 0;
    for (int block = 0; block < 20; ++block) {
        QList<TestRow> rows;
        for (int i = 0; i < 15; ++i)
            rows << Row(QStringLiteral("000001"), block * 15 + i, 45000 + block);
        ASSERT_TRUE(store.StoreBlock(rows, &stored, &error));
    }
    store.Close();
    EXPECT_FALSE(store.IsOpen());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("stat.mdb")});

    // Only the main file is copied, as a user would move it; every row is in it.
    const QString copy = dir.filePath(QStringLiteral("copy.mdb"));
    ASSERT_TRUE(QFile::copy(path, copy));
    ASSERT_TRUE(QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    ASSERT_TRUE(store.Open(copy, &error)) << error.toStdString();
    EXPECT_EQ(AllRows(store).size(), 300u);
}

TEST(TestStoreOpen, WaitsForAnotherProgramInsteadOfFailing)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("stat.mdb"));
    QString error;
    ASSERT_TRUE(SqliteTestStore::CreateDatabase(path, &error));
    SqliteTestStore store;
    ASSERT_TRUE(store.Open(path, &error)) << error.toStdString();
    QSqlQuery query(store.Database());
    ASSERT_TRUE(query.exec(QStringLiteral("PRAGMA busy_timeout")) && query.next());
    EXPECT_GE(query.value(0).toInt(), 1000);
}

// ---- search order ------------------------------------------------------------

TEST(TestStoreSearch, ProgramFolderThenUserThenSystem)
{
    QTemporaryDir root;
    const QString program = root.filePath(QStringLiteral("bin"));
    const QString user = root.filePath(QStringLiteral("user-data"));
    const QString system = root.filePath(QStringLiteral("system-data"));
    const QByteArray savedXdg = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", user.toUtf8());

    const QStringList candidates = SqliteTestStore::Candidates(program, system);
    ASSERT_EQ(candidates, (QStringList{program + QStringLiteral("/stat.mdb"),
                                       user + QStringLiteral("/StatisticVRD/stat.mdb"),
                                       system + QStringLiteral("/StatisticVRD/stat.mdb")}));

    struct Case {
        const char *name;
        bool inProgram, inUser, inSystem;
        int expected;   // index into candidates, -1: none opens
    };
    const std::vector<Case> cases = {
        {"all three", true, true, true, 0},
        {"user and system", false, true, true, 1},
        {"system only", false, false, true, 2},
        {"program only", true, false, false, 0},
        {"none", false, false, false, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const bool present[] = {c.inProgram, c.inUser, c.inSystem};
        for (int i = 0; i < 3; ++i) {
            QFile::remove(candidates[i]);
            ASSERT_TRUE(QDir().mkpath(QFileInfo(candidates[i]).path()));
            QString error;
            if (present[i]) {
                ASSERT_TRUE(SqliteTestStore::CreateDatabase(candidates[i], &error)) << error.toStdString();
            }
        }
        SqliteTestStore store;
        QString opened, error;
        EXPECT_EQ(store.OpenFirst(candidates, &opened, &error), c.expected >= 0);
        if (c.expected >= 0) {
            EXPECT_EQ(opened, candidates[c.expected]);
            EXPECT_EQ(store.Path(), candidates[c.expected]);
        } else {
            for (const QString &candidate : candidates)
                EXPECT_TRUE(error.contains(candidate)) << error.toStdString();
        }
    }

    // A broken file in the program folder does not stop the search.
    QFile broken(candidates[0]);
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a database at all, just some text that is long enough");
    broken.close();
    QString error;
    ASSERT_TRUE(SqliteTestStore::CreateDatabase(candidates[1], &error)) << error.toStdString();
    SqliteTestStore store;
    QString opened;
    EXPECT_TRUE(store.OpenFirst(candidates, &opened, &error)) << error.toStdString();
    EXPECT_EQ(opened, candidates[1]);

    if (savedXdg.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", savedXdg);
}

// ---- storing -----------------------------------------------------------------

TEST_P(StoreContract, CounterIsGivenByTheStoreAndFollowsTheStoringOrder)
{
    TestRow first = Row(QStringLiteral("000002"), 900, 45010);
    first.Counter = 777;   // ignored: the store gives the counter
    EXPECT_EQ(Store({first, Row(QStringLiteral("000001"), 5, 45000)}), 2);
    EXPECT_EQ(Store({Row(QStringLiteral("000002"), 1, 44000)}), 1);

    // Rows imported with counters of their own file; the next ones go above.
    Exec(m_location, QStringLiteral("INSERT INTO Tests (DeviceID, SerialNo, DateTime, Event, EventCode, Counter)"
                                    " VALUES ('000003', 1, 45000, 'x', 0, 50), ('000003', 2, 45000, 'x', 0, 2)"));
    EXPECT_EQ(Store({Row(QStringLiteral("000001"), 6, 45001)}), 1);

    std::vector<std::pair<std::string, qint64>> counters;
    for (const TestRow &row : AllRows(*m_store))
        counters.emplace_back(QStringLiteral("%1/%2").arg(row.DeviceID).arg(row.SerialNo).toStdString(), row.Counter);
    const std::vector<std::pair<std::string, qint64>> expected = {
        {"000001/5", 2}, {"000001/6", 51}, {"000002/900", 1}, {"000002/1", 3}, {"000003/2", 2}, {"000003/1", 50}};
    EXPECT_EQ(counters, expected);
}

TEST_P(StoreContract, CountersStayAboveRowsAnotherProgramStoredMeanwhile)
{
    EXPECT_EQ(Store({Row(QStringLiteral("000001"), 1, 45000)}), 1);
    // Another program (a second window, vrd-stat import) writes between two blocks.
    Exec(m_location, QStringLiteral("INSERT INTO Tests (DeviceID, SerialNo, DateTime, Event, EventCode, Counter)"
                                  " VALUES ('000009', 1, 45000, 'x', 0, 1000)"));
    EXPECT_EQ(Store({Row(QStringLiteral("000001"), 2, 45001)}), 1);
    EXPECT_EQ(Store({Row(QStringLiteral("000001"), 3, 45002)}), 1);
    std::vector<qint64> counters;
    for (const TestRow &row : AllRows(*m_store)) {
        if (row.DeviceID == QStringLiteral("000001"))
            counters.push_back(row.Counter);
    }
    EXPECT_EQ(counters, (std::vector<qint64>{1, 1001, 1002}));
}

TEST_P(StoreContract, ValuesRoundTripAndUnassignedInfoAndResultAreNull)
{
    TestRow full = Result(QStringLiteral("000123"), 4294967295LL, ToOleDate(QDate(2025, 3, 7), QTime(23, 59, 59)),
                          0.37, true);
    TestRow bare = Row(QStringLiteral("000123"), 2, 45000.25, QStringLiteral("Настройки изменены."), 3);
    TestRow emptyInfo = bare;
    emptyInfo.SerialNo = 3;
    emptyInfo.Info = QString();
    emptyInfo.Result = 0.0;   // a zero result is a value, not an absence
    EXPECT_EQ(Store({full, bare, emptyInfo}), 3);

    const std::vector<TestRow> rows = AllRows(*m_store);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].DeviceID, QStringLiteral("000123"));   // leading zeros kept
    EXPECT_EQ(rows[0].SerialNo, 4294967295LL);
    EXPECT_EQ(rows[0].DateTime, full.DateTime);
    EXPECT_EQ(rows[0].Event, QStringLiteral("Результат выше порога."));
    EXPECT_EQ(rows[0].EventCode, 5);
    EXPECT_EQ(rows[0].Info, std::optional<QString>(QStringLiteral("карта 123456")));
    EXPECT_EQ(rows[0].Result, std::optional<double>(0.37));
    EXPECT_EQ(rows[1].Info, std::nullopt);
    EXPECT_EQ(rows[1].Result, std::nullopt);
    EXPECT_EQ(rows[2].Info, std::nullopt);
    EXPECT_EQ(rows[2].Result, std::optional<double>(0.0));

    if (!Pg()) {
        // The file keeps the terminal's number as text, not as a number.
        auto &file = static_cast<SqliteTestStore &>(*m_store);
        QSqlQuery query(file.Database());
        ASSERT_TRUE(query.exec(QStringLiteral("SELECT typeof(DeviceID), COUNT(*) FROM Tests WHERE Info IS NULL"
                                              " GROUP BY 1")));
        ASSERT_TRUE(query.next());
        EXPECT_EQ(query.value(0).toString(), QStringLiteral("text"));
        EXPECT_EQ(query.value(1).toInt(), 2);
    }
}

TEST_P(StoreContract, RowsEqualInIdentityAreStoredOnce)
{
    const TestRow base = Row(QStringLiteral("000001"), 10, 45000.5, QStringLiteral("Включение."));
    TestRow otherCode = base;   // identity is device, number, time and event text only
    otherCode.EventCode = 9;
    otherCode.Info = QStringLiteral("другое");
    EXPECT_EQ(Store({base, base, otherCode}), 1) << "duplicates within one block";
    EXPECT_EQ(Store({base}), 0) << "duplicate of an earlier block";

    struct Case {
        const char *name;
        std::function<void(TestRow &)> change;
    };
    const std::vector<Case> differing = {
        {"device", [](TestRow &r) { r.DeviceID = QStringLiteral("000002"); }},
        {"number", [](TestRow &r) { r.SerialNo = 11; }},
        {"time", [](TestRow &r) { r.DateTime += 1.0 / 86400; }},
        {"event", [](TestRow &r) { r.Event = QStringLiteral("Выключение."); }},
    };
    for (const Case &c : differing) {
        SCOPED_TRACE(c.name);
        TestRow row = base;
        c.change(row);
        EXPECT_EQ(Store({row, row}), 1);
    }
    EXPECT_EQ(AllRows(*m_store).size(), 5u);
}

TEST_P(StoreContract, ARefusedRowIsSkippedAndTheBlockGoesOn)
{
    TestRow noEvent = Row(QStringLiteral("000001"), 2, 45000);
    noEvent.Event = QString();   // NULL: a row without identity is refused
    TestRow noDevice = Row(QString(), 3, 45000);
    EXPECT_EQ(Store({Row(QStringLiteral("000001"), 1, 45000), noEvent, noDevice,
                     Row(QStringLiteral("000001"), 4, 45000)}),
              2);
    const std::vector<TestRow> rows = AllRows(*m_store);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].SerialNo, 1);
    EXPECT_EQ(rows[1].SerialNo, 4);
    EXPECT_GT(rows[1].Counter, rows[0].Counter);   // a skipped row may leave a gap, never a repeat

    // A block whose rows are all stored has no gaps.
    EXPECT_EQ(Store({Row(QStringLiteral("000001"), 5, 45000), Row(QStringLiteral("000001"), 6, 45000)}), 2);
    const std::vector<TestRow> after = AllRows(*m_store);
    ASSERT_EQ(after.size(), 4u);
    EXPECT_EQ(after[2].Counter, rows[1].Counter + 1);
    EXPECT_EQ(after[3].Counter, rows[1].Counter + 2);
}

TEST_P(StoreContract, LastRowIsTheOneWithTheHighestCounter)
{
    qint64 serial = -1;
    double dateTime = -1;
    bool found = true;
    QString error;
    ASSERT_TRUE(m_store->LastRow(QStringLiteral("000001"), &serial, &dateTime, &found, &error));
    EXPECT_FALSE(found);
    EXPECT_EQ(serial, 0);
    EXPECT_EQ(dateTime, 0);

    // Stored later but with a lower number and an older stamp (the log wrapped).
    Store({Row(QStringLiteral("000001"), 500, 45100), Row(QStringLiteral("000002"), 9, 45200)});
    Store({Row(QStringLiteral("000001"), 3, 44000)});
    Store({Row(QStringLiteral("000002"), 10, 45201)});
    ASSERT_TRUE(m_store->LastRow(QStringLiteral("000001"), &serial, &dateTime, &found, &error));
    EXPECT_TRUE(found);
    EXPECT_EQ(serial, 3);
    EXPECT_EQ(dateTime, 44000);
    ASSERT_TRUE(m_store->LastRow(QStringLiteral("000002"), &serial, &dateTime, &found, &error));
    EXPECT_EQ(serial, 10);
    ASSERT_TRUE(m_store->LastRow(QStringLiteral("1"), &serial, &dateTime, &found, &error));
    EXPECT_FALSE(found) << "device numbers are text: 1 is not 000001";

    // Rows another program wrote with values no download can start from (the
    // date-time would be cast to whole days) are passed over, however high
    // their counter.
    Exec(m_location, QStringLiteral("INSERT INTO Tests (DeviceID, SerialNo, DateTime, Event, EventCode, Counter) VALUES"
                                    " ('000001', 7, 1e300, 'x', 0, 100), ('000001', 8, -1e300, 'x', 0, 101),"
                                    " ('000001', 10, 2958466, 'x', 0, 104)"));
    if (!Pg()) {
        // The file's columns take any value; the server's typed ones refuse these.
        Exec(m_location, QStringLiteral("INSERT INTO Tests (DeviceID, SerialNo, DateTime, Event, EventCode, Counter)"
                                        " VALUES ('000001', 9, '2025-01-01', 'x', 0, 102),"
                                        " ('000001', 'abc', 45500, 'x', 0, 103)"));
    }
    ASSERT_TRUE(m_store->LastRow(QStringLiteral("000001"), &serial, &dateTime, &found, &error)) << error.toStdString();
    EXPECT_TRUE(found);
    EXPECT_EQ(serial, 3);
    EXPECT_EQ(dateTime, 44000);
}

TEST_P(StoreContract, DeviceIdsAreDistinctAndSorted)
{
    Store({Row(QStringLiteral("120000"), 1, 45000), Row(QStringLiteral("000777"), 1, 45000),
           Row(QStringLiteral("120000"), 2, 45000), Row(QStringLiteral("003000"), 1, 45000)});
    QStringList ids;
    QString error;
    ASSERT_TRUE(m_store->DeviceIds(&ids, &error)) << error.toStdString();
    EXPECT_EQ(ids, (QStringList{QStringLiteral("000777"), QStringLiteral("003000"), QStringLiteral("120000")}));

    const std::unique_ptr<TestStore> empty = vrd::statistic::OpenTestStore(NewDatabaseCreated(1), &error);
    ASSERT_TRUE(empty) << error.toStdString();
    ASSERT_TRUE(empty->DeviceIds(&ids, &error));
    EXPECT_TRUE(ids.isEmpty());
}

TEST_P(StoreContract, ClosedStoreReportsInsteadOfCrashing)
{
    m_store->Close();
    QString error;
    int stored = -1;
    EXPECT_FALSE(m_store->StoreBlock({Row(QStringLiteral("000001"), 1, 45000)}, &stored, &error));
    EXPECT_EQ(stored, 0);
    EXPECT_FALSE(error.isEmpty());
    bool found = true;
    EXPECT_FALSE(m_store->LastRow(QStringLiteral("000001"), nullptr, nullptr, &found, &error));
    EXPECT_FALSE(found);
    QStringList ids;
    EXPECT_FALSE(m_store->DeviceIds(&ids, &error));
    EXPECT_FALSE(m_store->ForEachRow({}, [](const TestRow &) { return true; }, &error));
    qint64 count = -1;
    EXPECT_FALSE(m_store->CountRows({}, &count, &error));
    EXPECT_EQ(count, 0);
}

// ---- the filtered view -------------------------------------------------------

TEST_P(StoreContract, FilterByDeviceDatesAndResults)
{
    const double day6 = ToOleDate(QDate(2025, 3, 6));
    const double day7 = ToOleDate(QDate(2025, 3, 7));
    const double day8 = ToOleDate(QDate(2025, 3, 8));
    const double second = 1.0 / 86400;
    // Stored out of device order: the view sorts by device, then counter.
    Store({
        Row(QStringLiteral("000002"), 1, day6 - second),                  // A: before the range
        Result(QStringLiteral("000001"), 1, day6, 0.1, false),            // B: first midnight
        Row(QStringLiteral("000001"), 2, day7 + 0.5, QStringLiteral("Сбой."), 2),   // C
        Result(QStringLiteral("000002"), 2, day8, 0.6, true),             // D: midnight after the last day
        Result(QStringLiteral("000001"), 3, day8 + second, 0.0, false),   // E: a second too late
        Row(QStringLiteral("000002"), 3, day7, QStringLiteral("Калибровка."), 11),   // F: code 11 is no result
    });
    // One row of every event code, before every range: only 4 and 5 are results.
    QList<TestRow> everyCode;
    for (int code = 0; code <= 11; ++code)
        everyCode << Row(QStringLiteral("000003"), code, day6 - 1, QStringLiteral("Событие %1.").arg(code), code);
    Store(everyCode);
    const std::string allCodes = "3/0 3/1 3/2 3/3 3/4 3/5 3/6 3/7 3/8 3/9 3/10 3/11 ";
    auto serials = [this](const ViewFilter &filter) {
        std::string text;
        for (const TestRow &row : AllRows(*m_store, filter))
            text += row.DeviceID.right(1).toStdString() + "/" + std::to_string(row.SerialNo) + " ";
        return text;
    };
    struct Case {
        const char *name;
        ViewFilter filter;
        std::string expected;
    };
    const QDate from(2025, 3, 6), to(2025, 3, 7);
    const std::vector<Case> cases = {
        {"everything", {}, "1/1 1/2 1/3 2/1 2/2 2/3 " + allCodes},
        {"device", {QStringLiteral("000002"), false, {}, {}, false}, "2/1 2/2 2/3 "},
        {"dates", {{}, true, from, to, false}, "1/1 1/2 2/2 2/3 "},
        {"one day", {{}, true, to, to, false}, "1/2 2/2 2/3 "},
        {"results", {{}, false, {}, {}, true}, "1/1 1/3 2/2 3/4 3/5 "},
        {"device and dates", {QStringLiteral("000001"), true, from, to, false}, "1/1 1/2 "},
        {"all three", {QStringLiteral("000002"), true, from, to, true}, "2/2 "},
        {"unknown device", {QStringLiteral("999999"), false, {}, {}, false}, ""},
        {"dates released ignore the range", {{}, false, to, to, true}, "1/1 1/3 2/2 3/4 3/5 "},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(serials(c.filter), c.expected) << c.name;
        // The grid's size comes from the count: the same conditions as the rows.
        qint64 count = -1;
        QString error;
        EXPECT_TRUE(m_store->CountRows(c.filter, &count, &error)) << error.toStdString();
        EXPECT_EQ(count, std::count(c.expected.begin(), c.expected.end(), ' ')) << c.name;
    }
}

TEST_P(StoreContract, RowsInCounterOrderWithinADeviceAndTheWalkCanStop)
{
    Store({Row(QStringLiteral("000001"), 30, 45003), Row(QStringLiteral("000001"), 10, 45001)});
    Store({Row(QStringLiteral("000001"), 20, 45002)});
    std::vector<qint64> seen;
    QString error;
    ASSERT_TRUE(m_store->ForEachRow({}, [&seen](const TestRow &row) {
        seen.push_back(row.SerialNo);
        return seen.size() < 2;
    }, &error));
    EXPECT_EQ(seen, (std::vector<qint64>{30, 10}));
}

// ---- the contract beyond storing ---------------------------------------------

TEST_P(StoreContract, GridPagesNeitherRepeatNorSkipAndDeletedRowsAreLeftOut)
{
    QList<TestRow> rows;
    for (int i = 0; i < 25; ++i)
        rows << Row(QStringLiteral("%1").arg(1 + i % 3, 6, 10, QLatin1Char('0')), i, 45000 + i);
    ASSERT_EQ(Store(rows), 25);
    QString error;
    const ViewFilter all;
    // Pages of 7 in the view's order and in a column's order with many ties.
    for (const QString &order : {QString(), QStringLiteral("EventCode DESC")}) {
        SCOPED_TRACE(order.toStdString());
        QList<qint64> keys, page;
        for (qint64 offset = 0;; offset += 7) {
            ASSERT_TRUE(m_store->ViewKeys(all, order, offset, 7, &page, &error)) << error.toStdString();
            keys << page;
            if (page.size() < 7)
                break;
        }
        ASSERT_EQ(keys.size(), 25);
        EXPECT_EQ(QSet<qint64>(keys.begin(), keys.end()).size(), 25);
        QHash<qint64, TestRow> byKey;
        ASSERT_TRUE(m_store->RowsByKey(keys, &byKey, &error)) << error.toStdString();
        ASSERT_EQ(byKey.size(), 25);
        if (order.isEmpty()) {
            // The same rows in the same order as the view itself.
            const std::vector<TestRow> view = AllRows(*m_store);
            for (int i = 0; i < 25; ++i) {
                EXPECT_EQ(byKey.value(keys[i]).DeviceID, view[i].DeviceID);
                EXPECT_EQ(byKey.value(keys[i]).SerialNo, view[i].SerialNo);
            }
        }
    }

    QList<qint64> keys;
    ASSERT_TRUE(m_store->ViewKeys(all, {}, 0, 2, &keys, &error));
    ASSERT_EQ(keys.size(), 2);
    bool deleted = false;
    ASSERT_TRUE(m_store->DeleteRow(keys[0], &deleted, &error)) << error.toStdString();
    EXPECT_TRUE(deleted);
    ASSERT_TRUE(m_store->DeleteRow(keys[0], &deleted, &error));
    EXPECT_FALSE(deleted) << "a row deleted already";
    QHash<qint64, TestRow> left;
    ASSERT_TRUE(m_store->RowsByKey(keys, &left, &error));
    EXPECT_EQ(left.keys(), QList<qint64>{keys[1]});
    qint64 count = 0;
    ASSERT_TRUE(m_store->CountRows(all, &count, &error));
    EXPECT_EQ(count, 24);
    bool has = false;
    ASSERT_TRUE(m_store->HasRows({QStringLiteral("000002"), false, {}, {}, false}, &has, &error));
    EXPECT_TRUE(has);
    ASSERT_TRUE(m_store->HasRows({QStringLiteral("000009"), false, {}, {}, false}, &has, &error));
    EXPECT_FALSE(has);
}

// Both engines put unassigned values first going up and last going down, so
// a grid sorted by a column looks the same on either.
TEST_P(StoreContract, UnassignedValuesSortFirstGoingUp)
{
    TestRow none = Row(QStringLiteral("000001"), 2, 45000);
    ASSERT_EQ(Store({Result(QStringLiteral("000001"), 1, 45000, 0.5, true), none,
                     Result(QStringLiteral("000001"), 3, 45000, 0.1, false)}),
              3);
    const auto serials = [this](const QString &order) {
        std::vector<qint64> seen;
        QString error;
        EXPECT_TRUE(m_store->ForEachRow({}, order, [&seen](const TestRow &row) {
            seen.push_back(row.SerialNo);
            return true;
        }, &error)) << error.toStdString();
        return seen;
    };
    EXPECT_EQ(serials(QStringLiteral("Result")), (std::vector<qint64>{2, 3, 1}));
    EXPECT_EQ(serials(QStringLiteral("Result DESC")), (std::vector<qint64>{1, 3, 2}));
    EXPECT_EQ(serials(QStringLiteral("Info DESC, SerialNo")), (std::vector<qint64>{1, 3, 2}));
}

// Export writes the same SQLite exchange file whatever the engine; importing
// it merges the rows (known ones skipped, counters kept), and later rows are
// counted above the imported ones.
TEST_P(StoreContract, ExportedRowsImportIntoAnotherDatabaseOnce)
{
    using vrd::statistic::ExchangeFile;
    TestRow full = Result(QStringLiteral("000123"), 4294967295LL, 45000.5, 0.37, true);
    ASSERT_EQ(Store({full, Row(QStringLiteral("000123"), 2, 45001, QStringLiteral("Сбой."), 2),
                     Row(QStringLiteral("000456"), 1, 45002)}),
              3);
    const QString file = m_dir.filePath(QStringLiteral("обмен 'один'.mdb"));
    const ExchangeFile::ExportResult exported = ExchangeFile::Export(*m_store, file, {});
    ASSERT_TRUE(exported.ok) << exported.error.toStdString() << " " << exported.detail.toStdString();
    EXPECT_EQ(exported.rows, 3);

    QString error;
    const std::unique_ptr<TestStore> other = vrd::statistic::OpenTestStore(NewDatabaseCreated(1), &error);
    ASSERT_TRUE(other) << error.toStdString();
    int stored = 0;
    ASSERT_TRUE(other->StoreBlock({Row(QStringLiteral("000456"), 1, 45002)}, &stored, &error));
    ExchangeFile::ImportResult imported = ExchangeFile::Import(*other, file);
    ASSERT_TRUE(imported.ok) << imported.error.toStdString();
    EXPECT_EQ(imported.total, 3);
    EXPECT_EQ(imported.added, 2);
    imported = ExchangeFile::Import(*other, file);
    ASSERT_TRUE(imported.ok) << imported.error.toStdString();
    EXPECT_EQ(imported.added, 0);

    const std::vector<TestRow> mine = AllRows(*m_store);
    std::vector<TestRow> theirs = AllRows(*other);
    ASSERT_EQ(theirs.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(theirs[i].DeviceID, mine[i].DeviceID);
        EXPECT_EQ(theirs[i].SerialNo, mine[i].SerialNo);
        EXPECT_EQ(theirs[i].DateTime, mine[i].DateTime);
        EXPECT_EQ(theirs[i].Event, mine[i].Event);
        EXPECT_EQ(theirs[i].EventCode, mine[i].EventCode);
        EXPECT_EQ(theirs[i].Info, mine[i].Info);
        EXPECT_EQ(theirs[i].Result, mine[i].Result);
        if (theirs[i].DeviceID == QStringLiteral("000123")) {
            EXPECT_EQ(theirs[i].Counter, mine[i].Counter) << "imported rows keep their counters";
        }
    }
    ASSERT_TRUE(other->StoreBlock({Row(QStringLiteral("000456"), 2, 45003)}, &stored, &error));
    theirs = AllRows(*other);
    qint64 highest = 0;
    for (const TestRow &row : theirs)
        if (row.SerialNo != 2 || row.DeviceID != QStringLiteral("000456"))
            highest = std::max(highest, row.Counter);
    EXPECT_GT(theirs.back().Counter, highest) << "a stored row goes above the imported counters";

    // A file that is no exchange file changes nothing.
    const QString foreign = m_dir.filePath(QStringLiteral("foreign.mdb"));
    ExecOn(foreign, QStringLiteral("CREATE TABLE TestsExport (DeviceID, SerialNo)"));
    imported = ExchangeFile::Import(*other, foreign);
    EXPECT_FALSE(imported.ok);
    const QString bad = m_dir.filePath(QStringLiteral("bad.mdb"));
    ASSERT_TRUE(QFile::copy(file, bad));
    ExecOn(bad, QStringLiteral("INSERT INTO TestsExport VALUES ('000777', 'x', 45000, 'e', 0, NULL, NULL, 9)"));
    imported = ExchangeFile::Import(*other, bad);
    EXPECT_FALSE(imported.ok);
    EXPECT_TRUE(imported.error.contains(QStringLiteral("SerialNo"))) << imported.error.toStdString();
    EXPECT_EQ(AllRows(*other).size(), 4u);
}

// Writes an exchange file holding `rows`, every value bound as it is.
void WriteExchangeFile(const QString &path, const std::vector<TestRow> &rows)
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

// The rows of an exchange file, in its order.
std::vector<TestRow> ReadExchangeFile(const QString &path)
{
    std::vector<TestRow> rows;
    const QString name = QStringLiteral("test-exchange-reader");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        EXPECT_TRUE(db.open());
        QSqlQuery query(db);
        EXPECT_TRUE(query.exec(QStringLiteral("SELECT DeviceID, SerialNo, DateTime, Event, EventCode, Info, Result,"
                                              " Counter FROM TestsExport ORDER BY rowid")));
        while (query.next()) {
            TestRow row;
            row.DeviceID = query.value(0).toString();
            row.SerialNo = query.value(1).toLongLong();
            row.DateTime = query.value(2).toDouble();
            row.Event = query.value(3).toString();
            row.EventCode = query.value(4).toInt();
            if (!query.isNull(5))
                row.Info = query.value(5).toString();
            if (!query.isNull(6))
                row.Result = query.value(6).toDouble();
            row.Counter = query.value(7).toLongLong();
            rows.push_back(row);
        }
    }
    QSqlDatabase::removeDatabase(name);
    return rows;
}

// The same row to the last bit of every double.
void ExpectSameRow(const TestRow &got, const TestRow &wanted)
{
    const auto bits = [](double value) { return std::bit_cast<quint64>(value); };
    EXPECT_EQ(got.DeviceID, wanted.DeviceID);
    EXPECT_EQ(got.SerialNo, wanted.SerialNo);
    EXPECT_EQ(bits(got.DateTime), bits(wanted.DateTime)) << got.DateTime << " " << wanted.DateTime;
    EXPECT_EQ(got.Event, wanted.Event);
    EXPECT_EQ(got.EventCode, wanted.EventCode);
    EXPECT_EQ(got.Info, wanted.Info);
    ASSERT_EQ(got.Result.has_value(), wanted.Result.has_value());
    if (wanted.Result) {
        EXPECT_EQ(bits(*got.Result), bits(*wanted.Result)) << *got.Result << " " << *wanted.Result;
    }
    EXPECT_EQ(got.Counter, wanted.Counter);
}

// Texts that need quoting or escaping on their way, texts that look like a
// missing value, and doubles that need every digit come back from an
// exchange file exactly: imported, read, and exported again. Importing the
// file again finds every row stored.
TEST_P(StoreContract, AwkwardValuesCrossExchangeFilesUnchanged)
{
    struct Case {
        QString device;
        qint64 serial;
        double dateTime;
        QString event;
        int code;
        std::optional<QString> info;
        std::optional<double> result;
    };
    using Limits = std::numeric_limits<double>;
    const std::vector<Case> cases = {
        {QStringLiteral("00\"1'"), 1, 45000.123456789012, QStringLiteral("a,b {c} \"d\" \\e\\\\"), 4,
         QStringLiteral("строка 1\nстрока 2\r\n\tконец"), 0.1},
        {QStringLiteral("NULL"), 2, 45000.5, QStringLiteral("NULL"), 0, std::nullopt, std::nullopt},
        {QStringLiteral("{}"), std::numeric_limits<qint64>::max(), vrd::statistic::kOleDateMin, QStringLiteral(""),
         std::numeric_limits<int>::min(), QStringLiteral(""), Limits::max()},
        {QStringLiteral("Прибор №5 ✓ \U0001F600"), std::numeric_limits<qint64>::min(),
         std::nextafter(vrd::statistic::kOleDateEnd, 0.0), QStringLiteral("\\\""), -1, QStringLiteral(",,,"),
         -Limits::max()},
        {QStringLiteral(" 000001 "), 0, 0.0, QStringLiteral("  "), 5, QStringLiteral("{\"a\",\"b\"}"),
         Limits::denorm_min()},
        {QStringLiteral("000001"), 3, -0.5, QStringLiteral("'); DROP TABLE Tests; --"), 5, QStringLiteral("E'\\x41'"),
         Limits::min()},
        {QStringLiteral("000001"), 4, 1.0 / 3.0, QStringLiteral("NaN"), 5, QStringLiteral("Infinity"), 1.0 / 3.0},
        {QStringLiteral("000001"), 5, 45000.0, QStringLiteral("{NULL}"), 5, QStringLiteral("NULL"), -1e-300},
        {QStringLiteral("000001"), 6, 45000.0, QStringLiteral("e"), 5, std::nullopt, 123456789012345678.0},
        {QStringLiteral("000001"), 7, 45000.0, QStringLiteral("e"), 5, std::nullopt, Limits::infinity()},
    };
    std::vector<TestRow> rows;
    for (const Case &c : cases) {
        TestRow row = Row(c.device, c.serial, c.dateTime, c.event, c.code);
        row.Info = c.info;
        row.Result = c.result;
        row.Counter = 1000 + qint64(rows.size());
        rows.push_back(row);
    }
    const QString file = m_dir.filePath(QStringLiteral("awkward.mdb"));
    WriteExchangeFile(file, rows);

    using vrd::statistic::ExchangeFile;
    ExchangeFile::ImportResult imported = ExchangeFile::Import(*m_store, file);
    ASSERT_TRUE(imported.ok) << imported.error.toStdString();
    EXPECT_EQ(imported.total, qint64(rows.size()));
    EXPECT_EQ(imported.added, qint64(rows.size()));
    imported = ExchangeFile::Import(*m_store, file);
    ASSERT_TRUE(imported.ok) << imported.error.toStdString();
    EXPECT_EQ(imported.added, 0) << "every row's identity matches its stored copy";

    const auto byCounter = [](std::vector<TestRow> list) {
        std::sort(list.begin(), list.end(), [](const TestRow &a, const TestRow &b) { return a.Counter < b.Counter; });
        return list;
    };
    const std::vector<TestRow> stored = byCounter(AllRows(*m_store));
    ASSERT_EQ(stored.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "stored row " << i);
        ExpectSameRow(stored[i], rows[i]);
    }

    const QString again = m_dir.filePath(QStringLiteral("awkward again.mdb"));
    const ExchangeFile::ExportResult exported = ExchangeFile::Export(*m_store, again, {});
    ASSERT_TRUE(exported.ok) << exported.error.toStdString() << " " << exported.detail.toStdString();
    const std::vector<TestRow> written = byCounter(ReadExchangeFile(again));
    ASSERT_EQ(written.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "exported row " << i);
        ExpectSameRow(written[i], rows[i]);
    }
}

// A file of rows 0..count-1 of three terminals, counters 1..count.
std::vector<TestRow> ManyRows(int count)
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

// An import larger than the rows a store sends in one statement: all of it
// arrives, and repeats of a row inside the file, in different statements, are
// stored once (the first wins).
TEST_P(StoreContract, LargeImportsArriveWholeAndStoreRepeatsOnce)
{
    constexpr int kRows = 45000;
    std::vector<TestRow> rows = ManyRows(kRows);
    TestRow repeat = rows[10];
    repeat.EventCode = 9;
    repeat.Counter = kRows + 1;
    rows.push_back(repeat);
    const QString file = m_dir.filePath(QStringLiteral("large.mdb"));
    WriteExchangeFile(file, rows);

    const vrd::statistic::ExchangeFile::ImportResult imported = vrd::statistic::ExchangeFile::Import(*m_store, file);
    ASSERT_TRUE(imported.ok) << imported.error.toStdString();
    EXPECT_EQ(imported.total, kRows + 1);
    EXPECT_EQ(imported.added, kRows);
    const std::vector<TestRow> stored = AllRows(*m_store);
    ASSERT_EQ(stored.size(), std::size_t(kRows));
    EXPECT_EQ(std::count_if(stored.begin(), stored.end(), [](const TestRow &row) { return row.EventCode == 9; }), 0)
        << "the file's first copy of a row wins";
}

// A download storing through another connection while a file is imported:
// neither fails, and a row both bring is stored once.
TEST_P(StoreContract, ImportAndDownloadAtOnceStoreEachRowOnce)
{
    constexpr int kRows = 30000;
    constexpr int kBeyond = 3000;
    constexpr int kRowsPerBlock = 60;
    const std::vector<TestRow> all = ManyRows(kRows + kBeyond);
    const QString file = m_dir.filePath(QStringLiteral("during download.mdb"));
    WriteExchangeFile(file, std::vector<TestRow>(all.begin(), all.begin() + kRows));
    // The download brings the file's last rows and rows beyond them.
    std::vector<QList<TestRow>> blocks;
    for (int first = kRows - kBeyond; first < kRows + kBeyond; first += kRowsPerBlock)
        blocks.emplace_back(all.begin() + first, all.begin() + first + kRowsPerBlock);

    std::atomic<bool> go{false};
    int stored = 0;
    QString failure;
    std::thread download([&] {
        QString error;
        const std::unique_ptr<TestStore> store = vrd::statistic::OpenTestStore(m_location, &error);
        while (!go.load())
            std::this_thread::yield();
        if (!store) {
            failure = error;
            return;
        }
        for (const QList<TestRow> &block : blocks) {
            int count = 0;
            if (!store->StoreBlock(block, &count, &error)) {
                failure = error;
                return;
            }
            stored += count;
        }
    });
    go = true;
    const vrd::statistic::ExchangeFile::ImportResult imported = vrd::statistic::ExchangeFile::Import(*m_store, file);
    download.join();
    ASSERT_TRUE(imported.ok) << imported.error.toStdString();
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    EXPECT_EQ(imported.added + stored, kRows + kBeyond);

    const std::vector<TestRow> rows = AllRows(*m_store);
    EXPECT_EQ(rows.size(), std::size_t(kRows + kBeyond));
    QSet<QString> identities;
    for (const TestRow &row : rows)
        identities.insert(row.DeviceID + QLatin1Char('/') + QString::number(row.SerialNo));
    EXPECT_EQ(identities.size(), kRows + kBeyond);
}

// The server takes no NUL character in a text. A row holding one, found
// after earlier rows have gone to the server, fails the import naming the
// row, and none of the file's rows stay.
TEST_P(PgStore, ATextTheServerCannotHoldKeepsTheWholeFileOut)
{
    constexpr int kRows = 30000;
    std::vector<TestRow> rows = ManyRows(kRows);
    rows.back().Info = QStringLiteral("до") + QChar(0) + QStringLiteral("после");
    const QString file = m_dir.filePath(QStringLiteral("nul.mdb"));
    WriteExchangeFile(file, rows);

    const vrd::statistic::ExchangeFile::ImportResult imported = vrd::statistic::ExchangeFile::Import(*m_store, file);
    EXPECT_FALSE(imported.ok);
    EXPECT_TRUE(imported.error.contains(QStringLiteral("Запись %1 ").arg(kRows))) << imported.error.toStdString();
    EXPECT_TRUE(imported.error.contains(QStringLiteral("NUL"))) << imported.error.toStdString();
    EXPECT_TRUE(AllRows(*m_store).empty());
}

// Two PCs storing the same blocks at the same moment, each through its own
// connection: every row is stored once, and the counters of all rows are
// distinct.
TEST_P(StoreContract, TwoWritersStoringTheSameBlocksAtOnceStoreEachRowOnce)
{
    constexpr int kBlocks = 20;
    constexpr int kRowsPerBlock = 15;
    std::vector<QList<TestRow>> blocks;
    for (int b = 0; b < kBlocks; ++b) {
        QList<TestRow> block;
        for (int i = 0; i < kRowsPerBlock; ++i)
            block << Row(QStringLiteral("012345"), b * kRowsPerBlock + i, 45000 + b);
        blocks.push_back(block);
    }
    std::atomic<int> ready{0};
    const auto writer = [&](int *total, QString *failure) {
        QString error;
        std::unique_ptr<TestStore> store = vrd::statistic::OpenTestStore(m_location, &error);
        ++ready;
        while (ready.load() < 2)
            std::this_thread::yield();
        if (!store) {
            *failure = error;
            return;
        }
        for (const QList<TestRow> &block : blocks) {
            int stored = 0;
            if (!store->StoreBlock(block, &stored, &error)) {
                *failure = error;
                return;
            }
            *total += stored;
        }
    };
    int first = 0, second = 0;
    QString firstError, secondError;
    std::thread a(writer, &first, &firstError);
    std::thread b(writer, &second, &secondError);
    a.join();
    b.join();
    EXPECT_TRUE(firstError.isEmpty()) << firstError.toStdString();
    EXPECT_TRUE(secondError.isEmpty()) << secondError.toStdString();
    EXPECT_EQ(first + second, kBlocks * kRowsPerBlock);

    const std::vector<TestRow> rows = AllRows(*m_store);
    ASSERT_EQ(rows.size(), std::size_t(kBlocks * kRowsPerBlock));
    QSet<qint64> counters;
    for (const TestRow &row : rows)
        counters.insert(row.Counter);
    EXPECT_EQ(counters.size(), kBlocks * kRowsPerBlock);
}

TEST_P(StoreContract, CreatingRefusesAnExistingDatabaseAndKeepsItsRows)
{
    ASSERT_EQ(Store({Row(QStringLiteral("000001"), 1, 45000)}), 1);
    QString error;
    EXPECT_FALSE(vrd::statistic::CreateTestDatabase(m_location, &error));
    EXPECT_TRUE(error.contains(m_store->Path())) << error.toStdString();
    EXPECT_EQ(AllRows(*m_store).size(), 1u);

    // A database without Tests is no test database; creating makes one.
    const QString empty = NewDatabase(1);
    if (Pg()) {
        std::unique_ptr<TestStore> store = vrd::statistic::NewTestStore(empty);
        EXPECT_FALSE(store->Open(empty, &error));
        EXPECT_TRUE(error.contains(QStringLiteral("нет таблицы Tests"))) << error.toStdString();
    }
    ASSERT_TRUE(vrd::statistic::CreateTestDatabase(empty, &error)) << error.toStdString();
    const std::unique_ptr<TestStore> created = vrd::statistic::OpenTestStore(empty, &error);
    ASSERT_TRUE(created) << error.toStdString();
    EXPECT_TRUE(AllRows(*created).empty());
}

// The password reaches the server and nothing else: not the store's name for
// its database, not a message.
TEST_P(PgStore, ThePasswordIsNeverShown)
{
    vrd::statistic::PgLocation location;
    QString error;
    ASSERT_TRUE(vrd::statistic::PgLocation::Parse(m_location, &location, &error));
    ASSERT_FALSE(location.password.isEmpty());
    EXPECT_FALSE(m_store->Path().contains(location.password)) << m_store->Path().toStdString();
    EXPECT_TRUE(m_store->Path().startsWith(QStringLiteral("postgresql://postgres@127.0.0.1:")));

    const QString wrong = QStringLiteral("postgresql://postgres:S3cret-%1@127.0.0.1:%2/%3")
                              .arg(QStringLiteral("пароль"), QString::number(location.port), location.database);
    std::unique_ptr<TestStore> store = vrd::statistic::NewTestStore(wrong);
    EXPECT_FALSE(store->Open(wrong, &error));
    EXPECT_FALSE(error.contains(QStringLiteral("S3cret"))) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("password"))) << error.toStdString();
    EXPECT_FALSE(vrd::statistic::CreateTestDatabase(wrong, &error));
    EXPECT_FALSE(error.contains(QStringLiteral("S3cret"))) << error.toStdString();
}

// vrd-stat on the server: init-db makes Tests once and refuses the second
// time, the other commands take the same URI, and no output shows the password.
TEST_P(PgStore, VrdStatInitDbCreatesTestsOnceAndTheCommandsUseTheServer)
{
    const QString uri = NewDatabase(1);
    const auto run = [](const QStringList &args, QString *output) {
        QProcess process;
        process.start(QStringLiteral(VRD_BINARY_DIR "/cli/vrd-stat"), args);
        if (!process.waitForFinished(120000)) {
            process.kill();
            process.waitForFinished();
            return -1;
        }
        *output = QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    };
    vrd::statistic::PgLocation location;
    QString error;
    ASSERT_TRUE(vrd::statistic::PgLocation::Parse(uri, &location, &error));
    QString output;
    EXPECT_EQ(run({QStringLiteral("init-db"), uri}, &output), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("Создана таблица Tests"))) << output.toStdString();
    EXPECT_FALSE(output.contains(location.password)) << output.toStdString();

    const std::unique_ptr<TestStore> store = vrd::statistic::OpenTestStore(uri, &error);
    ASSERT_TRUE(store) << error.toStdString();
    int stored = 0;
    ASSERT_TRUE(store->StoreBlock({Row(QStringLiteral("004711"), 1, 45000)}, &stored, &error));

    EXPECT_EQ(run({QStringLiteral("init-db"), uri}, &output), 1) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("уже есть таблица Tests"))) << output.toStdString();
    EXPECT_FALSE(output.contains(location.password)) << output.toStdString();
    EXPECT_EQ(AllRows(*store).size(), 1u) << "the second init-db leaves the rows alone";

    EXPECT_EQ(run({QStringLiteral("list"), QStringLiteral("--db"), uri}, &output), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("004711"))) << output.toStdString();
    EXPECT_EQ(run({QStringLiteral("list"), QStringLiteral("--db"), QStringLiteral("postgresql://host")}, &output), 1);
    EXPECT_TRUE(output.contains(QStringLiteral("не указана база данных"))) << output.toStdString();
}

// The server ends the store's connection between two calls (an administrator,
// a restart, a network that dropped): the next call connects again and does
// its work, rows stored before and again are there once. When the server
// refuses the new connection the call says so, without the password.
TEST_P(PgStore, AConnectionTheServerEndedIsOpenedAgainByTheNextCall)
{
    auto &store = static_cast<vrd::statistic::PgTestStore &>(*m_store);
    const QString device = QStringLiteral("000777");
    ASSERT_EQ(Store({Row(device, 1, 45000), Row(device, 2, 45000)}), 2);

    const auto backend = [&store] {
        QSqlQuery query(store.Database());
        return query.exec(QStringLiteral("SELECT pg_backend_pid()")) && query.next() ? query.value(0).toLongLong() : 0;
    };
    // Statements of a second connection, as an administrator would run them.
    const auto admin = [this](const QString &sql, const QVariantList &values) {
        const QString name = QStringLiteral("test-admin");
        bool ok = false;
        {
            QSqlDatabase db = SideConnection(m_server.other, name);
            QSqlQuery query(db);
            ok = query.prepare(sql);
            for (int i = 0; i < values.size(); ++i)
                query.bindValue(i, values.at(i));
            ok = ok && query.exec();
            EXPECT_TRUE(ok) << sql.toStdString() << ": " << query.lastError().text().toStdString();
        }
        QSqlDatabase::removeDatabase(name);
        return ok;
    };
    const auto endConnection = [&] {
        const qint64 pid = backend();
        ASSERT_NE(pid, 0);
        // Waits until that backend is gone.
        ASSERT_TRUE(admin(QStringLiteral("SELECT pg_terminate_backend(?, 10000)"), {pid}));
    };

    struct Case {
        const char *name;
        std::function<bool(QString *)> call;
    };
    int rows = 2;
    const std::vector<Case> cases = {
        {"LastRow",
         [&](QString *error) {
             qint64 serial = 0;
             double dateTime = 0;
             bool found = false;
             const bool ok = store.LastRow(device, &serial, &dateTime, &found, error);
             EXPECT_TRUE(found);
             EXPECT_EQ(serial, 2);
             return ok;
         }},
        {"StoreBlock of a stored and a new row",
         [&](QString *error) {
             int stored = -1;
             const bool ok = store.StoreBlock({Row(device, 2, 45000), Row(device, 3, 45000)}, &stored, error);
             EXPECT_EQ(stored, 1);
             rows += stored;
             return ok;
         }},
        {"CountRows",
         [&](QString *error) {
             qint64 count = 0;
             const bool ok = store.CountRows({}, &count, error);
             EXPECT_EQ(count, rows);
             return ok;
         }},
        {"DeviceIds",
         [&](QString *error) {
             QStringList ids;
             const bool ok = store.DeviceIds(&ids, error);
             EXPECT_EQ(ids, QStringList{device});
             return ok;
         }},
        {"HasRows",
         [&](QString *error) {
             bool has = false;
             const bool ok = store.HasRows({}, &has, error);
             EXPECT_TRUE(has);
             return ok;
         }},
        {"ViewKeys and RowsByKey",
         [&](QString *error) {
             QList<qint64> keys;
             QHash<qint64, TestRow> byKey;
             const bool ok = store.ViewKeys({}, {}, 0, 10, &keys, error);
             EXPECT_EQ(keys.size(), rows);
             endConnection();
             return ok && store.RowsByKey(keys, &byKey, error) && byKey.size() == rows;
         }},
        {"ForEachRow",
         [&](QString *error) {
             int seen = 0;
             const bool ok = store.ForEachRow({}, [&seen](const TestRow &) { return ++seen > 0; }, error);
             EXPECT_EQ(seen, rows);
             return ok;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        endConnection();
        QString error;
        EXPECT_TRUE(c.call(&error)) << error.toStdString();
        EXPECT_TRUE(store.IsOpen());
    }

    // The database takes no connections for a while.
    vrd::statistic::PgLocation location;
    QString error;
    ASSERT_TRUE(vrd::statistic::PgLocation::Parse(m_location, &location, &error));
    const QString allow = QStringLiteral("UPDATE pg_database SET datallowconn = ? WHERE datname = ?");
    ASSERT_TRUE(admin(allow, {false, location.database}));
    endConnection();
    int stored = -1;
    const bool storedWhileRefused = store.StoreBlock({Row(device, 4, 45000)}, &stored, &error);
    ASSERT_TRUE(admin(allow, {true, location.database}));
    EXPECT_FALSE(storedWhileRefused);
    EXPECT_TRUE(error.contains(QStringLiteral("подключиться снова не удалось"))) << error.toStdString();
    EXPECT_TRUE(error.contains(store.Path())) << error.toStdString();
    EXPECT_FALSE(error.contains(location.password)) << error.toStdString();

    // Back again: the block is stored now, and every row is there once.
    EXPECT_EQ(Store({Row(device, 4, 45000)}), 1);
    const std::vector<TestRow> all = AllRows(store);
    ASSERT_EQ(all.size(), 4u);
    for (std::size_t i = 0; i < all.size(); ++i)
        EXPECT_EQ(all[i].SerialNo, qint64(i + 1));
}

// ---- PostgreSQL URIs ---------------------------------------------------------

TEST(PgLocation, ParsesLibpqUris)
{
    using vrd::statistic::PgLocation;
    struct Case {
        const char *uri;
        bool ok;
        QString user, password, host;
        int port;
        QString database;
        QString options;   // as the driver gets them
        QString shown;
    };
    const QString timeout = QStringLiteral("connect_timeout=10");
    const std::vector<Case> cases = {
        {"postgresql://db.example/vrd", true, {}, {}, QStringLiteral("db.example"), 0, QStringLiteral("vrd"), timeout,
         QStringLiteral("postgresql://db.example/vrd")},
        {"postgres://stat@10.0.0.5:5433/vrd", true, QStringLiteral("stat"), {}, QStringLiteral("10.0.0.5"), 5433,
         QStringLiteral("vrd"), timeout, QStringLiteral("postgresql://stat@10.0.0.5:5433/vrd")},
        {"postgresql://stat:p%40ss%3Aw%2Frd@host/vrd?sslmode=require", true, QStringLiteral("stat"),
         QStringLiteral("p@ss:w/rd"), QStringLiteral("host"), 0, QStringLiteral("vrd"),
         QStringLiteral("sslmode='require';") + timeout, QStringLiteral("postgresql://stat@host/vrd?sslmode=require")},
        {"postgresql://%D0%BA%D0%B0%D1%81%D1%81%D0%B0@host:1/%D1%81%D1%82%D0%B0%D1%82?sslmode=verify-full&connect_timeout=3",
         true, QStringLiteral("касса"), {}, QStringLiteral("host"), 1, QStringLiteral("стат"),
         QStringLiteral("sslmode='verify-full';connect_timeout='3'"),
         QStringLiteral("postgresql://%D0%BA%D0%B0%D1%81%D1%81%D0%B0@host:1/%D1%81%D1%82%D0%B0%D1%82?sslmode=verify-full&connect_timeout=3")},
        {"postgresql://u:@[::1]:65535/vrd", true, QStringLiteral("u"), {}, QStringLiteral("::1"), 65535,
         QStringLiteral("vrd"), timeout, QStringLiteral("postgresql://u@[::1]:65535/vrd")},
        {"postgresql:///vrd?application_name=it%27s", true, {}, {}, {}, 0, QStringLiteral("vrd"),
         QStringLiteral("application_name='it\\'s';") + timeout, QStringLiteral("postgresql:///vrd?application_name=it%27s")},
        {"/var/lib/stat.mdb", false, {}, {}, {}, 0, {}, {}, {}},
        {"mysql://host/vrd", false, {}, {}, {}, 0, {}, {}, {}},
        {"postgresql://host", false, {}, {}, {}, 0, {}, {}, {}},
        {"postgresql://host/", false, {}, {}, {}, 0, {}, {}, {}},
        {"postgresql://host:/vrd", false, {}, {}, {}, 0, {}, {}, {}},
        {"postgresql://host:0/vrd", false, {}, {}, {}, 0, {}, {}, {}},
        {"postgresql://host:65536/vrd", false, {}, {}, {}, 0, {}, {}, {}},
        {"postgresql://host:54x/vrd", false, {}, {}, {}, 0, {}, {}, {}},
        {"postgresql://a,b/vrd", false, {}, {}, {}, 0, {}, {}, {}},
        {"postgresql://[::1/vrd", false, {}, {}, {}, 0, {}, {}, {}},
        {"postgresql://u:secret%2@host/vrd", false, {}, {}, {}, 0, {}, {}, {}},
        {"postgresql://host/v%zzd", false, {}, {}, {}, 0, {}, {}, {}},
        {"postgresql://host/vrd?sslmode", false, {}, {}, {}, 0, {}, {}, {}},
        {"postgresql://host/vrd?options=a%3Bb", false, {}, {}, {}, 0, {}, {}, {}},
        {"postgresql://host/vrd?Bad-Key=1", false, {}, {}, {}, 0, {}, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.uri);
        PgLocation location;
        QString error;
        const QString uri = QString::fromUtf8(c.uri);
        ASSERT_EQ(PgLocation::Parse(uri, &location, &error), c.ok) << error.toStdString();
        if (!c.ok) {
            EXPECT_FALSE(error.isEmpty());
            EXPECT_FALSE(error.contains(QStringLiteral("secret"))) << "the message never repeats the URI";
            continue;
        }
        EXPECT_EQ(location.user, c.user);
        EXPECT_EQ(location.password, c.password);
        EXPECT_EQ(location.host, c.host);
        EXPECT_EQ(location.port, c.port);
        EXPECT_EQ(location.database, c.database);
        EXPECT_EQ(location.ConnectOptions(), c.options);
        EXPECT_EQ(location.Shown(), c.shown);
        EXPECT_TRUE(vrd::statistic::IsServerLocation(uri));
    }
    EXPECT_FALSE(vrd::statistic::IsServerLocation(QStringLiteral("postgresql.mdb")));
}

TEST(PgLocation, MaskPasswordHidesItInProgramArguments)
{
    struct Case {
        const char *argument;
        const char *shown;
    };
    const std::vector<Case> cases = {
        {"postgresql://stat:secret@host/vrd", "postgresql://stat:******@host/vrd"},
        {"--db=POSTGRES://u:p%40ss@h:5432/d?sslmode=require", "--db=POSTGRES://u:******@h:5432/d?sslmode=require"},
        {"postgresql://u@h/d?sslmode=require&password=pw&x=1", "postgresql://u@h/d?sslmode=require&password=**&x=1"},
        {"postgresql://stat@host/vrd", "postgresql://stat@host/vrd"},
        {"http://u:keep@host/", "http://u:keep@host/"},
        {"/home/u:x@y/stat.mdb", "/home/u:x@y/stat.mdb"},
    };
    for (const Case &c : cases) {
        std::string argument = c.argument;
        vrd::statistic::PgLocation::MaskPassword(argument.data());
        EXPECT_EQ(argument, c.shown);
    }
}

TEST(TestStoreView, StatementBindsValuesAndAcceptsOnlyColumnOrders)
{
    ViewFilter filter;
    filter.DeviceID = QStringLiteral("0'; DROP TABLE Tests; --");
    filter.UseDates = true;
    filter.From = QDate(2025, 3, 1);
    filter.To = QDate(2025, 3, 7);
    filter.ResultsOnly = true;
    const SqliteTestStore::Statement statement = SqliteTestStore::ViewStatement(filter);
    EXPECT_FALSE(statement.sql.contains(QStringLiteral("DROP")));
    EXPECT_EQ(statement.values,
              (QVariantList{ToOleDate(QDate(2025, 3, 1)), ToOleDate(QDate(2025, 3, 8)), filter.DeviceID}));
    EXPECT_TRUE(statement.sql.endsWith(QStringLiteral("ORDER BY DeviceID, Counter, DateTime, SerialNo")));

    struct Case {
        QString orderBy;
        QString expected;
    };
    const std::vector<Case> cases = {
        {QStringLiteral("result desc, counter"), QStringLiteral("ORDER BY Result DESC, Counter")},
        {QStringLiteral(" Event ASC "), QStringLiteral("ORDER BY Event ASC")},
        {QStringLiteral("Counter; DROP TABLE Tests"), QStringLiteral("ORDER BY DeviceID, Counter, DateTime, SerialNo")},
        {QStringLiteral("(SELECT 1)"), QStringLiteral("ORDER BY DeviceID, Counter, DateTime, SerialNo")},
        {QStringLiteral("Counter,"), QStringLiteral("ORDER BY DeviceID, Counter, DateTime, SerialNo")},
    };
    for (const Case &c : cases)
        EXPECT_TRUE(SqliteTestStore::ViewStatement({}, c.orderBy).sql.endsWith(c.expected))
            << c.orderBy.toStdString() << " -> " << SqliteTestStore::ViewStatement({}, c.orderBy).sql.toStdString();
}

TEST_F(TestStoreTest, HotStatementsNeverReadTheWholeTable)
{
    // A table with several terminals and many days, so the planner has a choice.
    for (int device = 1; device <= 5; ++device) {
        QList<TestRow> rows;
        for (int i = 0; i < 200; ++i)
            rows << Result(QStringLiteral("%1").arg(device, 6, 10, QLatin1Char('0')), i, 45000 + i * 0.1, 0.1, i % 2);
        Store(rows);
    }
    // Plans do not depend on the values: every parameter is bound to NULL.
    for (const QString &sql : SqliteTestStore::HotStatements()) {
        QSqlQuery query(m_store.Database());
        ASSERT_TRUE(query.prepare(QStringLiteral("EXPLAIN QUERY PLAN ") + sql))
            << query.lastError().text().toStdString();
        const QRegularExpression named(QStringLiteral(":\\w+"));
        for (const QRegularExpressionMatch &match : named.globalMatch(sql))
            query.bindValue(match.captured(), QVariant());
        for (int i = 0; i < sql.count(QLatin1Char('?')); ++i)
            query.bindValue(i, QVariant());
        ASSERT_TRUE(query.exec()) << query.lastError().text().toStdString();
        QString plan;
        while (query.next())
            plan += query.value(3).toString() + QLatin1Char('\n');
        EXPECT_FALSE(plan.contains(QStringLiteral("SCAN Tests"))) << sql.toStdString() << "\n" << plan.toStdString();
    }
}

} // namespace

namespace {

// The server keeps the number of rows of `Tests`, which the view of every row
// shows without counting: whatever changes `Tests` (this program, another
// program, an import, a delete, an administrator's TRUNCATE), the number
// stays the true one. A database made without it is counted row by row.
TEST_P(PgStore, TheKeptRowCountFollowsEveryChange)
{
    using vrd::statistic::ExchangeFile;
    const QString device = QStringLiteral("000321");
    const auto side = [this](const QString &sql) {
        const QString name = QStringLiteral("test-side-count");
        QList<qint64> values;
        {
            QSqlDatabase db = SideConnection(m_location, name);
            QSqlQuery query(db);
            EXPECT_TRUE(query.exec(sql)) << sql.toStdString() << ": " << query.lastError().text().toStdString();
            while (query.next())
                for (int i = 0; i < query.record().count(); ++i)
                    values << query.value(i).toLongLong();
        }
        QSqlDatabase::removeDatabase(name);
        return values;
    };
    const auto expectCount = [&](qint64 expected, bool kept) {
        qint64 count = -1;
        QString error;
        ASSERT_TRUE(m_store->CountRows({}, &count, &error)) << error.toStdString();
        EXPECT_EQ(count, expected);
        EXPECT_EQ(side(QStringLiteral("SELECT COUNT(*) FROM Tests")), QList<qint64>{expected});
        if (kept) {
            EXPECT_EQ(side(QStringLiteral("SELECT Rows FROM Tests_RowCount")), QList<qint64>{expected});
        }
    };
    const QString file = m_dir.filePath(QStringLiteral("count.mdb"));
    QList<qint64> keys;
    QString error;
    struct Step {
        const char *name;
        std::function<void()> run;
        qint64 rows;
    };
    const std::vector<Step> steps = {
        {"a block", [&] { Store({Row(device, 1, 45000), Row(device, 2, 45000), Row(device, 3, 45000)}); }, 3},
        {"the same block again", [&] { Store({Row(device, 1, 45000), Row(device, 2, 45000)}); }, 3},
        {"a row deleted in the grid",
         [&] {
             bool deleted = false;
             ASSERT_TRUE(m_store->ViewKeys({}, {}, 0, 1, &keys, &error)) << error.toStdString();
             ASSERT_TRUE(m_store->DeleteRow(keys.value(0), &deleted, &error)) << error.toStdString();
             EXPECT_TRUE(deleted);
         },
         2},
        {"rows another program inserts",
         [&] {
             side(QStringLiteral("INSERT INTO Tests (DeviceID, SerialNo, DateTime, Event, EventCode)"
                                 " SELECT '000999', g, 45000, 'x', 1 FROM generate_series(1, 10) AS g"));
         },
         12},
        {"an exchange file exported", [&] { ASSERT_TRUE(ExchangeFile::Export(*m_store, file, {}).ok); }, 12},
        {"rows another program deletes", [&] { side(QStringLiteral("DELETE FROM Tests WHERE DeviceID = '000999'")); }, 2},
        {"the file imported", [&] { ASSERT_TRUE(ExchangeFile::Import(*m_store, file).ok); }, 12},
        {"everything truncated", [&] { side(QStringLiteral("TRUNCATE Tests")); }, 0},
        {"a block after that", [&] { Store({Row(device, 7, 45001)}); }, 1},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        step.run();
        expectCount(step.rows, true);
    }

    // A database made before the count was kept: counted row by row.
    side(QStringLiteral("DROP TRIGGER Tests_RowsInserted ON Tests"));
    ASSERT_TRUE(m_store->Open(m_location, &error)) << error.toStdString();
    Store({Row(device, 8, 45001), Row(device, 9, 45001)});
    expectCount(3, false);
}

} // namespace
