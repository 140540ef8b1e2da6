// What only the SQLite file has: creating and finding stat.mdb, the checks
// and indexes of a file opened, the view's statement and its query plans.

#include "storetestfixture.h"

#include "statistic/core/sqliteteststore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QSqlRecord>

#include <cstdlib>
#include <functional>

using namespace storetest;
using vrd::statistic::SqliteTestStore;

namespace {

// Fixture that gives each test a freshly created stat.mdb in its own temporary folder, already
// open in m_store.
class TestStoreTest : public ::testing::Test
{
protected:
    // A failed ASSERT here stops the test before its body runs, and the error text from
    // CreateDatabase or Open is printed with it.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_path = m_dir.filePath(QStringLiteral("stat.mdb"));
        QString error;
        ASSERT_TRUE(SqliteTestStore::CreateDatabase(m_path, &error)) << error.toStdString();
        ASSERT_TRUE(m_store.Open(m_path, &error)) << error.toStdString();
    }

    // Stores one block through the open store and returns how many rows went in; EXPECT rather
    // than ASSERT lets the test go on, and the result stays -1 if StoreBlock never set the count.
    int Store(const QList<TestRow> &rows)
    {
        int stored = -1;
        QString error;
        EXPECT_TRUE(m_store.StoreBlock(rows, &stored, &error)) << error.toStdString();
        return stored;
    }

    // Members are destroyed in reverse order, so m_store closes before m_dir removes the folder
    // that holds its file.
    QTemporaryDir m_dir;
    QString m_path;
    SqliteTestStore m_store;
};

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

    // A second create on the same path must fail, name the path in its error and leave the file's
    // size and its row as they were.
    EXPECT_FALSE(SqliteTestStore::CreateDatabase(path, &error));
    EXPECT_TRUE(error.contains(path)) << error.toStdString();
    EXPECT_EQ(QFileInfo(path).size(), size);
    SqliteTestStore store;
    ASSERT_TRUE(store.Open(path, &error)) << error.toStdString();
    EXPECT_EQ(AllRows(store).size(), 1u);

    // CreateDatabase makes no missing folders, so a path under folders that do not exist fails.
    EXPECT_FALSE(SqliteTestStore::CreateDatabase(dir.filePath(QStringLiteral("no/such/folder/stat.mdb")), &error));
}

TEST(TestStoreOpen, RefusesWhatIsNoUsableTestDatabase)
{
    QTemporaryDir dir;
    // Each case builds something at path, or nothing at all, and names a part of the error text
    // that Open must give.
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
             // A few kilobytes of plain text; the expected words are SQLite's own message for a
             // file that is not a database.
             file.write(QByteArray("DeviceID;SerialNo\n012345;1\n").repeated(200));
         },
         QStringLiteral("file is not a database")},
        {"no Tests table", [](const QString &path) { ExecOn(path, QStringLiteral("CREATE TABLE Other (x)")); },
         QStringLiteral("нет таблицы Tests")},
        {"Tests without Counter",
         [](const QString &path) {
             // Every column except Counter, so the failure comes from a query that names Counter.
             ExecOn(path, QStringLiteral("CREATE TABLE Tests (DeviceID, SerialNo, DateTime, Event, EventCode,"
                                         " Info, Result)"));
         },
         QStringLiteral("no such column: Counter")},
        {"read-only file",
         [](const QString &path) {
             QString error;
             ASSERT_TRUE(SqliteTestStore::CreateDatabase(path, &error));
             // Read access only, for owner and group: Open must refuse the file instead of opening
             // one it could not write.
             ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
         },
         QStringLiteral("только для чтения")},
        {"folder", [](const QString &path) { ASSERT_TRUE(QDir().mkpath(path)); }, QStringLiteral("не файл")},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own subfolder, case0, case1 and so on, so one case's file cannot
        // affect the next.
        const QString path = dir.filePath(QStringLiteral("case%1/stat.mdb").arg(n++));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        c.make(path);
        // Recorded before Open, so the check after it can tell whether Open created a file.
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
    // The full set of columns but no index, as another program might create the table.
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
        // The same row twice in one block is stored once, even on a file that had no index of its
        // own before Open.
        ASSERT_TRUE(store.StoreBlock({row, row}, &stored, &error));
        EXPECT_EQ(stored, 1);
        // One card's rows are found along an index of their own.
        QSqlQuery query(store.Database());
        // Open must have added the index to the file; it is looked up by name in sqlite_master.
        ASSERT_TRUE(query.exec(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = 'Tests_Card'")));
        EXPECT_TRUE(query.next());
    }

    // A store that was never opened has no note to show.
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
    // The rows with counters 1 and 2 share device, number, time and event, so the file already
    // holds a repeat; counter 3 has another number.
    ExecOn(twice, QStringLiteral("INSERT INTO Tests VALUES ('000001', 1, 45000, 'x', 0, NULL, NULL, 1),"
                                 " ('000001', 1, 45000, 'x', 0, NULL, NULL, 2), ('000001', 2, 45000, 'x', 0, NULL, NULL, 3)"));
    const auto count = [](SqliteTestStore &store) { return AllRows(store).size(); };
    QString error;
    {
        SqliteTestStore store;
        ASSERT_TRUE(store.Open(twice, &error)) << error.toStdString();
        // The note names the file and carries the warning text, and all three rows stay.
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
        // The first two blocks bring only rows already stored, the third adds number 3 next to a
        // known row, and otherTime differs by one day in DateTime, is sent twice and goes in once.
        const std::vector<Case> cases = {
            {"a row stored twice already", {old}, 0},
            {"a block of known rows", {old, Row(QStringLiteral("000001"), 2, 45000, QStringLiteral("x"))}, 0},
            {"a new row with a known one", {old, fresh}, 1},
            {"a new row twice in one block", {otherTime, otherTime}, 1},
        };
        // A running total: 3 rows at first, 5 after the cases.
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
    // Number 3 went in during the cases, so the reopened store must still recognize it and store
    // nothing.
    ASSERT_TRUE(store.StoreBlock({Row(QStringLiteral("000001"), 3, 45000, QStringLiteral("x"))}, &stored, &error));
    EXPECT_EQ(stored, 0);
    EXPECT_EQ(count(store), 5u);
}

TEST(TestStoreOpen, PathWithQuoteBlanksCyrillicAndUriCharactersWorks)
{
    QTemporaryDir dir;
    // The folder and file names hold an apostrophe, blanks, Cyrillic letters and the characters #,
    // ?, = and %, which carry meaning in SQL quoting or in a URI, so the path has to reach the
    // file as plain text.
    const QString folder = dir.filePath(QStringLiteral("it's a папка #1 ?x=y 100%"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/база 'данных'.mdb");
    QString error;
    ASSERT_TRUE(SqliteTestStore::CreateDatabase(path, &error)) << error.toStdString();
    {
        SqliteTestStore store;
        ASSERT_TRUE(store.Open(path, &error)) << error.toStdString();
        // Path gives back the path exactly as it was passed to Open.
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
    // 20 blocks of 15 rows, numbers 0 to 299, one day apart per block.
    for (int block = 0; block < 20; ++block) {
        QList<TestRow> rows;
        for (int i = 0; i < 15; ++i)
            rows << Row(QStringLiteral("000001"), block * 15 + i, 45000 + block);
        ASSERT_TRUE(store.StoreBlock(rows, &stored, &error));
    }
    store.Close();
    EXPECT_FALSE(store.IsOpen());
    // Only the main file is left after Close, with no SQLite journal or log file beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("stat.mdb")});

    // Only the main file is copied, as a user would move it; every row is in it.
    const QString copy = dir.filePath(QStringLiteral("copy.mdb"));
    ASSERT_TRUE(QFile::copy(path, copy));
    // QFile::copy carries the source's permissions over; owner read and write are set explicitly
    // so that Open, which refuses read-only files, accepts the copy.
    ASSERT_TRUE(QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    // The same store object opens again after Close, this time on the copy, and must see all 300
    // rows.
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
    // SQLite's busy_timeout is given in milliseconds, so the store must wait at least one second
    // for a lock held elsewhere before it gives up.
    EXPECT_GE(query.value(0).toInt(), 1000);
}

// ---- search order ------------------------------------------------------------

TEST(TestStoreSearch, ProgramFolderThenUserThenSystem)
{
    QTemporaryDir root;
    const QString program = root.filePath(QStringLiteral("bin"));
    const QString user = root.filePath(QStringLiteral("user-data"));
    const QString system = root.filePath(QStringLiteral("system-data"));
    // Saved so the variable can be restored, or unset, at the end; on Linux QStandardPaths takes
    // the user's data folder from XDG_DATA_HOME.
    const QByteArray savedXdg = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", user.toUtf8());

    // Candidates puts stat.mdb in the program folder first, then StatisticVRD/stat.mdb under the
    // user's data folder and then under the system's.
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
            // Every candidate is removed first, so files from the previous case do not count, and
            // each folder is made so that CreateDatabase can write there.
            QFile::remove(candidates[i]);
            ASSERT_TRUE(QDir().mkpath(QFileInfo(candidates[i]).path()));
            QString error;
            if (present[i]) {
                ASSERT_TRUE(SqliteTestStore::CreateDatabase(candidates[i], &error)) << error.toStdString();
            }
        }
        SqliteTestStore store;
        QString opened, error;
        // OpenFirst succeeds exactly when some candidate opens, and it reports which one in
        // opened.
        EXPECT_EQ(store.OpenFirst(candidates, &opened, &error), c.expected >= 0);
        if (c.expected >= 0) {
            EXPECT_EQ(opened, candidates[c.expected]);
            EXPECT_EQ(store.Path(), candidates[c.expected]);
        } else {
            // When nothing can be opened, the error lists every path tried.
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

    // qgetenv gives a null array for an unset variable, so a variable that was unset is unset
    // again instead of being set to empty.
    if (savedXdg.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", savedXdg);
}

TEST(TestStoreView, StatementBindsValuesAndAcceptsOnlyColumnOrders)
{
    ViewFilter filter;
    // A device id shaped like an SQL statement; it may reach the query only as a bound value.
    filter.DeviceID = QStringLiteral("0'; DROP TABLE Tests; --");
    filter.UseDates = true;
    filter.From = QDate(2025, 3, 1);
    filter.To = QDate(2025, 3, 7);
    filter.ResultsOnly = true;
    const SqliteTestStore::Statement statement = SqliteTestStore::ViewStatement(filter);
    EXPECT_FALSE(statement.sql.contains(QStringLiteral("DROP")));
    // The bound values come in this order: From, the day after To, then the device id; the bound
    // of 2025-03-08 lets 7 March count in full.
    EXPECT_EQ(statement.values,
              (QVariantList{ToOleDate(QDate(2025, 3, 1)), ToOleDate(QDate(2025, 3, 8)), filter.DeviceID}));
    // With no order given, the view sorts by device, counter, time and number.
    EXPECT_TRUE(statement.sql.endsWith(QStringLiteral("ORDER BY DeviceID, Counter, DateTime, SerialNo")));

    struct Case {
        QString orderBy;
        QString expected;
    };
    // An order is accepted only as column names, each with an optional ASC or DESC, and is written
    // back in the columns' own spelling with the direction in capitals; anything else, such as a
    // second statement, a subquery or a trailing comma, falls back to the default order.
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

// Every row of one card among a million is read along the card index, not
// along the events' index (most rows are tests) nor the whole table.
TEST_F(TestStoreTest, OneCardsRowsAreReadAlongTheCardIndex)
{
    QList<TestRow> rows;
    for (int i = 0; i < 300; ++i) {
        // Info names one of 50 card codes, 142-20000 to 142-20049, so each card appears on 300 /
        // 50 = 6 rows; card 142-20010 is on rows 10, 60, ... 260.
        TestRow row = Result(QStringLiteral("000001"), i, 45000 + i * 0.1, 0.1, i % 2);
        row.Info = QStringLiteral("Концентрация: 0.10 мг/л. Код карты: 142-%1.").arg(20000 + i % 50);
        rows << row;
    }
    Store(rows);
    ViewFilter card;
    card.Card = QStringLiteral("142-20010");
    ViewFilter narrowed = card;
    narrowed.DeviceID = QStringLiteral("000001");
    narrowed.UseDates = true;
    // OLE date 45000 is 15 March 2023 and the last stamp is 45029.9, so this range holds every
    // row; the narrowed filter must find the same six rows and still go through Tests_Card.
    narrowed.From = QDate(2023, 3, 15);
    narrowed.To = QDate(2023, 4, 30);
    narrowed.ResultsOnly = true;
    for (const ViewFilter &filter : {card, narrowed}) {
        const SqliteTestStore::Statement statement = SqliteTestStore::ViewStatement(filter);
        QSqlQuery query(m_store.Database());
        ASSERT_TRUE(query.prepare(QStringLiteral("EXPLAIN QUERY PLAN ") + statement.sql))
            << query.lastError().text().toStdString();
        for (const QVariant &value : statement.values)
            query.addBindValue(value);
        ASSERT_TRUE(query.exec()) << query.lastError().text().toStdString();
        QString plan;
        while (query.next())
            plan += query.value(3).toString() + QLatin1Char('\n');
        EXPECT_TRUE(plan.contains(QStringLiteral("USING INDEX Tests_Card"))) << plan.toStdString();
        EXPECT_EQ(AllRows(m_store, filter).size(), 6u);
    }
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
        // Named placeholders are bound by name and positional ones by index, so each statement
        // runs whichever placeholder style it uses.
        const QRegularExpression named(QStringLiteral(":\\w+"));
        for (const QRegularExpressionMatch &match : named.globalMatch(sql))
            query.bindValue(match.captured(), QVariant());
        for (int i = 0; i < sql.count(QLatin1Char('?')); ++i)
            query.bindValue(i, QVariant());
        ASSERT_TRUE(query.exec()) << query.lastError().text().toStdString();
        QString plan;
        while (query.next())
            plan += query.value(3).toString() + QLatin1Char('\n');
        // Any step that scans Tests fails the check, a scan along an index included, since its
        // text starts the same way.
        EXPECT_FALSE(plan.contains(QStringLiteral("SCAN Tests"))) << sql.toStdString() << "\n" << plan.toStdString();
    }
}

} // namespace
