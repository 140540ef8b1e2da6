// What only the PostgreSQL server has: a password, a connection that can be
// lost, texts the server cannot hold, the kept row count, and its URIs.

#include "storetestfixture.h"

#include "statistic/core/eventtexts.h"
#include "statistic/core/pgteststore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDriver>
#include <QSqlField>
#include <QSqlRecord>
#include <QTest>
#include <QUrl>
#include <QUuid>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <thread>
#include <tuple>

using namespace storetest;

namespace {

// What only a server has (a password, a connection).
class PgStore : public StoreContract
{
};

INSTANTIATE_TEST_SUITE_P(Server, PgStore, ::testing::Values(Engine::Postgres), EngineName);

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

// Whatever stores rows or writes the journal tells every listening window,
// on another connection, when it commits; storing nothing new tells nobody.
TEST_P(PgStore, StoredRowsAndJournalEntriesAreAnnounced)
{
    const QString file = m_dir.filePath(QStringLiteral("exchange.mdb"));
    WriteExchangeFile(file, ManyRows(5));
    const struct {
        const char *name;
        std::function<bool(vrd::statistic::TestStore &, QString *)> change;
        bool heard;
    } cases[] = {
        {"block", [](auto &store, QString *error) {
             int stored = 0;
             return store.StoreBlock({ManyRows(3).front()}, &stored, error);
         }, true},
        {"known block", [](auto &store, QString *error) {
             int stored = 0;
             return store.StoreBlock({ManyRows(3).front()}, &stored, error);
         }, false},
        {"import", [&file](auto &store, QString *error) {
             qint64 total = 0, added = 0;
             return store.ImportRows(file, QStringLiteral("TestsExport"), &total, &added, error, {});
         }, true},
        {"journal", [](auto &store, QString *error) {
             vrd::statistic::DownloadEntry entry;
             entry.started = entry.finished = QDateTime::currentDateTimeUtc();
             entry.deviceId = QStringLiteral("000001");
             return store.RecordDownload(entry, error);
         }, true},
    };
    // The listener reads its socket from an event loop.
    static int argc = 1;
    static char program[] = "test_teststore";
    static char *argv[] = {program, nullptr};
    std::unique_ptr<QCoreApplication> app;
    if (!QCoreApplication::instance())
        app = std::make_unique<QCoreApplication>(argc, argv);
    const QString name = QStringLiteral("test-listener");
    {
        QSqlDatabase listener = SideConnection(m_location, name);
        ASSERT_TRUE(listener.driver()->subscribeToNotification(QStringLiteral("vrd_tests")));
        int heard = 0;
        QObject::connect(listener.driver(), &QSqlDriver::notification, listener.driver(), [&heard] { ++heard; });
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            heard = 0;
            QString error;
            ASSERT_TRUE(c.change(*m_store, &error)) << error.toStdString();
            // Notifications come as the socket is read; nothing counts the time.
            const bool came = QTest::qWaitFor([&] { return heard > 0; }, c.heard ? 10000 : 500);
            EXPECT_EQ(came, c.heard);
        }
    }
    QSqlDatabase::removeDatabase(name);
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

// vrd-stat with `args`; its exit status (-1 when it did not end by itself),
// standard output and error in `output`.
int RunVrdStat(const QStringList &args, QString *output)
{
    QProcess process;
    process.start(QStringLiteral(VRD_BINARY_DIR "/cli/vrd-stat"), args);
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    *output = QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// vrd-stat on the server: init-db makes Tests once and refuses the second
// time, the other commands take the same URI, and no output shows the password.
TEST_P(PgStore, VrdStatInitDbCreatesTestsOnceAndTheCommandsUseTheServer)
{
    const QString uri = NewDatabase(1);
    const auto run = RunVrdStat;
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

// `init-db --grant` gives a service PC's role what it needs and no more: as
// that role a PC stores, reads and deletes rows and the kept count follows,
// but it cannot drop or change Tests nor set the count. The count's
// functions run as the owner with a search path of their own. A role's name
// is never spliced into a statement as typed.
TEST_P(PgStore, AGrantedRoleStoresAndReadsButCannotChangeTheTables)
{
    vrd::statistic::PgLocation owner;
    QString error;
    ASSERT_TRUE(vrd::statistic::PgLocation::Parse(m_location, &owner, &error));
    const QString role = QStringLiteral("vrd_pc_") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    Exec(m_location, QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD 'pc-password'").arg(role));
    // A database older than the download journal gets it with the grant.
    Exec(m_location, QStringLiteral("DROP TABLE IF EXISTS Downloads"));

    QString output;
    EXPECT_EQ(RunVrdStat({QStringLiteral("init-db"), QStringLiteral("--grant"), role, m_location}, &output), 0)
        << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("Роль %1 получила права").arg(role))) << output.toStdString();
    EXPECT_FALSE(output.contains(QStringLiteral("Создана таблица"))) << "Tests was there: kept, not made again";
    for (const QString &stranger : {QStringLiteral("nobody_here"), QStringLiteral("x\"; DROP TABLE Tests; --")}) {
        EXPECT_EQ(RunVrdStat({QStringLiteral("init-db"), QStringLiteral("--grant"), stranger, m_location}, &output), 1);
        EXPECT_TRUE(output.contains(QStringLiteral("нет роли"))) << output.toStdString();
    }

    const QString pc = QStringLiteral("postgresql://%1:pc-password@127.0.0.1:%2/%3")
                           .arg(role, QString::number(owner.port), owner.database);
    {
        const std::unique_ptr<TestStore> store = vrd::statistic::OpenTestStore(pc, &error);
        ASSERT_TRUE(store) << error.toStdString();
        int stored = 0;
        ASSERT_TRUE(store->StoreBlock({Row(QStringLiteral("004711"), 1, 45000), Row(QStringLiteral("004711"), 2, 45000),
                                       Row(QStringLiteral("004711"), 3, 45000)},
                                      &stored, &error))
            << error.toStdString();
        EXPECT_EQ(stored, 3);
        const std::vector<TestRow> rows = AllRows(*store);
        ASSERT_EQ(rows.size(), 3u);
        bool deleted = false;
        QList<qint64> keys;
        ASSERT_TRUE(store->ViewKeys({}, {}, 0, 10, &keys, &error)) << error.toStdString();
        ASSERT_TRUE(store->DeleteRow(keys.first(), &deleted, &error) && deleted) << error.toStdString();
        qint64 count = 0;
        ASSERT_TRUE(store->CountRows({}, &count, &error)) << error.toStdString();
        EXPECT_EQ(count, 2);
        vrd::statistic::DownloadEntry entry;
        entry.deviceId = QStringLiteral("004711");
        entry.started = entry.finished = QDateTime::currentDateTimeUtc();
        entry.outcome = vrd::statistic::DownloadEntry::Outcome::Stored;
        EXPECT_TRUE(store->RecordDownload(entry, &error)) << error.toStdString();
        QList<vrd::statistic::TerminalStatus> statuses;
        ASSERT_TRUE(store->TerminalStatuses(&statuses, &error)) << error.toStdString();
        ASSERT_EQ(statuses.size(), 1);
        EXPECT_TRUE(statuses[0].lastSuccess.has_value());
    }
    const QString name = QStringLiteral("test-granted-role");
    {
        QSqlDatabase db = SideConnection(pc, name);
        QSqlQuery query(db);
        for (const char *refused : {"DROP TABLE Tests", "ALTER TABLE Tests ADD COLUMN Extra integer",
                                    "UPDATE Tests_RowCount SET Rows = 0", "DELETE FROM Tests_RowCount",
                                    "UPDATE Tests SET Info = 'x'", "TRUNCATE Tests", "DELETE FROM Downloads",
                                    "UPDATE Downloads SET Reason = 'x'", "DROP TABLE Downloads"}) {
            EXPECT_FALSE(query.exec(QString::fromLatin1(refused))) << refused;
        }
    }
    QSqlDatabase::removeDatabase(name);
    {
        QSqlDatabase db = SideConnection(m_location, name);
        QSqlQuery query(db);
        ASSERT_TRUE(query.exec(QStringLiteral("SELECT proname, prosecdef, array_to_string(proconfig, ',') FROM pg_proc"
                                              " WHERE proname LIKE 'tests_rows_%' ORDER BY proname")));
        int functions = 0;
        while (query.next()) {
            ++functions;
            SCOPED_TRACE(query.value(0).toString().toStdString());
            EXPECT_TRUE(query.value(1).toBool());
            EXPECT_EQ(query.value(2).toString(), QStringLiteral("search_path=pg_catalog, public, pg_temp"));
        }
        EXPECT_EQ(functions, 3);
        query.finish();
        EXPECT_TRUE(query.exec(QStringLiteral("DROP OWNED BY %1").arg(role)));
        EXPECT_TRUE(query.exec(QStringLiteral("DROP ROLE %1").arg(role)));
    }
    QSqlDatabase::removeDatabase(name);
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

// The number of the lock every writer of Tests holds for its transaction:
// blocks, imports, and any other program that writes Tests beside ours.
constexpr qint64 kWritersLock = 0x5652445465737473LL;   // "VRDTests"

// Another PC's import holds the writers' lock and has stored a row with a
// high counter that is not committed yet. A block stored meanwhile waits for
// it, and its rows get counters above that row: `Counter` grows in the order
// rows are committed, whichever PC stores them.
TEST_P(PgStore, ABlockWaitsForAnotherWritersRowsAndGoesAboveThem)
{
    const QString name = QStringLiteral("test-other-writer");
    int stored = -1;
    QString failure;
    bool waited = false;
    {
        QSqlDatabase other = SideConnection(m_location, name);
        QSqlQuery query(other);
        ASSERT_TRUE(other.transaction());
        ASSERT_TRUE(query.prepare(QStringLiteral("SELECT pg_advisory_xact_lock(?)")));
        query.bindValue(0, kWritersLock);
        ASSERT_TRUE(query.exec()) << query.lastError().text().toStdString();
        ASSERT_TRUE(query.exec(QStringLiteral("INSERT INTO Tests (DeviceID, SerialNo, DateTime, Event, EventCode, Counter)"
                                              " VALUES ('000900', 1, 45000, 'x', 0, 5000)")))
            << query.lastError().text().toStdString();

        std::atomic<bool> done{false};
        std::thread download([&] {
            QString error;
            const std::unique_ptr<TestStore> store = vrd::statistic::OpenTestStore(m_location, &error);
            if (!store || !store->StoreBlock({Row(QStringLiteral("012345"), 1, 45001), Row(QStringLiteral("012345"), 2, 45001),
                                              Row(QStringLiteral("012345"), 3, 45001)},
                                             &stored, &error))
                failure = error;
            done = true;
        });
        // Until the block waits for a lock, or has gone by without waiting.
        for (int i = 0; i < 1000 && !waited && !done.load(); ++i) {
            waited = query.exec(QStringLiteral("SELECT COUNT(*) FROM pg_locks WHERE NOT granted")) && query.next()
                     && query.value(0).toLongLong() > 0;
            if (!waited)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        query.finish();
        EXPECT_TRUE(other.commit()) << other.lastError().text().toStdString();
        download.join();
    }
    QSqlDatabase::removeDatabase(name);
    EXPECT_TRUE(waited) << "the block was stored while another writer held the lock";
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    EXPECT_EQ(stored, 3);

    std::vector<std::pair<std::string, qint64>> counters;
    for (const TestRow &row : AllRows(*m_store))
        counters.emplace_back(QStringLiteral("%1/%2").arg(row.DeviceID).arg(row.SerialNo).toStdString(), row.Counter);
    const std::vector<std::pair<std::string, qint64>> expected = {
        {"000900/1", 5000}, {"012345/1", 5001}, {"012345/2", 5002}, {"012345/3", 5003}};
    EXPECT_EQ(counters, expected);
}

// The URI with server options added, as a site could set its own limits.
QString WithServerOptions(const QString &uri, const QString &options)
{
    return uri + (uri.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?')) + QStringLiteral("options=")
           + QString::fromLatin1(QUrl::toPercentEncoding(options));
}

// A PC whose network went silent in the middle of a write keeps the writers'
// lock only for a while: another PC's block waits the session's lock_timeout
// and then hears that the database is busy, instead of waiting without
// limit; once the server has ended the silent session (idle in its
// transaction too long), blocks go in again. Every connection carries such
// limits unless the URI says otherwise.
TEST_P(PgStore, APcGoneSilentMidWriteHoldsTheLockOnlyForAWhile)
{
    const QString name = QStringLiteral("test-silent-writer");
    {
        QSqlDatabase plain = SideConnection(m_location, name);
        QSqlQuery query(plain);
        for (const auto &[setting, value] :
             {std::pair{"lock_timeout", "30s"}, std::pair{"idle_in_transaction_session_timeout", "1min"}}) {
            ASSERT_TRUE(query.exec(QStringLiteral("SHOW %1").arg(QLatin1String(setting))) && query.next());
            EXPECT_EQ(query.value(0).toString(), QLatin1String(value)) << setting;
        }
    }
    QSqlDatabase::removeDatabase(name);

    bool busy = false;
    bool storedLater = false;
    QString failure;
    {
        QSqlDatabase silent =
            SideConnection(WithServerOptions(m_location, QStringLiteral("-c idle_in_transaction_session_timeout=2s")), name);
        QSqlQuery query(silent);
        ASSERT_TRUE(silent.transaction());
        ASSERT_TRUE(query.prepare(QStringLiteral("SELECT pg_advisory_xact_lock(?)")));
        query.bindValue(0, kWritersLock);
        ASSERT_TRUE(query.exec()) << query.lastError().text().toStdString();
        query.finish();
        // From here the PC says nothing more.

        QString error;
        const std::unique_ptr<TestStore> store =
            vrd::statistic::OpenTestStore(WithServerOptions(m_location, QStringLiteral("-c lock_timeout=300ms")), &error);
        ASSERT_TRUE(store) << error.toStdString();
        int stored = -1;
        busy = !store->StoreBlock({Row(QStringLiteral("012345"), 1, 45001)}, &stored, &error)
               && error.contains(QStringLiteral("база данных занята другим ПК, повторите позже"));
        failure = error;
        for (int i = 0; i < 150 && !storedLater; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            storedLater = store->StoreBlock({Row(QStringLiteral("012345"), 1, 45001)}, &stored, &error);
        }
        if (!storedLater)
            failure = error;
    }
    QSqlDatabase::removeDatabase(name);
    EXPECT_TRUE(busy) << failure.toStdString();
    EXPECT_TRUE(storedLater) << failure.toStdString();
    EXPECT_EQ(AllRows(*m_store).size(), 1u);
}

// `rows` result rows of one terminal made on the server itself, record
// numbers 1, 2, ...; the card field holds `piece` `times` over and the number.
void GenerateRows(const QString &location, int rows, const QString &piece, int times)
{
    Exec(location, QStringLiteral("INSERT INTO Tests (DeviceID, SerialNo, DateTime, Event, EventCode, Info, Counter)"
                                  " SELECT '012345', g, 45000 + g / 1440.0, 'Результат ниже порога.', 4,"
                                  " repeat('%1', %2) || g, g FROM generate_series(1, %3) AS g")
                       .arg(piece).arg(times).arg(rows));
}

// The server ends the connection while a view's rows are being handed over
// (a report printing, `vrd-stat list`). The call fails and says so; no row
// reaches the caller twice, as it would if the view were read again from its
// start on a new connection. The next call works on a new connection.
TEST_P(PgStore, AConnectionEndedAmidAViewFailsAndHandsNoRowOverTwice)
{
    constexpr int kRows = 20000;
    auto &store = static_cast<vrd::statistic::PgTestStore &>(*m_store);
    // Some 18 MB, more than the sockets of both ends hold: the server is still
    // sending when its connection ends.
    GenerateRows(m_location, kRows, QStringLiteral("карта "), 80);
    qint64 pid = 0;
    {
        QSqlQuery query(store.Database());
        ASSERT_TRUE(query.exec(QStringLiteral("SELECT pg_backend_pid()")) && query.next());
        pid = query.value(0).toLongLong();
    }

    QHash<qint64, int> seen;
    bool ended = false;
    QString error;
    const bool ok = store.ForEachRow(
        {},
        [&](const TestRow &row) {
            ++seen[row.SerialNo];
            if (!ended) {
                ended = true;
                // Waits until that backend is gone.
                Exec(m_server.other, QStringLiteral("SELECT pg_terminate_backend(%1, 10000)").arg(pid));
            }
            return true;
        },
        &error);
    EXPECT_TRUE(ended);
    EXPECT_FALSE(ok) << seen.size() << " rows handed over";
    EXPECT_TRUE(error.startsWith(QStringLiteral("Ошибка чтения базы данных: "))) << error.toStdString();
    QList<qint64> twice;
    for (auto it = seen.cbegin(); it != seen.cend(); ++it)
        if (it.value() > 1)
            twice << it.key();
    EXPECT_TRUE(twice.isEmpty()) << twice.size() << " record numbers handed over more than once, e.g. "
                                 << twice.value(0);

    EXPECT_EQ(AllRows(store).size(), std::size_t(kRows));
}

// A search the caller stops while the server still scans: the statement is
// cancelled on the server, the search ends as stopped instead of running to
// its end, and the connection serves the next statements (a cancel arriving
// late would fail the first of them).
TEST_P(PgStore, AStoppedSearchCancelsTheScanAndTheConnectionGoesOn)
{
    constexpr int kRows = 300000;
    auto &store = static_cast<vrd::statistic::PgTestStore &>(*m_store);
    GenerateRows(m_location, kRows, QStringLiteral("НЕТ ТАКОГО ТЕКС "), 12);

    TestStore::Search search;
    search.text = QStringLiteral("нет такого текста");
    QElapsedTimer sinceFirst;
    int asked = 0;
    search.keepGoing = [&] {
        if (!sinceFirst.isValid())
            sinceFirst.start();
        ++asked;
        return sinceFirst.elapsed() < 100;
    };
    qint64 key = 0;
    bool stopped = false;
    QString error;
    EXPECT_FALSE(store.FindRow({}, {}, -1, search, &key, &stopped, &error));
    EXPECT_TRUE(stopped) << "the scan ran to its end: " << error.toStdString();
    EXPECT_EQ(key, -1);
    EXPECT_EQ(error, QStringLiteral("Поиск остановлен.")) << error.toStdString();
    EXPECT_GT(asked, 1) << "asked only between statements";

    {
        QSqlQuery query(store.Database());
        ASSERT_TRUE(query.exec(QStringLiteral("SELECT count(*) FROM pg_sleep(0.2)")) && query.next())
            << query.lastError().text().toStdString();
    }
    qint64 rows = 0;
    ASSERT_TRUE(store.CountRows({}, &rows, &error)) << error.toStdString();
    EXPECT_EQ(rows, kRows);
    search.keepGoing = {};
    EXPECT_TRUE(store.FindRow({}, {}, -1, search, &key, &stopped, &error)) << error.toStdString();
    EXPECT_FALSE(stopped);
    EXPECT_EQ(key, -1);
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
    // What every connection gets unless the URI sets it: a time limit on
    // connecting, keepalives, and the session's limits on the server.
    const QString net = QStringLiteral(
        "keepalives=1;keepalives_idle=30;keepalives_interval=10;keepalives_count=3;tcp_user_timeout=60000");
    const QString limits = QStringLiteral("-c lock_timeout=30s -c idle_in_transaction_session_timeout=60s");
    const QString timeout = QStringLiteral("connect_timeout=10;") + net + QStringLiteral(";options='") + limits
                            + QLatin1Char('\'');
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
         QStringLiteral("sslmode='verify-full';connect_timeout='3';") + net + QStringLiteral(";options='") + limits
             + QLatin1Char('\''),
         QStringLiteral("postgresql://%D0%BA%D0%B0%D1%81%D1%81%D0%B0@host:1/%D1%81%D1%82%D0%B0%D1%82?sslmode=verify-full&connect_timeout=3")},
        {"postgresql://u:@[::1]:65535/vrd", true, QStringLiteral("u"), {}, QStringLiteral("::1"), 65535,
         QStringLiteral("vrd"), timeout, QStringLiteral("postgresql://u@[::1]:65535/vrd")},
        {"postgresql://host/vrd?sslpassword=key%20pass&sslmode=verify-full&sslkey=/k", true, {}, {},
         QStringLiteral("host"), 0, QStringLiteral("vrd"),
         QStringLiteral("sslpassword='key pass';sslmode='verify-full';sslkey='/k';") + timeout,
         QStringLiteral("postgresql://host/vrd?sslmode=verify-full&sslkey=%2Fk")},
        {"postgresql:///vrd?application_name=it%27s", true, {}, {}, {}, 0, QStringLiteral("vrd"),
         QStringLiteral("application_name='it\\'s';") + timeout, QStringLiteral("postgresql:///vrd?application_name=it%27s")},
        // The URI's own keepalive setting and server options win over ours.
        {"postgresql://host/vrd?keepalives_idle=5&options=-c%20lock_timeout%3D1s", true, {}, {},
         QStringLiteral("host"), 0, QStringLiteral("vrd"),
         QStringLiteral("keepalives_idle='5';connect_timeout=10;keepalives=1;keepalives_interval=10;keepalives_count=3;"
                        "tcp_user_timeout=60000;options='")
             + limits + QStringLiteral(" -c lock_timeout=1s'"),
         QStringLiteral("postgresql://host/vrd?keepalives_idle=5")},   // server options are not shown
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
        {"postgresql://u@h/d?sslmode=require&password=pw&x=1", "postgresql://u@h/d?sslmode=require&password=**&x=*"},
        {"postgresql://u@h/d?sslpassword=key-pass&sslkey=/k&Sslpassword=p", "postgresql://u@h/d?sslpassword=********&sslkey=/k&Sslpassword=*"},
        {"postgresql://u@h/d?%73slpassword=kp&sslmode=verify-full", "postgresql://u@h/d?%73slpassword=**&sslmode=verify-full"},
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

// Every stored row goes into every index of Tests. An index of DateTime
// alone, which databases made earlier have, is dropped when the store opens
// the database, since the order index by DateTime serves the same searches.
TEST_P(PgStore, AnIndexOfDateTimeAloneIsNeitherMadeNorKept)
{
    const QString name = QStringLiteral("test-side-index");
    const auto indexes = [&] {
        QStringList names;
        {
            QSqlDatabase db = SideConnection(m_location, name);
            QSqlQuery query(db);
            EXPECT_TRUE(query.exec(QStringLiteral("SELECT indexname FROM pg_indexes WHERE tablename = 'tests'"
                                                  " AND indexname IN ('tests_datetime', 'tests_orderdatetime')"
                                                  " ORDER BY indexname")));
            while (query.next())
                names << query.value(0).toString();
        }
        QSqlDatabase::removeDatabase(name);
        return names.join(QStringLiteral(", ")).toStdString();
    };
    EXPECT_EQ(indexes(), "tests_orderdatetime");

    Exec(m_location, QStringLiteral("CREATE INDEX Tests_DateTime ON Tests (DateTime)"));
    QString error;
    ASSERT_TRUE(m_store->Open(m_location, &error)) << error.toStdString();
    EXPECT_EQ(indexes(), "tests_orderdatetime");
}

} // namespace

namespace {

// The throw-away server's own log (scripts/pgtest.sh keeps it in its folder),
// or empty when the tests run against another server.
QString ServerLogPath()
{
    if (qEnvironmentVariableIsSet("VRD_TEST_PG"))
        return {};
    const QString data = vrd::testing::ReadLine(QStringLiteral(VRD_BINARY_DIR "/pgtest/data"));
    return data.isEmpty() ? QString() : data + QStringLiteral("/server.log");
}

QByteArray ReadFrom(const QString &path, qint64 offset)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(offset))
        return {};
    return file.readAll();
}

} // namespace

// An import the server refuses (here: a PC's role that may read Tests but
// not store rows) puts the statement that failed into the server's log, as a
// server set up as usual does. The card codes of the file stay out of it:
// the values go apart from the statements.
TEST_P(PgStore, AFailedImportLeavesNoCardCodeInTheServersLog)
{
    const QString log = ServerLogPath();
    if (log.isEmpty() || !QFileInfo::exists(log))
        GTEST_SKIP() << "the server's log is not at hand";
    vrd::statistic::PgLocation owner;
    QString error;
    ASSERT_TRUE(vrd::statistic::PgLocation::Parse(m_location, &owner, &error));
    const QString role = QStringLiteral("vrd_reader_") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    Exec(m_location, QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD 'reader-password'").arg(role));
    Exec(m_location, QStringLiteral("GRANT SELECT ON Tests, Tests_RowCount, Downloads TO %1").arg(role));

    std::vector<TestRow> rows;
    QStringList codes;
    for (int i = 0; i < 200; ++i) {
        TestRow row = Result(QStringLiteral("004711"), i, 45000 + i / 1440.0, 0.1, false);
        const QString code = QStringLiteral("%1-%2").arg(900 + i).arg(31415 + i * 7);
        row.Info = QString::fromUtf16(vrd::statistic::kCardLabel) + code + QLatin1Char('.');
        row.Counter = i + 1;
        codes << code;
        rows.push_back(row);
    }
    const QString file = m_dir.filePath(QStringLiteral("cards.mdb"));
    WriteExchangeFile(file, rows);

    const qint64 before = QFileInfo(log).size();
    {
        const QString pc = QStringLiteral("postgresql://%1:reader-password@127.0.0.1:%2/%3")
                               .arg(role, QString::number(owner.port), owner.database);
        const std::unique_ptr<TestStore> store = vrd::statistic::OpenTestStore(pc, &error);
        ASSERT_TRUE(store) << error.toStdString();
        const vrd::statistic::ExchangeFile::ImportResult imported = vrd::statistic::ExchangeFile::Import(*store, file);
        EXPECT_FALSE(imported.ok);
        EXPECT_TRUE(imported.error.contains(QStringLiteral("permission denied"))) << imported.error.toStdString();
    }
    EXPECT_TRUE(AllRows(*m_store).empty());

    // The server writes its log as it goes; the failure is in it.
    QByteArray written;
    for (int i = 0; i < 50 && !written.contains("permission denied"); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        written = ReadFrom(log, before);
    }
    ASSERT_TRUE(written.contains("permission denied")) << written.toStdString();
    for (const QString &code : std::as_const(codes))
        ASSERT_FALSE(written.contains(code.toUtf8())) << code.toStdString() << " in:\n" << written.left(2000).toStdString();
    Exec(m_location, QStringLiteral("DROP OWNED BY %1").arg(role));
    Exec(m_location, QStringLiteral("DROP ROLE %1").arg(role));
}

// A statement the server refuses says why in the server's words, and never
// with the value that was bound: a card code stays out of every message.
TEST_P(PgStore, AFailedStatementsMessageQuotesNoBoundValue)
{
    const QString card = QStringLiteral("777-31415");
    const struct {
        const char *what;
        QString setup;
        QString sql;
        QString sqlstate;
    } cases[] = {
        {"a text where a number goes", {}, QStringLiteral("SELECT ?::bigint"), QStringLiteral("22P02")},
        {"a value stored twice", QStringLiteral("CREATE TEMPORARY TABLE once (v text UNIQUE)"),
         QStringLiteral("INSERT INTO once VALUES (?), (?)"), QStringLiteral("23505")},
        {"a value a check refuses", QStringLiteral("CREATE TEMPORARY TABLE short (v text CHECK (length(v) < 3))"),
         QStringLiteral("INSERT INTO short VALUES (?)"), QStringLiteral("23514")},
        {"a value too long", QStringLiteral("CREATE TEMPORARY TABLE narrow (v varchar(3))"),
         QStringLiteral("INSERT INTO narrow VALUES (?)"), QStringLiteral("22001")},
    };
    const QString name = QStringLiteral("test-refused-values");
    {
        QSqlDatabase db = SideConnection(m_location, name);
        for (const auto &c : cases) {
            SCOPED_TRACE(c.what);
            QSqlQuery query(db);
            if (!c.setup.isEmpty()) {
                ASSERT_TRUE(query.exec(c.setup)) << query.lastError().text().toStdString();
            }
            ASSERT_TRUE(query.prepare(c.sql));
            for (int i = 0; i < c.sql.count(QLatin1Char('?')); ++i)
                query.bindValue(i, card);
            EXPECT_FALSE(query.exec());
            const QSqlError failure = query.lastError();
            EXPECT_EQ(failure.nativeErrorCode(), c.sqlstate);
            EXPECT_FALSE(failure.databaseText().trimmed().isEmpty());
            EXPECT_FALSE(failure.text().contains(card)) << failure.text().toStdString();
        }
    }
    QSqlDatabase::removeDatabase(name);
}

// What the server's types read as, NULL of each, and '?' as a value's place
// only outside quotes, quoted names, dollar quotes and comments.
TEST_P(PgStore, TheDriverReadsEachTypeAndPlacesValuesOnlyWhereMarked)
{
    const QByteArray bytes("\0\x01\xff'\\", 5);
    const QString text = QStringLiteral("Код карты: 1\t2\n'\"\\?$1");
    const struct {
        QString sql;
        QVariantList values;
        QMetaType::Type type;
        QVariant expected;   // null: NULL
    } cases[] = {
        {QStringLiteral("SELECT ?::int2"), {-7}, QMetaType::Int, -7},
        {QStringLiteral("SELECT ?::int4"), {42}, QMetaType::Int, 42},
        {QStringLiteral("SELECT ?::int8"), {qint64(1) << 40}, QMetaType::LongLong, qint64(1) << 40},
        {QStringLiteral("SELECT ?::float8"), {0.1}, QMetaType::Double, 0.1},
        {QStringLiteral("SELECT ?::float8"), {1e300}, QMetaType::Double, 1e300},
        {QStringLiteral("SELECT ?::float4"), {0.5}, QMetaType::Double, 0.5},
        {QStringLiteral("SELECT 'Infinity'::float8"), {}, QMetaType::Double, qInf()},
        {QStringLiteral("SELECT ?::numeric"), {QStringLiteral("12.50")}, QMetaType::Double, 12.5},
        {QStringLiteral("SELECT ?::text"), {text}, QMetaType::QString, text},
        {QStringLiteral("SELECT ?::varchar"), {QStringLiteral("ёж")}, QMetaType::QString, QStringLiteral("ёж")},
        {QStringLiteral("SELECT ?::bool"), {true}, QMetaType::Bool, true},
        {QStringLiteral("SELECT ?::bytea"), {bytes}, QMetaType::QByteArray, bytes},
        {QStringLiteral("SELECT ?::date"), {QDate(2026, 12, 14)}, QMetaType::QDate, QDate(2026, 12, 14)},
        {QStringLiteral("SELECT ?::timestamptz"), {QStringLiteral("2026-12-14 18:44:30.5+03")}, QMetaType::QDateTime,
         QDateTime(QDate(2026, 12, 14), QTime(15, 44, 30, 500), Qt::UTC)},
        {QStringLiteral("SELECT ?::text"), {QVariant()}, QMetaType::QString, {}},
        {QStringLiteral("SELECT ?::text"), {QString()}, QMetaType::QString, {}},
        {QStringLiteral("SELECT ?::int8"), {QVariant()}, QMetaType::LongLong, {}},
        {QStringLiteral("SELECT ?::float8"), {QVariant()}, QMetaType::Double, {}},
        {QStringLiteral("SELECT '?' || ?::text -- ?\n"), {QStringLiteral("x")}, QMetaType::QString, QStringLiteral("?x")},
        {QStringLiteral("SELECT ? /* ? */ || '''?''' || $q$?$q$"), {QStringLiteral("a")}, QMetaType::QString,
         QStringLiteral("a'?'?")},
        {QStringLiteral("SELECT \"?\" || ?::text FROM (SELECT 'b' AS \"?\") AS t"), {QStringLiteral("c")},
         QMetaType::QString, QStringLiteral("bc")},
        {QStringLiteral("SELECT ?::int8 + ?"), {2, 3}, QMetaType::LongLong, 5},
    };
    const QString name = QStringLiteral("test-driver-types");
    {
        QSqlDatabase db = SideConnection(m_location, name);
        for (const auto &c : cases) {
            SCOPED_TRACE(c.sql.toStdString());
            QSqlQuery query(db);
            ASSERT_TRUE(query.prepare(c.sql));
            for (int i = 0; i < c.values.size(); ++i)
                query.bindValue(i, c.values.at(i));
            ASSERT_TRUE(query.exec()) << query.lastError().text().toStdString();
            ASSERT_TRUE(query.next());
            const QVariant value = query.value(0);
            EXPECT_EQ(value.typeId(), c.type) << value.typeName();
            EXPECT_EQ(query.record().field(0).metaType().id(), c.type);
            EXPECT_EQ(value.isNull(), c.expected.isNull());
            if (!c.expected.isNull()) {
                EXPECT_EQ(value, c.expected) << value.toString().toStdString();
            }
        }
    }
    QSqlDatabase::removeDatabase(name);
}

// A query read row by row while another statement runs on the same
// connection loses none of its rows; numRowsAffected counts what a statement
// changed; a transaction a failure ended does not commit.
TEST_P(PgStore, TheDriverKeepsRowsAcrossStatementsAndRefusesACommitAfterAFailure)
{
    const QString name = QStringLiteral("test-driver-rows");
    {
        QSqlDatabase db = SideConnection(m_location, name);
        QSqlQuery rows(db);
        rows.setForwardOnly(true);
        ASSERT_TRUE(rows.exec(QStringLiteral("SELECT g FROM generate_series(1, 5000) AS g ORDER BY g")));
        qint64 sum = 0;
        int seen = 0;
        while (rows.next()) {
            sum += rows.value(0).toLongLong();
            if (++seen == 10) {
                QSqlQuery other(db);
                ASSERT_TRUE(other.exec(QStringLiteral("CREATE TEMPORARY TABLE t (v int)")));
                ASSERT_TRUE(other.exec(QStringLiteral("INSERT INTO t SELECT generate_series(1, 7)")));
                EXPECT_EQ(other.numRowsAffected(), 7);
            }
        }
        EXPECT_FALSE(rows.lastError().isValid());
        EXPECT_EQ(seen, 5000);
        EXPECT_EQ(sum, 5000LL * 5001 / 2);

        ASSERT_TRUE(db.transaction());
        QSqlQuery query(db);
        EXPECT_FALSE(query.exec(QStringLiteral("INSERT INTO t VALUES ('x')")));
        EXPECT_FALSE(db.commit());
        ASSERT_TRUE(query.exec(QStringLiteral("SELECT COUNT(*) FROM t")) && query.next());
        EXPECT_EQ(query.value(0).toLongLong(), 7);
    }
    QSqlDatabase::removeDatabase(name);
}

// A notification another connection sends reaches a connection that
// listens, with its payload, and one it sent itself says so.
TEST_P(PgStore, TheDriverDeliversNotifications)
{
    // Notifications come through the event loop.
    int argc = 1;
    char program[] = "test_teststore";
    char *argv[] = {program, nullptr};
    std::optional<QCoreApplication> application;
    if (!QCoreApplication::instance())
        application.emplace(argc, argv);
    const QString listener = QStringLiteral("test-driver-listener");
    const QString sender = QStringLiteral("test-driver-sender");
    {
        QSqlDatabase db = SideConnection(m_location, listener);
        QSqlDatabase other = SideConnection(m_location, sender);
        QSqlDriver *driver = db.driver();
        ASSERT_TRUE(driver->subscribeToNotification(QStringLiteral("Tests changed")));
        EXPECT_EQ(driver->subscribedToNotifications(), QStringList{QStringLiteral("Tests changed")});
        QList<std::tuple<QString, QSqlDriver::NotificationSource, QString>> heard;
        QObject::connect(driver, &QSqlDriver::notification, driver,
                         [&heard](const QString &channel, QSqlDriver::NotificationSource source, const QVariant &payload) {
                             heard.append({channel, source, payload.toString()});
                         });
        QSqlQuery send(other);
        ASSERT_TRUE(send.prepare(QStringLiteral("SELECT pg_notify(?, ?)")));
        send.bindValue(0, QStringLiteral("Tests changed"));
        send.bindValue(1, QStringLiteral("004711"));
        ASSERT_TRUE(send.exec());
        QSqlQuery own(db);
        ASSERT_TRUE(own.exec(QStringLiteral("NOTIFY \"Tests changed\", 'self'")));
        for (int i = 0; i < 100 && heard.size() < 2; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_EQ(heard.size(), 2);
        EXPECT_EQ(std::get<0>(heard[0]), QStringLiteral("Tests changed"));
        EXPECT_EQ(std::get<1>(heard[0]), QSqlDriver::OtherSource);
        EXPECT_EQ(std::get<2>(heard[0]), QStringLiteral("004711"));
        EXPECT_EQ(std::get<1>(heard[1]), QSqlDriver::SelfSource);
        EXPECT_EQ(std::get<2>(heard[1]), QStringLiteral("self"));
        EXPECT_TRUE(driver->unsubscribeFromNotification(QStringLiteral("Tests changed")));
        EXPECT_TRUE(driver->subscribedToNotifications().isEmpty());
    }
    QSqlDatabase::removeDatabase(listener);
    QSqlDatabase::removeDatabase(sender);
}
