/*
 * Tests the exchange-file export and import of a SqliteTestStore, and the ExchangeGuard that
 * limits a connection reading a foreign file. Each fixture test gets a fresh temporary folder
 * holding a newly created stat.mdb opened on `store`. The helpers compare results through that
 * store: every column of Tests, its row count, its tables and attached schemas, and the folder's
 * file list. Exchange files are read back on throwaway connections. Crash cases run the export or
 * import in a forked child, under a file-size limit or killed mid-way, then check the folder and
 * Tests from the parent.
 */
#include "exchangefiles.h"
#include "statistic/core/exchangefile.h"
#include "statistic/core/exchangeguard.h"
#include "statistic/core/oledate.h"
#include "statistic/core/sqliteteststore.h"
#include "tests/support/otheraccount.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

#include <gtest/gtest.h>

#include <csignal>
#include <set>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>

using namespace vrd::statistic;

namespace {

using Identity = std::tuple<QString, qint64>;   // DeviceID, SerialNo: unique in these tests

// Builds one row for the given terminal and record number. Code 4 gets the below-threshold event
// text, an Info text and Result 0.0. Every other code gets the power-on text and leaves Info and
// Result unset, so they are stored as null.
TestRow Row(const QString &device, qint64 serial, const QDateTime &when, int code = 4)
{
    TestRow row;
    row.DeviceID = device;
    row.SerialNo = serial;
    // DateTime is kept as an OLE date number, the form the store and the exchange file both hold.
    row.DateTime = ToOleDate(when);
    row.EventCode = code;
    row.Event = code == 4 ? QStringLiteral("Результат ниже порога.") : QStringLiteral("Включение.");
    if (code == 4) {
        row.Info = QStringLiteral("0.00 мг/л");
        row.Result = 0.0;
    }
    return row;
}

// Runs `each` over the rows of a query on a file of its own connection.
void ReadFile(const QString &path, const QString &sql, const std::function<void(const QSqlQuery &)> &each,
              QString *error = nullptr)
{
    // A fresh UUID per call keeps this connection name apart from the store's connection and from
    // any other ReadFile.
    const QString name = QUuid::createUuid().toString();
    {
        // The inner block destroys the database handle and the query before removeDatabase runs;
        // Qt warns, and keeps the connection, if they are still alive then.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        QSqlQuery query(db);
        // When the open or the statement fails, no row reaches `each`; `error`, if given, receives
        // the query's last error text.
        if (!db.open() || !query.exec(sql)) {
            if (error)
                *error = query.lastError().text();
        } else {
            while (query.next())
                each(query);
        }
    }
    QSqlDatabase::removeDatabase(name);
}

// Returns the set of (DeviceID, SerialNo) pairs in the file's TestsExport. A set ignores the row
// order and collapses repeats, so it compares directly with the expected sets.
std::set<Identity> FileRows(const QString &path)
{
    std::set<Identity> rows;
    ReadFile(path, QStringLiteral("SELECT DeviceID, SerialNo FROM TestsExport"), [&](const QSqlQuery &q) {
        rows.emplace(q.value(0).toString(), q.value(1).toLongLong());
    });
    return rows;
}

// `dir` is declared before `store`, so the store is destroyed, and its connection closed, before
// the temporary folder is removed.
struct ExchangeFixture : ::testing::Test {
    QTemporaryDir dir;
    SqliteTestStore store;
    QString storePath;

    void SetUp() override
    {
        // The path is kept so tests can reopen stat.mdb in a child process and name it as a
        // refused export target.
        storePath = dir.filePath(QStringLiteral("stat.mdb"));
        QString error;
        ASSERT_TRUE(SqliteTestStore::CreateDatabase(storePath, &error)) << error.toStdString();
        ASSERT_TRUE(store.Open(storePath, &error)) << error.toStdString();
    }

    // Fails the test unless StoreBlock succeeds and reports every row as stored, so a silently
    // skipped row cannot pass.
    void Store(SqliteTestStore &into, const QList<TestRow> &rows)
    {
        int stored = 0;
        QString error;
        ASSERT_TRUE(into.StoreBlock(rows, &stored, &error)) << error.toStdString();
        ASSERT_EQ(stored, rows.size());
    }

    // Rows first..last of four terminals, written by the engine (fast).
    static void Fill(SqliteTestStore &into, qint64 first, qint64 last)
    {
        // The recursive CTE yields n from `first` to `last` inclusive. Each n becomes one row:
        // DeviceID is printf('%06d', 200000 + n % 4), giving four terminals; SerialNo is n, so
        // identities never repeat; DateTime is 45000 plus n minutes in OLE days; Counter is n + 1.
        // For example, n = 5 gives "200001", SerialNo 5, 45000.00347, Counter 6.
        QSqlQuery query(into.Database());
        ASSERT_TRUE(query.prepare(QStringLiteral(
            "INSERT INTO Tests (DeviceID, SerialNo, DateTime, Event, EventCode, Info, Result, Counter)"
            " WITH RECURSIVE s(n) AS (SELECT ? UNION ALL SELECT n + 1 FROM s WHERE n < ?)"
            " SELECT printf('%06d', 200000 + n % 4), n, 45000.0 + n / 1440.0, 'Результат ниже порога.', 4,"
            " '0.00 мг/л', 0.0, n + 1 FROM s")));
        // The two positional parameters bind in order, first then last.
        query.addBindValue(first);
        query.addBindValue(last);
        ASSERT_TRUE(query.exec()) << query.lastError().text().toStdString();
    }

    // Every row of Tests, all columns, in a fixed order: "unchanged" means equal.
    static QStringList Snapshot(SqliteTestStore &of)
    {
        // The ORDER BY over all key columns makes the list independent of storage order, so two
        // snapshots are equal exactly when the table content is.
        QStringList rows;
        QSqlQuery query(of.Database());
        EXPECT_TRUE(query.exec(QStringLiteral(
            "SELECT DeviceID, SerialNo, DateTime, Event, EventCode, Info, Result, Counter FROM Tests"
            " ORDER BY DeviceID, SerialNo, DateTime, Event, Counter")));
        while (query.next()) {
            QStringList cells;
            for (int i = 0; i < 8; ++i)
                cells << (query.isNull(i) ? QStringLiteral("<null>") : query.value(i).toString());
            rows << cells.join(QLatin1Char('|'));
        }
        return rows;
    }

    static qint64 Count(SqliteTestStore &of)
    {
        QSqlQuery query(of.Database());
        // EXPECT rather than ASSERT because the helper returns a value; after a failure, value(0)
        // is invalid and converts to 0.
        EXPECT_TRUE(query.exec(QStringLiteral("SELECT COUNT(*) FROM Tests")) && query.next());
        return query.value(0).toLongLong();
    }

    // The tables of stat.mdb and the schemas on the connection: an import or
    // export must leave both as they were.
    static QStringList Leftovers(SqliteTestStore &of)
    {
        // An import or export that attached the exchange file, or left a working table behind,
        // shows up here as an extra schema or table name.
        QStringList names;
        QSqlQuery query(of.Database());
        EXPECT_TRUE(query.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'")));
        while (query.next())
            names << query.value(0).toString();
        EXPECT_TRUE(query.exec(QStringLiteral("PRAGMA database_list")));
        while (query.next())
            names << QStringLiteral("schema:") + query.value(1).toString();
        return names;
    }

    // The files of the folder, the open database's own log files aside.
    QStringList FolderEntries() const
    {
        // Hidden is needed because export temporaries start with a dot. The list comes sorted by
        // name, the order the expected lists are written in.
        QStringList files = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
        // The WAL and shared-memory files come and go with the store's connection, so they are
        // left out of every comparison.
        files.removeAll(QStringLiteral("stat.mdb-wal"));
        files.removeAll(QStringLiteral("stat.mdb-shm"));
        return files;
    }
};

// A name that would break any statement the path were written into.
const QString kOddName = QStringLiteral("обмен 'Иванов' 2 .mdb");

// Exports three rows to a path with spaces and quotes, checks the file stands alone, then imports
// it into a second database that already knows two of the rows, twice, and then back into the
// source.
TEST_F(ExchangeFixture, RoundTripKeepsEveryColumnAndSkipsKnownRows)
{
    const QDateTime t0(QDate(2026, 3, 1), QTime(8, 0));
    QList<TestRow> rows = {Row(QStringLiteral("000123"), 1, t0), Row(QStringLiteral("000123"), 2, t0.addSecs(60), 0),
                           Row(QStringLiteral("777777"), 5, t0.addSecs(120))};
    // rows[1] is code 0, so it has null Info and null Result.
    rows[1].Info.reset();
    Store(store, rows);
    const QString file = dir.filePath(kOddName);
    // A default ViewFilter selects the whole table.
    const ExchangeFile::ExportResult exported = ExchangeFile::Export(store, file, {});
    ASSERT_TRUE(exported.ok) << exported.error.toStdString() << exported.detail.toStdString();
    EXPECT_EQ(exported.rows, 3);
    EXPECT_EQ(ExchangeFile::ExportedMessage(exported.rows), QStringLiteral("Экспортировано 3 записей."));

    // A plain self-contained file: no journal beside it, no temporary left.
    EXPECT_EQ(FolderEntries(), QStringList({QStringLiteral("stat.mdb"), kOddName}));
    QString journal;
    // The journal mode is read on a separate connection; "delete" means the file is not in WAL
    // mode, so it needs no -wal or -shm file beside it.
    ReadFile(file, QStringLiteral("PRAGMA journal_mode"), [&](const QSqlQuery &q) { journal = q.value(0).toString(); });
    EXPECT_EQ(journal, QStringLiteral("delete"));

    // Into a second database that already holds one of the rows, under
    // another counter: that row is found by its identity and skipped.
    const QString otherPath = dir.filePath(QStringLiteral("other.mdb"));
    SqliteTestStore other;
    QString error;
    ASSERT_TRUE(SqliteTestStore::CreateDatabase(otherPath, &error));
    ASSERT_TRUE(other.Open(otherPath, &error));
    // The record number of rows[1] came back with another time (the
    // terminal's log was cleared meanwhile): that is another row.
    TestRow sameNumberOtherTime = rows[1];
    sameNumberOtherTime.DateTime = ToOleDate(t0.addDays(-30));
    // `other` holds 555555 #9, rows[0], rows[2] and an 000123 #2 with a different DateTime, under
    // its own counters. Importing the 3 file rows adds only rows[1], because a matching DeviceID
    // and SerialNo with a different DateTime does not count as known.
    Store(other, {Row(QStringLiteral("555555"), 9, t0), rows[0], rows[2], sameNumberOtherTime});   // counters 1..4

    ExchangeFile::ImportResult imported = ExchangeFile::Import(other, file);
    ASSERT_TRUE(imported.ok) << imported.error.toStdString();
    EXPECT_EQ(imported.total, 3);
    EXPECT_EQ(imported.added, 1);
    EXPECT_EQ(ExchangeFile::ImportedMessage(imported.total, imported.added),
              QStringLiteral("Импортировано 3 записей. Из них новых 1."));

    // The new row arrives with every column of the file, its counter included.
    const QStringList source = Snapshot(store);
    const QStringList merged = Snapshot(other);
    // The 4 rows already there plus the single new one.
    EXPECT_EQ(merged.size(), 5);
    // Snapshot sorts by DeviceID and SerialNo, so source[1] is 000123 #2; finding its exact line
    // shows the counter was copied from the file, not assigned anew.
    EXPECT_TRUE(merged.contains(source[1])) << source[1].toStdString();   // 000123 #2: null Info and Result, counter 2

    // Again: everything is known now.
    imported = ExchangeFile::Import(other, file);
    ASSERT_TRUE(imported.ok) << imported.error.toStdString();
    EXPECT_EQ(imported.total, 3);
    EXPECT_EQ(imported.added, 0);
    // A second import of the same file leaves every column of `other` unchanged.
    EXPECT_EQ(Snapshot(other), merged);

    // A file exported from the same database adds nothing.
    imported = ExchangeFile::Import(store, file);
    ASSERT_TRUE(imported.ok) << imported.error.toStdString();
    EXPECT_EQ(imported.added, 0);
    EXPECT_EQ(Snapshot(store), source);

    // The device list learns the terminals that came only from the file.
    QStringList ids;
    // The expected device list is in ascending order.
    ASSERT_TRUE(other.DeviceIds(&ids, &error));
    EXPECT_EQ(ids, QStringList({QStringLiteral("000123"), QStringLiteral("555555"), QStringLiteral("777777")}));
    // Only the store's own two tables and the main schema remain: the file was detached and no
    // working table was left.
    EXPECT_EQ(Leftovers(other),
              QStringList({QStringLiteral("Tests"), QStringLiteral("Downloads"), QStringLiteral("schema:main")}));
}

// Which rows an export takes, and whether the view would let it start.
TEST_F(ExchangeFixture, ExportTakesDateRangeAndTerminalButNotResultsOnly)
{
    // `From` is the day and `To` the next day. The expected sets show the range runs from the
    // first midnight up to and including the midnight after `To`: a3 at that midnight is in, while
    // a1 one second before and a4 one second after are out.
    const QDate day(2026, 3, 10);
    const QDateTime midnight(day, QTime(0, 0));
    const QString a = QStringLiteral("111111"), b = QStringLiteral("222222");
    Store(store, {
        Row(a, 1, midnight.addSecs(-1)),          // the evening before the range
        Row(a, 2, midnight),                      // first moment of the range
        Row(a, 3, midnight.addDays(2), 0),        // midnight after the last day: still in
        Row(a, 4, midnight.addDays(2).addSecs(1)),// a second later: out
        Row(b, 1, midnight.addSecs(3600), 0),     // b has no results in the range
        Row(b, 2, midnight.addDays(5)),
    });
    // b's other events in the range, one of every code that is no result.
    std::set<Identity> bEvents = {{b, 1}};
    QList<TestRow> events;
    for (int code : {1, 2, 3, 6, 7, 8, 9, 10, 11}) {
        events << Row(b, 100 + code, midnight.addSecs(3600 + code), code);
        bEvents.emplace(b, 100 + code);
    }
    Store(store, events);
    // Takes `rows` by value, so the expected sets are combined without changing either argument.
    const auto with = [](std::set<Identity> rows, const std::set<Identity> &more) {
        rows.insert(more.begin(), more.end());
        return rows;
    };
    // An empty `device` stands for every terminal.
    const auto range = [&](const QString &device, bool resultsOnly) {
        ViewFilter filter;
        filter.UseDates = true;
        filter.From = day;
        filter.To = day.addDays(1);
        filter.DeviceID = device;
        filter.ResultsOnly = resultsOnly;
        return filter;
    };
    ViewFilter all;
    ViewFilter allResults;
    allResults.ResultsOnly = true;
    ViewFilter fromOnly;
    fromOnly.UseDates = true;
    // `To` is left unset, so the range has no end: a3, a4 and b2 qualify, while b's earlier events
    // fall before `From`.
    fromOnly.From = day.addDays(2);

    // `viewHasRows` is what HasRows must report for the filter; `exported` is the exact identity
    // set the file must hold.
    struct Case {
        const char *name;
        ViewFilter filter;
        bool viewHasRows;
        std::set<Identity> exported;
    };
    // ResultsOnly changes what HasRows reports but never the export: the b cases export all of b's
    // events even when the view would show none.
    const std::vector<Case> cases = {
        {"toggle released, every terminal: whole table", all, true,
         with({{a, 1}, {a, 2}, {a, 3}, {a, 4}, {b, 2}}, bEvents)},
        {"results only does not narrow the export", allResults, true,
         with({{a, 1}, {a, 2}, {a, 3}, {a, 4}, {b, 2}}, bEvents)},
        {"range, every terminal", range({}, false), true, with({{a, 2}, {a, 3}}, bEvents)},
        {"range and results only: all events of the range", range({}, true), true, with({{a, 2}, {a, 3}}, bEvents)},
        {"range and terminal", range(a, false), true, {{a, 2}, {a, 3}}},
        {"range, terminal without results, results only: view empty", range(b, true), false, bEvents},
        {"open end of the range", fromOnly, true, {{a, 3}, {a, 4}, {b, 2}}},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Starts at the opposite of the expected answer, so a HasRows that never writes its output
        // fails the check.
        bool hasRows = !c.viewHasRows;
        QString error;
        ASSERT_TRUE(store.HasRows(c.filter, &hasRows, &error)) << error.toStdString();
        EXPECT_EQ(hasRows, c.viewHasRows);
        // Every case writes to its own file, so one export's rows cannot show up in the next
        // case's check.
        const QString file = dir.filePath(QStringLiteral("case%1.mdb").arg(++n));
        const ExchangeFile::ExportResult exported = ExchangeFile::Export(store, file, c.filter);
        ASSERT_TRUE(exported.ok) << exported.error.toStdString();
        EXPECT_EQ(exported.rows, static_cast<qint64>(c.exported.size()));
        EXPECT_EQ(FileRows(file), c.exported);
    }
}

TEST_F(ExchangeFixture, ExportReplacesAnExistingFileButNeverTheDatabase)
{
    // One row makes it possible to see, afterwards, that nothing in Tests changed.
    Store(store, {Row(QStringLiteral("000001"), 1, QDateTime(QDate(2026, 1, 1), QTime(9, 0)))});
    const QStringList before = Snapshot(store);

    const QString file = dir.filePath(QStringLiteral("old.mdb"));
    {
        QFile old(file);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an older export, or anything else");
    }
    // The target holds plain text; the export replaces it with a database holding the single row.
    ExchangeFile::ExportResult exported = ExchangeFile::Export(store, file, {});
    ASSERT_TRUE(exported.ok) << exported.error.toStdString();
    EXPECT_EQ(FileRows(file).size(), 1u);

    struct Case {
        const char *name;
        QString path;
    };
    // The folder must exist before the case that targets it by name.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.mdb")));
    const std::vector<Case> refused = {
        {"the open database itself", storePath},
        {"the same file by another name", dir.filePath(QStringLiteral("./sub/../stat.mdb"))},
        {"its write-ahead log", storePath + QStringLiteral("-wal")},
        {"a folder of that name", dir.filePath(QStringLiteral("folder.mdb"))},
        {"a folder that does not exist", dir.filePath(QStringLiteral("missing/x.mdb"))},
    };
    // `sub` is made before the loop so that "./sub/../stat.mdb" resolves to stat.mdb itself rather
    // than failing on a missing folder.
    QDir(dir.path()).mkdir(QStringLiteral("sub"));
    // Each of these targets must be refused with cannotCreate, the fixed message and a non-empty
    // detail text.
    for (const Case &c : refused) {
        SCOPED_TRACE(c.name);
        exported = ExchangeFile::Export(store, c.path, {});
        EXPECT_FALSE(exported.ok);
        EXPECT_TRUE(exported.cannotCreate);
        EXPECT_EQ(exported.error, QStringLiteral("Невозможно создать базу данных!"));
        EXPECT_FALSE(exported.detail.isEmpty());
    }
    // No refused target touched Tests. The write that follows shows the export left no transaction
    // or lock on the store.
    EXPECT_EQ(Snapshot(store), before);
    QString error;
    EXPECT_TRUE(store.StoreBlock({Row(QStringLiteral("000001"), 2, QDateTime::currentDateTime())}, nullptr, &error))
        << error.toStdString();
}

// Every malformed file is refused with the import error prefix plus a text naming the problem, and
// neither Tests nor the store's tables and schemas change.
TEST_F(ExchangeFixture, BadFilesAreRefusedAndTestsStaysAsItWas)
{
    Store(store, {Row(QStringLiteral("000001"), 1, QDateTime(QDate(2026, 1, 1), QTime(9, 0)))});
    const QStringList before = Snapshot(store);
    const QStringList tables = Leftovers(store);

    // Seven of the eight TestsExport columns; `table` appends Counter, and two cases build a table
    // without it or with one column more.
    const QString columns = QStringLiteral("DeviceID TEXT, SerialNo INTEGER, DateTime REAL, Event TEXT,"
                                           " EventCode INTEGER, Info TEXT, Result REAL");
    // A valid row for terminal 000002 with record number 1, null Info and Counter 7.
    const QString good = QStringLiteral("'000002', 1, 46000.5, 'x', 4, NULL, 0.5, 7");
    const QString table = QStringLiteral("CREATE TABLE TestsExport (") + columns + QStringLiteral(", Counter INTEGER)");
    // A good row, then `bad` as the file's second row, then another good one.
    const auto amid = [&](const QString &bad) {
        // Schema, a good row, the bad row, another good row: the bad one is always row 2 of the
        // file, the number the expected texts quote.
        return QStringList{table, QStringLiteral("INSERT INTO TestsExport VALUES (") + good + QStringLiteral(")"),
                           QStringLiteral("INSERT INTO TestsExport VALUES (") + bad + QStringLiteral(")"),
                           QStringLiteral("INSERT INTO TestsExport VALUES ('000003', 5, 46001.5, 'y', 0, NULL, NULL, 9)")};
    };
    struct Case {
        const char *name;
        QStringList sql;          // builds the file; empty: a text file
        const char *engineSays;   // part of the text after the line break
    };
    // `engineSays` need only be contained in the error, so a case may list just the distinctive
    // tail of the text.
    const std::vector<Case> cases = {
        {"a text file", {}, "not a database"},
        {"a database without TestsExport",
         {QStringLiteral("CREATE TABLE Tests (") + columns + QStringLiteral(", Counter INTEGER)")},
         "В файле нет таблицы TestsExport."},
        {"TestsExport without Counter",
         {QStringLiteral("CREATE TABLE TestsExport (") + columns + QStringLiteral(")")}, "TestsExport"},
        {"TestsExport with a column more",
         {QStringLiteral("CREATE TABLE TestsExport (") + columns + QStringLiteral(", Counter INTEGER, Extra TEXT)"),
          QStringLiteral("INSERT INTO TestsExport VALUES (") + good + QStringLiteral(", 'x')")},
         "TestsExport"},
        // One bad row among good ones: none of them goes in, wherever it sorts.
        {"a row without a terminal number, sorting first", amid(QStringLiteral("NULL, 2, 46000.6, 'x', 4, NULL, 0.5, 8")),
         "Запись 2 таблицы TestsExport (DeviceID NULL, SerialNo 2): DeviceID не задан."},
        {"a row without an event, sorting last", amid(QStringLiteral("'999999', 2, 46000.6, NULL, 4, NULL, 0.5, 8")),
         "Запись 2 таблицы TestsExport (DeviceID 999999, SerialNo 2): Event не задан."},
        // Values no conversion may see: refused before anything is written.
        {"a record number that is no number", amid(QStringLiteral("'000002', 'два', 46000.6, 'x', 4, NULL, 0.5, 8")),
         "Запись 2 таблицы TestsExport (DeviceID 000002, SerialNo два): SerialNo не число"},
        {"a record number with a fraction", amid(QStringLiteral("'000002', 2.5, 46000.6, 'x', 4, NULL, 0.5, 8")),
         "Запись 2 таблицы TestsExport (DeviceID 000002, SerialNo 2.5): SerialNo не число: 2.5"},
        {"a counter that is no number", amid(QStringLiteral("'000002', 2, 46000.6, 'x', 4, NULL, 0.5, 'восемь'")),
         "Запись 2 таблицы TestsExport (DeviceID 000002, SerialNo 2): Counter не число: восемь"},
        {"a counter with a fraction", amid(QStringLiteral("'000002', 2, 46000.6, 'x', 4, NULL, 0.5, 8.5")),
         "Запись 2 таблицы TestsExport (DeviceID 000002, SerialNo 2): Counter не число: 8.5"},
        {"a date-time written as text",
         amid(QStringLiteral("'000002', 2, '01.03.2026 08:00', 'x', 4, NULL, 0.5, 8")),
         "Запись 2 таблицы TestsExport (DeviceID 000002, SerialNo 2): DateTime не дата: 01.03.2026 08:00"},
        {"a date-time no calendar holds", amid(QStringLiteral("'000002', 2, 1e300, 'x', 4, NULL, 0.5, 8")),
         "Запись 2 таблицы TestsExport (DeviceID 000002, SerialNo 2): DateTime не дата"},
        {"a date-time just past the last showable day", amid(QStringLiteral("'000002', 2, 2958466, 'x', 4, NULL, 0.5, 8")),
         "SerialNo 2): DateTime не дата"},
        {"a date-time before the first showable day", amid(QStringLiteral("'000002', 2, -657435, 'x', 4, NULL, 0.5, 8")),
         "SerialNo 2): DateTime не дата"},
        {"a missing date-time", amid(QStringLiteral("'000002', 2, NULL, 'x', 4, NULL, 0.5, 8")),
         "SerialNo 2): DateTime не задан"},
        {"a missing counter", amid(QStringLiteral("'000002', 2, 46000.6, 'x', 4, NULL, 0.5, NULL")),
         "Запись 2 таблицы TestsExport (DeviceID 000002, SerialNo 2): Counter не задан"},
        {"a missing file", {QStringLiteral("-")}, "не найден"},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The file names carry a space and a quote, like kOddName.
        const QString file = dir.filePath(QStringLiteral("bad %1 'x'.mdb").arg(++n));
        if (c.sql.isEmpty()) {
            QFile text(file);
            ASSERT_TRUE(text.open(QIODevice::WriteOnly));
            // About 5 KB of semicolon-separated text, which SQLite must reject as not a database.
            text.write(QByteArray("DeviceID;SerialNo\n000002;1\n").repeated(200));
        } else if (c.sql != QStringList{QStringLiteral("-")}) {
            exchangetest::BuildFile(file, c.sql);
        }
        const ExchangeFile::ImportResult imported = ExchangeFile::Import(store, file);
        EXPECT_FALSE(imported.ok);
        // Every refusal starts with the import error line, and the detail follows the line break.
        EXPECT_TRUE(imported.error.startsWith(QStringLiteral("Ошибка импорта данных!\n"))) << imported.error.toStdString();
        EXPECT_TRUE(imported.error.contains(QString::fromUtf8(c.engineSays))) << imported.error.toStdString();
        EXPECT_EQ(Snapshot(store), before);
        EXPECT_EQ(Leftovers(store), tables);
    }
    // The store is still usable for writing: no transaction was left open.
    QString error;
    EXPECT_TRUE(store.StoreBlock({Row(QStringLiteral("000001"), 2, QDateTime::currentDateTime())}, nullptr, &error))
        << error.toStdString();
}

// Two rows share the identity (000002, 1, 46000.5) and differ only in Info and Counter. The file's
// 3 rows yield 2 added, and the snapshot shows the first occurrence ('first', counter 7) is the
// one kept.
TEST_F(ExchangeFixture, RepeatedRowsInsideAFileGoInOnce)
{
    const QString file = dir.filePath(QStringLiteral("twice.mdb"));
    exchangetest::BuildFile(
        file, {QStringLiteral("CREATE TABLE TestsExport (DeviceID TEXT, SerialNo INTEGER, DateTime REAL,"
                              " Event TEXT, EventCode INTEGER, Info TEXT, Result REAL, Counter INTEGER)"),
               QStringLiteral("INSERT INTO TestsExport VALUES ('000002', 1, 46000.5, 'x', 4, 'first', 0.5, 7),"
                              " ('000002', 1, 46000.5, 'x', 4, 'second', 0.5, 9),"
                              " ('000002', 2, 46000.5, 'x', 4, NULL, 0.5, 8)")});
    const ExchangeFile::ImportResult imported = ExchangeFile::Import(store, file);
    ASSERT_TRUE(imported.ok) << imported.error.toStdString();
    EXPECT_EQ(imported.total, 3);
    EXPECT_EQ(imported.added, 2);
    EXPECT_EQ(Snapshot(store), QStringList({QStringLiteral("000002|1|46000.5|x|4|first|0.5|7"),
                                            QStringLiteral("000002|2|46000.5|x|4|<null>|0.5|8")}));
}

// A temporary left by an export that was killed goes with the next export
// of that name; one an export still writes (it holds its lock), and those
// of other names, stay. Replacing a file every account could read keeps it
// so, and says so.
TEST_F(ExchangeFixture, ExportClearsLeftTemporariesAndWarnsOfAFileOpenToAll)
{
    // The temporaries are named after their target: dot, target name, a hex tag and ".part".
    // `left` and `busy` belong to out.mdb, while `other` belongs to other.mdb.
    Store(store, {Row(QStringLiteral("000001"), 1, QDateTime(QDate(2026, 1, 1), QTime(9, 0)))});
    const auto make = [this](const QString &name) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("half an export");
    };
    const QString left = QStringLiteral(".out.mdb.0123abcd.part");
    const QString busy = QStringLiteral(".out.mdb.89abcdef.part");
    const QString other = QStringLiteral(".other.mdb.0123abcd.part");
    for (const QString &name : {left, busy, other})
        make(name);
    // A read-only descriptor is enough for flock. The exclusive lock stands for an export that is
    // still writing this temporary.
    const int held = ::open(QFile::encodeName(dir.filePath(busy)).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);

    const QString out = dir.filePath(QStringLiteral("out.mdb"));
    ExchangeFile::ExportResult exported = ExchangeFile::Export(store, out, {});
    ASSERT_TRUE(exported.ok) << exported.error.toStdString();
    // A fresh file gets no permission warning.
    EXPECT_TRUE(exported.warning.isEmpty()) << exported.warning.toStdString();
    ::close(held);
    // `left` is gone. `busy`, still locked during the export, and `other`, of another target,
    // remain.
    EXPECT_EQ(FolderEntries(), QStringList({other, busy, QStringLiteral("out.mdb"), QStringLiteral("stat.mdb")}));

    // The target is readable by every account, mode 0644.
    ASSERT_TRUE(QFile::setPermissions(out, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    exported = ExchangeFile::Export(store, out, {});
    ASSERT_TRUE(exported.ok) << exported.error.toStdString();
    // Replacing a world-readable file keeps ReadOther and warns, naming the path.
    EXPECT_TRUE(exported.warning.contains(out)) << exported.warning.toStdString();
    EXPECT_TRUE(QFileInfo(out).permissions().testFlag(QFile::ReadOther));
    // The busy one is free now: gone too.
    EXPECT_EQ(FolderEntries(), QStringList({other, QStringLiteral("out.mdb"), QStringLiteral("stat.mdb")}));
}

// A shared exchange folder, writable by every account and not sticky:
// another account, watching it, swaps each temporary an export makes for a
// link to a file of its own. The card data never goes into that file, and an
// export the swap spoiled says so instead of reporting success.
TEST_F(ExchangeFixture, ExportIntoAFolderOthersWriteCannotBeTakenOver)
{
    // The swapper runs as a second account, which needs root.
    if (!vrd::testing::CanActAsAnotherAccount())
        GTEST_SKIP() << "acting as a second account needs root";
    Store(store, {Row(QStringLiteral("000001"), 1, QDateTime(QDate(2026, 1, 1), QTime(9, 0)))});
    const QString shared = vrd::testing::MakeSharedFolder(dir.path());
    ASSERT_FALSE(shared.isEmpty());
    // `other` watches the shared folder for temporaries of out.mdb and replaces each with a link
    // to its own Bait file.
    const vrd::testing::TemporarySwapper other(shared, "out.mdb");
    ASSERT_TRUE(other.Watching());

    const QString out = shared + QStringLiteral("/out.mdb");
    // Six attempts give the race several chances to hit the window between creating and renaming a
    // temporary.
    for (int attempt = 0; attempt < 6; ++attempt) {
        SCOPED_TRACE(attempt);
        const ExchangeFile::ExportResult exported = ExchangeFile::Export(store, out, {});
        // The Bait file must stay empty whether the export succeeds or not.
        EXPECT_EQ(QFileInfo(other.Bait()).size(), 0) << "the rows went into the other account's file";
        if (exported.ok) {
            struct stat placed {};
            // lstat does not follow links, so the check sees what was placed at `out` itself: a
            // regular file owned by root, with the one row.
            ASSERT_EQ(::lstat(QFile::encodeName(out).constData(), &placed), 0);
            EXPECT_TRUE(S_ISREG(placed.st_mode));
            EXPECT_EQ(placed.st_uid, 0u);
            EXPECT_EQ(FileRows(out).size(), 1u);
        } else {
            // Replaced ("подменён") or taken away before the rename.
            EXPECT_TRUE(exported.cannotCreate);
            EXPECT_FALSE(exported.detail.isEmpty());
        }
    }
}

// A full disk, played by a file-size limit in a child process: the export
// fails with the engine's text and leaves no file behind, not even a partial
// one; a file it was to replace is still there as it was.
TEST_F(ExchangeFixture, ExportThatRunsOutOfSpaceKeepsTheFolderAsItWas)
{
    // Rows 0 to 20000, 20001 rows, make an exchange file far larger than the child's 256 KiB
    // file-size limit.
    Fill(store, 0, 20000);   // some 2 MB of exchange file
    // Closed so the forked child opens stat.mdb on its own connection instead of using one
    // inherited across the fork.
    store.Close();
    struct Case {
        const char *name;
        QByteArray earlier;   // the file already at the target; empty: none
    };
    const std::vector<Case> cases = {
        {"a new file", {}},
        {"over an earlier export", QByteArray("an earlier export, still wanted")},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = dir.filePath(QStringLiteral("full%1.mdb").arg(++n));
        if (!c.earlier.isEmpty()) {
            QFile old(file);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write(c.earlier);
        }
        const QStringList before = FolderEntries();

        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // With SIGXFSZ ignored, a write past the limit fails with an error the engine reports,
            // instead of killing the child.
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{256 * 1024, 256 * 1024};
            setrlimit(RLIMIT_FSIZE, &limit);
            SqliteTestStore own;
            QString error;
            // Exit codes: 0 means the outcome was as expected, 1 an unexpected outcome, 3 that the
            // store would not open. _exit skips the inherited destructors and exit handlers.
            if (!own.Open(storePath, &error))
                _exit(3);
            const ExchangeFile::ExportResult exported = ExchangeFile::Export(own, file, {});
            // A failed write is an export error, not cannotCreate. The prefix "Ошибка экспорта
            // данных!\n" is 24 characters, so a size over 25 requires engine text after it.
            const bool asExpected = !exported.ok && !exported.cannotCreate
                                    && exported.error.startsWith(QStringLiteral("Ошибка экспорта данных!\n"))
                                    && exported.error.size() > 25;
            _exit(asExpected ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        // No temporary and no partial file is left in the folder.
        EXPECT_EQ(FolderEntries(), before);
        if (!c.earlier.isEmpty()) {
            QFile old(file);
            ASSERT_TRUE(old.open(QIODevice::ReadOnly));
            // The file the export was to replace still holds its earlier bytes.
            EXPECT_EQ(old.readAll(), c.earlier);
        }
    }
}

// The import is one transaction: killed half-way, Tests holds none of the
// file, and the next import brings all of it.
TEST_F(ExchangeFixture, ImportKilledHalfWayIsAllOrNothing)
{
    // Tests gets SerialNos 0 to 19999 and the file gets 10000 to 109999, 100000 rows that share
    // 10000 SerialNos with Tests. A full merge is 20000 + 100000 - 10000 = 110000 rows.
    constexpr qint64 kBase = 20000, kFile = 100000, kOverlap = 10000;
    const QString sourcePath = dir.filePath(QStringLiteral("source.mdb"));
    const QString file = dir.filePath(QStringLiteral("big.mdb"));
    {
        // The source database lives in its own block, so its connection closes once the file is
        // written.
        SqliteTestStore source;
        QString error;
        ASSERT_TRUE(SqliteTestStore::CreateDatabase(sourcePath, &error));
        ASSERT_TRUE(source.Open(sourcePath, &error));
        Fill(source, kBase - kOverlap, kBase - kOverlap + kFile - 1);
        ASSERT_TRUE(ExchangeFile::Export(source, file, {}).ok);
    }
    Fill(store, 0, kBase - 1);
    // Closed so the child opens stat.mdb itself; the parent reopens it after the kill.
    store.Close();
    const QString wal = storePath + QStringLiteral("-wal");

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        SqliteTestStore own;
        QString error;
        if (!own.Open(storePath, &error))
            _exit(3);
        ExchangeFile::Import(own, file);
        _exit(0);
    }
    // The log grows once the insert has started to write pages; kill then.
    bool exited = false;
    // Polls for up to 30000 × 200 µs, about 6 s, until the write-ahead log passes 512 KiB, which
    // shows the insert has begun writing pages. WNOHANG notices a child that finished too early to
    // test anything.
    for (int i = 0; i < 30000 && QFileInfo(wal).size() < 512 * 1024; ++i) {
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) {
            exited = true;
            break;
        }
        QThread::usleep(200);
    }
    ASSERT_FALSE(exited) << "the import ended before it could be interrupted";
    // SIGKILL allows no cleanup, so only the engine's transaction keeps Tests consistent.
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status));

    QString error;
    ASSERT_TRUE(store.Open(storePath, &error)) << error.toStdString();
    const qint64 count = Count(store);
    // Either the transaction rolled back (20000 rows) or it had committed before the kill
    // (110000); any count in between would be a partial import.
    EXPECT_TRUE(count == kBase || count == kBase + kFile - kOverlap) << count;
    const ExchangeFile::ImportResult imported = ExchangeFile::Import(store, file);
    ASSERT_TRUE(imported.ok) << imported.error.toStdString();
    EXPECT_EQ(imported.total, kFile);
    // Whatever the killed import left, this import brings the rest: 110000 minus the rows already
    // present.
    EXPECT_EQ(imported.added, kBase + kFile - kOverlap - count);
    EXPECT_EQ(Count(store), kBase + kFile - kOverlap);
}

// The limits a connection reads someone else's file under: work without
// end is stopped when the time is up and said so, no value grows past the
// limit, SQL cannot switch the file's safety off; and all of it ends with
// the guard, for the store's own connection goes on.
TEST(ExchangeGuard, StopsEndlessWorkAndHugeValuesThenSetsTheConnectionBack)
{
    const QString name = QStringLiteral("guarded");
    {
        // An in-memory database on its own connection name, removed after the block closes.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(QStringLiteral(":memory:"));
        ASSERT_TRUE(db.open());
        QSqlQuery query(db);
        ASSERT_TRUE(query.exec(QStringLiteral("CREATE TABLE t (a)")));
        const QString endless = QStringLiteral("WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r)"
                                               " SELECT COUNT(*) FROM r");
        const QString huge = QStringLiteral("SELECT length(zeroblob(%1))").arg(ExchangeGuard::kMaxValueBytes + 1);
        // Returns the first column of the first row, or the engine's error text when the statement
        // fails.
        const auto value = [&query](const QString &sql) {
            return query.exec(sql) && query.next() ? query.value(0).toString() : query.lastError().databaseText();
        };
        {
            // A time limit of 0 makes the unbounded recursive count stop at once. Expired reports
            // that the time ran out, and Worded turns the engine's interrupt text into a message
            // quoting the 0 s limit.
            const ExchangeGuard guard(db, 0);
            ASSERT_TRUE(guard.Active());
            EXPECT_FALSE(query.exec(endless));
            EXPECT_TRUE(guard.Expired());
            EXPECT_EQ(guard.Worded(query.lastError().databaseText()),
                      QStringLiteral("Чтение файла заняло больше 0 с и прервано: файл слишком велик или устроен не так,"
                                     " как файл обмена."));
        }
        {
            // Under the default limit, a value one byte over kMaxValueBytes is refused,
            // trusted_schema reads 0, and defensive mode blocks writes to sqlite_master even with
            // writable_schema on.
            const ExchangeGuard guard(db);
            EXPECT_EQ(value(huge), QStringLiteral("string or blob too big"));
            EXPECT_EQ(value(QStringLiteral("PRAGMA trusted_schema")), QStringLiteral("0"));
            ASSERT_TRUE(query.exec(QStringLiteral("PRAGMA writable_schema = ON")));
            EXPECT_FALSE(query.exec(QStringLiteral("UPDATE sqlite_master SET sql = sql"))) << "defensive mode";
            // writable_schema is turned back off before the guard ends.
            query.exec(QStringLiteral("PRAGMA writable_schema = OFF"));
            // Without an expired limit, Worded passes the engine's text through unchanged.
            EXPECT_EQ(guard.Worded(QStringLiteral("x")), QStringLiteral("x"));
        }
        // After the guard is gone, the same oversized value is allowed, trusted_schema is 1 again
        // and a long recursion runs to its end: the connection is as it was before.
        EXPECT_EQ(value(huge), QString::number(ExchangeGuard::kMaxValueBytes + 1));
        EXPECT_EQ(value(QStringLiteral("PRAGMA trusted_schema")), QStringLiteral("1"));
        EXPECT_EQ(value(QStringLiteral("WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r WHERE n < 100000)"
                                       " SELECT COUNT(*) FROM r")),
                  QStringLiteral("100000"));
    }
    // Called after the block has destroyed the database handle and query, so the connection is no
    // longer in use.
    QSqlDatabase::removeDatabase(name);
}

} // namespace
