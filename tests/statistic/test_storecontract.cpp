// The store's contract: every case runs unchanged on an SQLite file and on
// the throw-away PostgreSQL server, through TestStore alone.

#include "exchangefiles.h"
#include "storetestfixture.h"

#include "statistic/core/chunkreader.h"

#include "statistic/core/sqliteteststore.h"
#include "statistic/core/testcolumns.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QSqlRecord>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <thread>

using namespace storetest;
using vrd::statistic::SqliteTestStore;
using vrd::statistic::TestColumn;

namespace {

// Every TEST_P of StoreContract below runs twice, once for each engine, through the same TestStore
// interface; EngineName names each run.
INSTANTIATE_TEST_SUITE_P(Engines, StoreContract, ::testing::Values(Engine::Sqlite, Engine::Postgres), EngineName);

// ---- storing -----------------------------------------------------------------

// An import stopped while its rows go in adds none of them, also those
// already written (the server takes the file in chunks); once let run, the
// same file goes in whole.
TEST_P(StoreContract, StoppedImportAddsNothing)
{
    // One chunk plus 5,000 rows, so the file is read in at least two chunks and the stop comes
    // after some rows were already sent.
    const int count = vrd::statistic::ChunkReader::kRowsPerChunk + 5000;
    const QString file = m_dir.filePath(QStringLiteral("large.mdb"));
    WriteExchangeFile(file, ManyRows(count));
    using vrd::statistic::ExchangeFile;
    int asked = 0;
    // The callback answers true on its first call and false on its second, so the import stops at
    // the second check.
    const ExchangeFile::ImportResult stopped = ExchangeFile::Import(*m_store, file, [&] { return ++asked < 2; });
    EXPECT_FALSE(stopped.ok);
    EXPECT_TRUE(stopped.stopped);
    EXPECT_EQ(stopped.error, QStringLiteral("Импорт остановлен; ни одна запись не добавлена."));
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(AllRows(*m_store).empty());

    // asked is already 2, so this callback always answers true and the import runs to the end.
    const ExchangeFile::ImportResult whole = ExchangeFile::Import(*m_store, file, [&] { return ++asked > 0; });
    ASSERT_TRUE(whole.ok) << whole.error.toStdString();
    EXPECT_FALSE(whole.stopped);
    EXPECT_EQ(whole.added, count);
    // Every row arrives in the second import, which shows the stopped import left nothing behind
    // that would now be skipped as known.
    EXPECT_EQ(qint64(AllRows(*m_store).size()), qint64(count));
}

TEST_P(StoreContract, CounterIsGivenByTheStoreAndFollowsTheStoringOrder)
{
    TestRow first = Row(QStringLiteral("000002"), 900, 45010);
    first.Counter = 777;   // ignored: the store gives the counter
    // Counters follow the order within a block: 000002/900 gets 1 and 000001/5 gets 2, whatever
    // their device or number, and the next block gives 3.
    EXPECT_EQ(Store({first, Row(QStringLiteral("000001"), 5, 45000)}), 2);
    EXPECT_EQ(Store({Row(QStringLiteral("000002"), 1, 44000)}), 1);

    // Rows imported with counters of their own file; the next ones go above.
    Exec(m_location, QStringLiteral("INSERT INTO Tests (DeviceID, SerialNo, DateTime, Event, EventCode, Counter)"
                                    " VALUES ('000003', 1, 45000, 'x', 0, 50), ('000003', 2, 45000, 'x', 0, 2)"));
    // The next counter is one above the highest stored, 50 + 1 = 51, not one above the last
    // counter this store gave.
    EXPECT_EQ(Store({Row(QStringLiteral("000001"), 6, 45001)}), 1);

    // AllRows returns the view's order, device and then counter, and the expected list follows it;
    // counters repeat across devices only where rows were written around the store.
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
    // The counter goes above the 1000 another program wrote, giving 1001 and then 1002.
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
    // 4294967295 is the largest unsigned 32-bit number, so the number column must hold more than a
    // signed 32-bit value.
    TestRow full = Result(QStringLiteral("000123"), 4294967295LL, ToOleDate(QDate(2025, 3, 7), QTime(23, 59, 59)),
                          0.37, true);
    TestRow bare = Row(QStringLiteral("000123"), 2, 45000.25, QStringLiteral("Настройки изменены."), 3);
    TestRow emptyInfo = bare;
    emptyInfo.SerialNo = 3;
    emptyInfo.Info = QString();
    emptyInfo.Result = 0.0;   // a zero result is a value, not an absence
    EXPECT_EQ(Store({full, bare, emptyInfo}), 3);

    // All three rows share one device, so they come back in storing order.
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
        // Two rows have no Info, bare and emptyInfo, and both must have their DeviceID stored with
        // SQLite's text type.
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
    // The first three rows share an identity, so only one goes in; a row that differs only in code
    // and Info still counts as a repeat.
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
        // Each change alone makes a new row, which is sent twice and stored once.
        EXPECT_EQ(Store({row, row}), 1);
    }
    // base plus one row for each changed field: 1 + 4 = 5.
    EXPECT_EQ(AllRows(*m_store).size(), 5u);
}

TEST_P(StoreContract, ARefusedRowIsSkippedAndTheBlockGoesOn)
{
    TestRow noEvent = Row(QStringLiteral("000001"), 2, 45000);
    noEvent.Event = QString();   // NULL: a row without identity is refused
    // A null device id is refused in the same way.
    TestRow noDevice = Row(QString(), 3, 45000);
    // Two of the four rows are refused, yet the block goes on and reports 2 stored.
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
    // When no row is refused, the next block's counters run on without gaps.
    EXPECT_EQ(after[2].Counter, rows[1].Counter + 1);
    EXPECT_EQ(after[3].Counter, rows[1].Counter + 2);
}

TEST_P(StoreContract, LastRowIsTheOneWithTheHighestCounter)
{
    // Non-zero starting values, so the call must reset them for a device that has no rows.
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
    // Device ids compare as text.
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
    // Every row with a counter from 100 to 104 is passed over, so the answer is still number 3 at
    // 44000.
    ASSERT_TRUE(m_store->LastRow(QStringLiteral("000001"), &serial, &dateTime, &found, &error)) << error.toStdString();
    EXPECT_TRUE(found);
    EXPECT_EQ(serial, 3);
    EXPECT_EQ(dateTime, 44000);
}

TEST_P(StoreContract, DeviceIdsAreDistinctAndSorted)
{
    // 120000 is stored twice, and the ids are out of order.
    Store({Row(QStringLiteral("120000"), 1, 45000), Row(QStringLiteral("000777"), 1, 45000),
           Row(QStringLiteral("120000"), 2, 45000), Row(QStringLiteral("003000"), 1, 45000)});
    QStringList ids;
    QString error;
    ASSERT_TRUE(m_store->DeviceIds(&ids, &error)) << error.toStdString();
    // Each id appears once, sorted as text.
    EXPECT_EQ(ids, (QStringList{QStringLiteral("000777"), QStringLiteral("003000"), QStringLiteral("120000")}));

    // A second, empty database made by the fixture has no ids, and the list filled by the earlier
    // call must come back cleared.
    const std::unique_ptr<TestStore> empty = vrd::statistic::OpenTestStore(NewDatabaseCreated(1), &error);
    ASSERT_TRUE(empty) << error.toStdString();
    ASSERT_TRUE(empty->DeviceIds(&ids, &error));
    EXPECT_TRUE(ids.isEmpty());
}

TEST_P(StoreContract, ClosedStoreReportsInsteadOfCrashing)
{
    // After Close every call must fail with a message instead of using the closed connection, and
    // must reset its outputs.
    m_store->Close();
    QString error;
    int stored = -1;
    EXPECT_FALSE(m_store->StoreBlock({Row(QStringLiteral("000001"), 1, 45000)}, &stored, &error));
    EXPECT_EQ(stored, 0);
    EXPECT_FALSE(error.isEmpty());
    bool found = true;
    // nullptr is accepted for the number and stamp outputs, and found is still reset.
    EXPECT_FALSE(m_store->LastRow(QStringLiteral("000001"), nullptr, nullptr, &found, &error));
    EXPECT_FALSE(found);
    QStringList ids;
    EXPECT_FALSE(m_store->DeviceIds(&ids, &error));
    // ForEachRow and CountRows fail as well, and CountRows sets its count to 0.
    EXPECT_FALSE(m_store->ForEachRow({}, [](const TestRow &) { return true; }, &error));
    qint64 count = -1;
    EXPECT_FALSE(m_store->CountRows({}, &count, &error));
    EXPECT_EQ(count, 0);
}

// ---- the filtered view -------------------------------------------------------

TEST_P(StoreContract, FilterByDeviceDatesAndResults)
{
    // OLE dates at midnight of 6, 7 and 8 March 2025; a second is 1/86400 of a day.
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
    // Twelve rows for device 000003, numbered 0 to 11 like their codes, a day before 6 March, so
    // no date range here holds them.
    for (int code = 0; code <= 11; ++code)
        everyCode << Row(QStringLiteral("000003"), code, day6 - 1, QStringLiteral("Событие %1.").arg(code), code);
    Store(everyCode);
    // The expected text for those twelve rows, in counter order.
    const std::string allCodes = "3/0 3/1 3/2 3/3 3/4 3/5 3/6 3/7 3/8 3/9 3/10 3/11 ";
    // Each row becomes the last digit of its device, a slash, its number and a space, so "2/3 "
    // stands for 000002 number 3.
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
    // ViewFilter is filled in brace order as device, use dates, from, to and results only.
    const QDate from(2025, 3, 6), to(2025, 3, 7);
    // The range cases work out as follows: 6 to 7 March takes B at the first midnight, C and F on
    // the 7th and D at exactly midnight of the 8th, but not A a second before nor E a second
    // after; the last case sets a range with UseDates false, so only the results condition
    // applies.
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
        // Each row adds one space, so the number of spaces is the number of rows the count must
        // give.
        EXPECT_EQ(count, std::count(c.expected.begin(), c.expected.end(), ' ')) << c.name;
    }
}

TEST_P(StoreContract, RowsInCounterOrderWithinADeviceAndTheWalkCanStop)
{
    // Counters 1 and 2 go to numbers 30 and 10, and counter 3 to number 20, so counter order is
    // not number order.
    Store({Row(QStringLiteral("000001"), 30, 45003), Row(QStringLiteral("000001"), 10, 45001)});
    Store({Row(QStringLiteral("000001"), 20, 45002)});
    std::vector<qint64> seen;
    QString error;
    ASSERT_TRUE(m_store->ForEachRow({}, [&seen](const TestRow &row) {
        seen.push_back(row.SerialNo);
        // The callback asks to stop after the second row; stopping is not a failure, so ForEachRow
        // still returns true.
        return seen.size() < 2;
    }, &error));
    EXPECT_EQ(seen, (std::vector<qint64>{30, 10}));
}

// ---- the contract beyond storing ---------------------------------------------

TEST_P(StoreContract, GridPagesNeitherRepeatNorSkipAndDeletedRowsAreLeftOut)
{
    QList<TestRow> rows;
    // Devices cycle through 000001, 000002 and 000003, with stamps one day apart.
    for (int i = 0; i < 25; ++i)
        rows << Row(QStringLiteral("%1").arg(1 + i % 3, 6, 10, QLatin1Char('0')), i, 45000 + i);
    ASSERT_EQ(Store(rows), 25);
    QString error;
    const ViewFilter all;
    // Pages of 7 in the view's order and in a column's order with many ties.
    for (const QString &order : {QString(), QStringLiteral("EventCode DESC")}) {
        SCOPED_TRACE(order.toStdString());
        QList<qint64> keys, page;
        // Pages of 7 over 25 rows hold 7, 7, 7 and 4 rows, and a page shorter than 7 ends the
        // loop.
        for (qint64 offset = 0;; offset += 7) {
            ASSERT_TRUE(m_store->ViewKeys(all, order, offset, 7, &page, &error)) << error.toStdString();
            keys << page;
            if (page.size() < 7)
                break;
        }
        ASSERT_EQ(keys.size(), 25);
        // No key appears twice, so with 25 keys in all, none was skipped.
        EXPECT_EQ(QSet<qint64>(keys.begin(), keys.end()).size(), 25);
        QHash<qint64, TestRow> byKey;
        ASSERT_TRUE(m_store->RowsByKey(keys, &byKey, &error)) << error.toStdString();
        ASSERT_EQ(byKey.size(), 25);
        // Only the default order has a reference to compare with, which is AllRows in the view's
        // order.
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
    // DeleteRow reports whether a row went; a second delete of the same key still succeeds but
    // reports that nothing was deleted.
    ASSERT_TRUE(m_store->DeleteRow(keys[0], &deleted, &error)) << error.toStdString();
    EXPECT_TRUE(deleted);
    ASSERT_TRUE(m_store->DeleteRow(keys[0], &deleted, &error));
    EXPECT_FALSE(deleted) << "a row deleted already";
    QHash<qint64, TestRow> left;
    ASSERT_TRUE(m_store->RowsByKey(keys, &left, &error));
    // RowsByKey returns only the keys still stored and leaves out the deleted one.
    EXPECT_EQ(left.keys(), QList<qint64>{keys[1]});
    qint64 count = 0;
    ASSERT_TRUE(m_store->CountRows(all, &count, &error));
    EXPECT_EQ(count, 24);
    bool has = false;
    // HasRows answers both for a device that is stored and for one that is not.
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
    // Rows 1 and 3 carry the results 0.5 and 0.1, and row 2 has neither a Result nor an Info.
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
    // Going up, row 2 with its missing Result comes first, then 0.1 and 0.5; going down the order
    // reverses and row 2 is last, which also holds for a missing Info.
    EXPECT_EQ(serials(QStringLiteral("Result")), (std::vector<qint64>{2, 3, 1}));
    EXPECT_EQ(serials(QStringLiteral("Result DESC")), (std::vector<qint64>{1, 3, 2}));
    EXPECT_EQ(serials(QStringLiteral("Info DESC, SerialNo")), (std::vector<qint64>{1, 3, 2}));
}

// The grid keeps its current row through a new order by asking where the row
// now stands; the engine counts, and must agree with the pages it hands out,
// NULLs, ties and going down included.
TEST_P(StoreContract, KeyPositionAgreesWithThePagesInEveryOrder)
{
    QList<TestRow> rows;
    for (int i = 0; i < 30; ++i) {
        const QString device = QStringLiteral("%1").arg(1 + i % 3, 6, 10, QLatin1Char('0'));
        // Every fourth row has no Info or Result, and the rest share seven Info texts and six
        // Result values, so every order has ties.
        if (i % 4 == 0) {
            rows << Row(device, i, 45000 + i % 5);   // no Info, no Result
        } else {
            TestRow row = Result(device, i, 45000 + i % 5, (i % 6) / 10.0, i % 2 == 1);
            row.Info = QStringLiteral("карта %1").arg(i % 7);   // ties
            rows << row;
        }
    }
    ASSERT_EQ(Store(rows), 30);
    const ViewFilter results{{}, false, {}, {}, true};
    const ViewFilter device{QStringLiteral("000002"), false, {}, {}, false};
    QString error;
    for (const ViewFilter &filter : {ViewFilter{}, results, device}) {
        for (const QString order : {QString(), QStringLiteral("Info ASC"), QStringLiteral("Info DESC"),
                                    QStringLiteral("Result DESC"), QStringLiteral("Event ASC"),
                                    QStringLiteral("DeviceID DESC"), QStringLiteral("DateTime ASC"),
                                    QStringLiteral("Info DESC, SerialNo")}) {
            SCOPED_TRACE(order.toStdString() + (filter.ResultsOnly ? " results" : "")
                         + filter.DeviceID.toStdString());
            QList<qint64> keys;
            // 100 is more than the 30 rows, so one page holds the whole view.
            ASSERT_TRUE(m_store->ViewKeys(filter, order, 0, 100, &keys, &error)) << error.toStdString();
            for (qsizetype i = 0; i < keys.size(); ++i) {
                qint64 position = -1;
                bool found = false;
                ASSERT_TRUE(m_store->KeyPosition(filter, order, keys[i], &position, &found, &error))
                    << error.toStdString();
                EXPECT_TRUE(found);
                // Positions count from 0 and must equal the row's index in that page, with ties
                // and missing values included.
                EXPECT_EQ(position, i);
            }
        }
    }
    // A row the view does not hold, and one no longer stored.
    QList<qint64> all;
    ASSERT_TRUE(m_store->ViewKeys({}, {}, 0, 100, &all, &error));
    QList<qint64> held;
    ASSERT_TRUE(m_store->ViewKeys(device, {}, 0, 100, &held, &error));
    // A key from the whole view that the device filter leaves out.
    const qint64 outside = *std::find_if(all.begin(), all.end(), [&](qint64 key) { return !held.contains(key); });
    bool deleted = false;
    // all[0] is deleted, so the second pair asks about a row that is no longer stored.
    ASSERT_TRUE(m_store->DeleteRow(all[0], &deleted, &error));
    for (const auto &[filter, key] : {std::pair{device, outside}, std::pair{ViewFilter{}, all[0]}}) {
        qint64 position = -1;
        bool found = true;
        // Not finding a row is an answer, not an error: the call returns true with found set to
        // false.
        ASSERT_TRUE(m_store->KeyPosition(filter, QStringLiteral("Info"), key, &position, &found, &error));
        EXPECT_FALSE(found);
    }
}

// The search compares the texts the grid shows, ignoring case in any
// alphabet, from the row after the current one in the view's order and then
// from the top again.
TEST_P(StoreContract, FindRowSearchesTheShownTextsInTheViewsOrder)
{
    // One stamp, 8 March 2025 14:05:09; rows 1, 2 and 3 follow one, two and three days later at
    // the same time.
    const double day = ToOleDate(QDateTime(QDate(2025, 3, 8), QTime(14, 5, 9)));
    QList<TestRow> rows = {
        Row(QStringLiteral("000001"), 17, day, QStringLiteral("Включение."), 0),
        Result(QStringLiteral("000001"), 18, day + 1, 0.61, true),
        Row(QStringLiteral("000002"), 5, day + 2, QStringLiteral("Неисправность датчика."), 2),
        Result(QStringLiteral("000002"), 6, day + 3, 0.05, false),
    };
    rows[1].Info = QStringLiteral("Карта Ёж");
    // Free texts: more distinct ones than the search lists one by one.
    for (int i = 0; i < 300; ++i) {
        // Numbers 100 to 399 of device 000003, ten days later, each with its own Info text.
        TestRow row = Result(QStringLiteral("000003"), 100 + i, day + 10, 0.2, false);
        row.Info = QStringLiteral("код %1").arg(i);
        rows << row;
    }
    // Row 154 of the list, number 250, gets the only "ПРОПУСК" text.
    rows[4 + 150].Info = QStringLiteral("ПРОПУСК Ёлка");
    ASSERT_EQ(Store(rows), 304);
    QString error;
    QList<qint64> keys;   // the view's order: terminal, then counter
    // The rows were stored as one block in list order, so a row's place in keys is its place in
    // rows.
    ASSERT_TRUE(m_store->ViewKeys({}, {}, 0, 400, &keys, &error));
    ASSERT_EQ(keys.size(), 304);
    // Maps a found key to its place in the view; FindRow gives -1 when it finds nothing.
    const auto at = [&](qint64 key) { return key < 0 ? -1 : static_cast<int>(keys.indexOf(key)); };

    struct Case {
        const char *text;
        std::optional<TestColumn> column;
        int from;       // index in the view; -1: none
        int expected;   // -1: not found
    };
    // Some cases traced: searching from row 2 for text that only row 2 holds wraps round and ends
    // on row 2; "ёж" finds "Ёж", so Ё and ё match; from row 200 the Info search wraps to row 154;
    // "10.03.2025 14:05:09" is row 2's stamp as shown, day first; and "14:05:09" from row 3 finds
    // row 4, ten days later at that time.
    const std::vector<Case> cases = {
        {"датчика", {}, -1, 2},
        {"ДАТЧИКА", {}, 2, 2},                     // only the current row holds it: found last
        {"ВКЛЮЧЕНИЕ", {}, 1, 0},                    // few distinct events: listed
        {"ёж", {}, -1, 1},                          // many distinct texts: compared one by one
        {"ёлка", {}, -1, 154},
        {"пропуск", TestColumn::Info, 200, 154},    // from the top again
        {"пропуск", TestColumn::Event, -1, -1},
        {"000002", {}, 0, 2},
        {"18", TestColumn::SerialNo, -1, 1},
        {"0.61", {}, -1, 1},
        {"0.05", TestColumn::Result, 1, 3},
        {"08.03.2025 14:05", {}, -1, 0},
        {"10.03.2025 14:05:09", {}, -1, 2},
        {"14:05:09", TestColumn::DateTime, 3, 4},
        {"нет такого текста", {}, 5, -1},
        {"12345678", {}, -1, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        TestStore::Search search;
        search.text = QString::fromUtf8(c.text);
        search.column = c.column;
        qint64 key = 0;
        bool stopped = true;
        // A from of -1 means there is no current row, so the search starts at the first row.
        ASSERT_TRUE(m_store->FindRow({}, {}, c.from < 0 ? -1 : keys[c.from], search, &key, &stopped, &error))
            << error.toStdString();
        EXPECT_FALSE(stopped);
        EXPECT_EQ(at(key), c.expected);
    }

    // In a sorted, filtered view: after the current row in that order.
    const ViewFilter results{{}, false, {}, {}, true};
    QList<qint64> sorted;
    // Results sorted by Result going down: number 18 with 0.61 first, then the 300 rows with 0.2,
    // and number 6 with 0.05 last.
    ASSERT_TRUE(m_store->ViewKeys(results, QStringLiteral("Result DESC"), 0, 400, &sorted, &error));
    TestStore::Search search;
    search.text = QStringLiteral("0.2");
    qint64 key = 0;
    bool stopped = false;
    // From the top row the next match is the first 0.2 row; from the last row the search wraps
    // round and finds that same row again.
    ASSERT_TRUE(m_store->FindRow(results, QStringLiteral("Result DESC"), sorted[0], search, &key, &stopped, &error));
    EXPECT_EQ(key, sorted[1]);
    ASSERT_TRUE(m_store->FindRow(results, QStringLiteral("Result DESC"), sorted.last(), search, &key, &stopped,
                                 &error));
    EXPECT_EQ(key, sorted[1]) << "from the top again";

    // Stopped by the caller: a failure that says so, no row.
    search.text = QStringLiteral("нет такого текста");
    // keepGoing answers false, so the search stops before it finds anything; the call fails and
    // sets stopped, with key -1.
    search.keepGoing = [] { return false; };
    EXPECT_FALSE(m_store->FindRow({}, {}, -1, search, &key, &stopped, &error));
    EXPECT_TRUE(stopped);
    EXPECT_EQ(key, -1);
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
    // A file name with a blank, an apostrophe and Cyrillic letters.
    const QString file = m_dir.filePath(QStringLiteral("обмен 'один'.mdb"));
    const ExchangeFile::ExportResult exported = ExchangeFile::Export(*m_store, file, {});
    ASSERT_TRUE(exported.ok) << exported.error.toStdString() << " " << exported.detail.toStdString();
    EXPECT_EQ(exported.rows, 3);

    QString error;
    const std::unique_ptr<TestStore> other = vrd::statistic::OpenTestStore(NewDatabaseCreated(1), &error);
    ASSERT_TRUE(other) << error.toStdString();
    int stored = 0;
    // 000456/1 is stored before the import, so only 2 of the file's 3 rows are new.
    ASSERT_TRUE(other->StoreBlock({Row(QStringLiteral("000456"), 1, 45002)}, &stored, &error));
    ExchangeFile::ImportResult imported = ExchangeFile::Import(*other, file);
    ASSERT_TRUE(imported.ok) << imported.error.toStdString();
    EXPECT_EQ(imported.total, 3);
    EXPECT_EQ(imported.added, 2);
    // A second import of the same file finds all three rows already known.
    imported = ExchangeFile::Import(*other, file);
    ASSERT_TRUE(imported.ok) << imported.error.toStdString();
    EXPECT_EQ(imported.added, 0);

    // Both lists are in view order: the two 000123 rows first, then 000456.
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
        // Only the 000123 rows came from the file; 000456/1 was stored locally first and keeps its
        // own counter.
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
    // The new row is last in view order, as device 000456 with the highest counter, and its
    // counter lies above every imported one.
    EXPECT_GT(theirs.back().Counter, highest) << "a stored row goes above the imported counters";

    // A file that is no exchange file changes nothing.
    const QString foreign = m_dir.filePath(QStringLiteral("foreign.mdb"));
    // A TestsExport table with only two columns.
    ExecOn(foreign, QStringLiteral("CREATE TABLE TestsExport (DeviceID, SerialNo)"));
    imported = ExchangeFile::Import(*other, foreign);
    EXPECT_FALSE(imported.ok);
    const QString bad = m_dir.filePath(QStringLiteral("bad.mdb"));
    ASSERT_TRUE(QFile::copy(file, bad));
    // A copy of the good file plus a row with the text 'x' as its SerialNo; the import refuses the
    // whole file and names SerialNo, so the other store keeps its 4 rows.
    ExecOn(bad, QStringLiteral("INSERT INTO TestsExport VALUES ('000777', 'x', 45000, 'e', 0, NULL, NULL, 9)"));
    imported = ExchangeFile::Import(*other, bad);
    EXPECT_FALSE(imported.ok);
    EXPECT_TRUE(imported.error.contains(QStringLiteral("SerialNo"))) << imported.error.toStdString();
    EXPECT_EQ(AllRows(*other).size(), 4u);
}

// The rows of an exchange file, in its order.
std::vector<TestRow> ReadExchangeFile(const QString &path)
{
    std::vector<TestRow> rows;
    // A named connection keeps this reader apart from every other connection in the process.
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
    // Comparing bit patterns tells apart values that == treats as equal, such as 0.0 and -0.0, and
    // fails on any rounding in the last digit.
    const auto bits = [](double value) { return std::bit_cast<quint64>(value); };
    EXPECT_EQ(got.DeviceID, wanted.DeviceID);
    EXPECT_EQ(got.SerialNo, wanted.SerialNo);
    EXPECT_EQ(bits(got.DateTime), bits(wanted.DateTime)) << got.DateTime << " " << wanted.DateTime;
    EXPECT_EQ(got.Event, wanted.Event);
    EXPECT_EQ(got.EventCode, wanted.EventCode);
    EXPECT_EQ(got.Info, wanted.Info);
    // ASSERT, so that a missing Result stops the check before it is dereferenced.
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
    // Texts with quotes, backslashes, braces, commas, line breaks, SQL-shaped text, empty strings
    // and the word NULL, and doubles from the smallest denormal to infinity, the OLE date bounds
    // and values that need all 17 digits.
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
        // Counters 1000, 1001 and so on, in case order; the file's rows keep them on import.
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

    // Imported rows keep their counters, so sorting by Counter puts both lists in case order,
    // whatever the view order of the odd device ids.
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
    // The file is read directly with QSQLITE rather than through a store, so the check covers
    // exactly what Export wrote.
    const std::vector<TestRow> written = byCounter(ReadExchangeFile(again));
    ASSERT_EQ(written.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "exported row " << i);
        ExpectSameRow(written[i], rows[i]);
    }
}

// Exchange files made by someone else, built to make the import run their
// author's SQL, run without end, take all memory, or store what the other
// engine would refuse: both engines refuse each of them in the same words,
// naming the row where one is at fault, and store nothing; files that are
// only unusual go in whole.
TEST_P(StoreContract, HostileExchangeFilesAreRefusedAlikeAndUnusualOnesGoIn)
{
    using vrd::statistic::ExchangeFile;
    // The eight columns of Tests, with the same declared types.
    const QString columns = QStringLiteral("DeviceID TEXT, SerialNo INTEGER, DateTime REAL, Event TEXT,"
                                           " EventCode INTEGER, Info TEXT, Result REAL, Counter INTEGER");
    const QString table = QStringLiteral("CREATE TABLE TestsExport (") + columns + QLatin1Char(')');
    // Number 1 of device 000002, with a valid value in every column.
    const QString good = QStringLiteral("INSERT INTO TestsExport VALUES ('000002', 1, 46000.5, 'e', 4, NULL, 0.5, 7)");
    // A good row, then `bad` as the file's second row.
    const auto amid = [&](const QString &bad) {
        return QStringList{table, good, QStringLiteral("INSERT INTO TestsExport VALUES (") + bad + QLatin1Char(')')};
    };
    // The row values of a view over the recursive counter `r(n)`.
    const QString viewRow = QStringLiteral("'000001' AS DeviceID, n AS SerialNo, 46000.5 AS DateTime, 'e' AS Event,"
                                           " 0 AS EventCode, NULL AS Info, NULL AS Result, n AS Counter");
    // The start of every error that names the second row, 000002 number 2.
    const QString row2 = QStringLiteral("Запись 2 таблицы TestsExport (DeviceID 000002, SerialNo 2): ");
    // Every view named TestsExport gets this one error, whatever rows the view would yield.
    const QString viewRefused = QStringLiteral("TestsExport в файле не обычная таблица (view).");

    struct Case {
        const char *name;
        QStringList sql;   // empty: a text file
        QString refused;   // the text after the first line; empty: the file goes in
        bool wal = false;  // the rows are left in the file's log
    };
    // The sizes work out because hex doubles a zeroblob's length: 1500 bytes give a
    // 3,000-character Event, 501 a 1,002-character DeviceID, 32769 a 65,538-character Info, and
    // 1048577 give over two million characters, which are refused in SQLite's own words.
    const std::vector<Case> cases = {
        {"a text file", {}, QStringLiteral("file is not a database")},
        {"a view that never ends",
         {QStringLiteral("CREATE VIEW TestsExport AS WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r)"
                         " SELECT ") + viewRow + QStringLiteral(" FROM r")},
         viewRefused},
        {"a view of a hundred million rows from ten",
         {QStringLiteral("CREATE TABLE ten (n)"),
          QStringLiteral("WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r WHERE n < 10)"
                         " INSERT INTO ten SELECT n FROM r"),
          QStringLiteral("CREATE VIEW TestsExport AS SELECT ") + viewRow
              + QStringLiteral(" FROM (SELECT a.n + 10 * b.n + 100 * c.n + 1000 * d.n + 10000 * e.n"
                               " + 100000 * f.n + 1000000 * g.n + 10000000 * h.n AS n"
                               " FROM ten a, ten b, ten c, ten d, ten e, ten f, ten g, ten h)")},
         viewRefused},
        {"a view of random values",
         {QStringLiteral("CREATE VIEW TestsExport AS SELECT '000001' AS DeviceID, random() AS SerialNo,"
                         " 46000.5 AS DateTime, 'e' AS Event, 0 AS EventCode, NULL AS Info, NULL AS Result,"
                         " random() AS Counter")},
         viewRefused},
        {"a virtual table",
         {QStringLiteral("CREATE VIRTUAL TABLE TestsExport USING fts5(DeviceID, SerialNo, DateTime, Event, EventCode,"
                         " Info, Result, Counter)"),
          QStringLiteral("INSERT INTO TestsExport VALUES ('000002', 1, 46000.5, 'e', 4, NULL, 0.5, 7)")},
         QStringLiteral("TestsExport в файле не обычная таблица (virtual).")},
        {"a table without row ids",
         {QStringLiteral("CREATE TABLE TestsExport (") + columns
              + QStringLiteral(", PRIMARY KEY (DeviceID, SerialNo, DateTime, Event)) WITHOUT ROWID"),
          good},
         QStringLiteral("TestsExport в файле не обычная таблица (without rowid).")},
        {"a computed column",
         {QStringLiteral("CREATE TABLE TestsExport (DeviceID TEXT, SerialNo INTEGER, DateTime REAL, Event TEXT,"
                         " EventCode INTEGER, Info TEXT, Result REAL, Counter INTEGER AS (SerialNo + 1))"),
          QStringLiteral("INSERT INTO TestsExport VALUES ('000002', 1, 46000.5, 'e', 4, NULL, 0.5)")},
         QStringLiteral("Столбцы таблицы TestsExport не совпадают со столбцами Tests (%1).")
             .arg(vrd::statistic::ColumnList())},
        {"a NUL inside EventCode", amid(QStringLiteral("'000002', 2, 46000.6, 'e', '4' || char(0) || 'x', NULL, 0.5, 8")),
         row2 + QStringLiteral("EventCode не число: 4\\x00x.")},
        {"a NUL inside Event", amid(QStringLiteral("'000002', 2, 46000.6, 'e' || char(0), 4, NULL, 0.5, 8")),
         row2 + QStringLiteral("Event содержит символ NUL.")},
        {"an escape sequence in a text that is no text",
         amid(QStringLiteral("'000002', 2, 46000.6, CAST('e' || char(27) || '[2K' AS BLOB), 4, NULL, 0.5, 8")),
         row2 + QStringLiteral("Event не текст: e\\x1b[2K.")},
        {"an Event of 3,000 characters",
         amid(QStringLiteral("'000002', 2, 46000.6, replace(hex(zeroblob(1500)), '0', 'e'), 4, NULL, 0.5, 8")),
         row2 + QStringLiteral("Event длиннее 1000 байт.")},
        {"a DeviceID longer than allowed",
         amid(QStringLiteral("replace(hex(zeroblob(501)), '0', '7'), 2, 46000.6, 'e', 4, NULL, 0.5, 8")),
         QStringLiteral("Запись 2 таблицы TestsExport (DeviceID 7777777777777777777777777777777777777777…, SerialNo 2):"
                        " DeviceID длиннее 1000 байт.")},
        {"an Info longer than allowed",
         amid(QStringLiteral("'000002', 2, 46000.6, 'e', 4, replace(hex(zeroblob(32769)), '0', 'i'), 0.5, 8")),
         row2 + QStringLiteral("Info длиннее 65536 байт.")},
        {"a value larger than any the program takes",
         amid(QStringLiteral("'000002', 2, 46000.6, 'e', 4, replace(hex(zeroblob(1048577)), '0', 'i'), 0.5, 8")),
         QStringLiteral("string or blob too big")},
        {"a missing DeviceID", amid(QStringLiteral("NULL, 2, 46000.6, 'e', 4, NULL, 0.5, 8")),
         QStringLiteral("Запись 2 таблицы TestsExport (DeviceID NULL, SerialNo 2): DeviceID не задан.")},
        {"a Result that is no number", amid(QStringLiteral("'000002', 2, 46000.6, 'e', 4, NULL, '0,5', 8")),
         row2 + QStringLiteral("Result не число: 0,5.")},
        // Unusual but sound: go in whole.
        // The file's index on every column holds other rows than its table
        // (two indexes' pages swapped): only the table is read.
        {"indexes and triggers of the file's own, one of them lying",
         {table, good,
          QStringLiteral("INSERT INTO TestsExport VALUES ('000002', 2, 46000.6, 'e', 4, 'карта', NULL, 8)"),
          QStringLiteral("CREATE TABLE decoy (") + columns + QLatin1Char(')'),
          QStringLiteral("INSERT INTO decoy VALUES ('666666', 'text', 1e300, 'e', 4, NULL, 0.5, 'x')"),
          QStringLiteral("CREATE INDEX own ON TestsExport (DeviceID, SerialNo, DateTime, Event, EventCode, Info,"
                         " Result, Counter)"),
          QStringLiteral("CREATE INDEX decoy_own ON decoy (DeviceID, SerialNo, DateTime, Event, EventCode, Info,"
                         " Result, Counter)"),
          QStringLiteral("CREATE INDEX computed ON TestsExport (abs(SerialNo) * 2) WHERE Counter > 0"),
          QStringLiteral("CREATE TRIGGER never AFTER DELETE ON TestsExport BEGIN SELECT 1; END"),
          QStringLiteral("CREATE TEMP TABLE roots AS SELECT name, rootpage FROM sqlite_master WHERE type = 'index'"),
          QStringLiteral("PRAGMA writable_schema = ON"),
          QStringLiteral("UPDATE sqlite_master SET rootpage = (SELECT rootpage FROM roots WHERE roots.name ="
                         " CASE sqlite_master.name WHEN 'own' THEN 'decoy_own' ELSE 'own' END)"
                         " WHERE name IN ('own', 'decoy_own')"),
          QStringLiteral("PRAGMA writable_schema = OFF")},
         {}},
        {"rows still in the file's write-ahead log",
         {QStringLiteral("PRAGMA journal_mode = WAL"), QStringLiteral("PRAGMA wal_autocheckpoint = 0"), table, good,
          QStringLiteral("INSERT INTO TestsExport VALUES ('000002', 2, 46000.6, 'e', 4, 'карта', NULL, 8)")},
         {}, true},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case writes its own numbered file.
        const QString file = m_dir.filePath(QStringLiteral("hostile%1.mdb").arg(++n));
        if (c.sql.isEmpty()) {
            QFile text(file);
            // A file of 4096 semicolons, which is text and no database.
            ASSERT_TRUE(text.open(QIODevice::WriteOnly) && text.write(QByteArray(4096, ';')) == 4096);
        } else if (c.wal) {
            exchangetest::BuildFile(m_dir.filePath(QStringLiteral("writer%1.mdb").arg(n)), c.sql, file);
        } else {
            exchangetest::BuildFile(file, c.sql);
        }
        const ExchangeFile::ImportResult imported = ExchangeFile::Import(*m_store, file);
        // An accepted file must add both rows of device 000002 and nothing from the decoy table;
        // the rows are then deleted so the next case starts from an empty store.
        if (c.refused.isEmpty()) {
            ASSERT_TRUE(imported.ok) << imported.error.toStdString();
            EXPECT_EQ(imported.total, 2);
            EXPECT_EQ(imported.added, 2);
            for (const TestRow &row : AllRows(*m_store))
                EXPECT_EQ(row.DeviceID, QStringLiteral("000002"));
            EXPECT_EQ(AllRows(*m_store).size(), 2u);
            Exec(m_location, QStringLiteral("DELETE FROM Tests"));
            continue;
        }
        EXPECT_FALSE(imported.ok);
        // ImportErrorMessage builds the full message around the expected text, so both engines
        // must give the same message word for word.
        EXPECT_EQ(imported.error, ExchangeFile::ImportErrorMessage(c.refused));
        EXPECT_TRUE(AllRows(*m_store).empty());
    }
    // Nothing was left half done: the store still takes rows.
    EXPECT_EQ(Store({Row(QStringLiteral("000001"), 1, 45000)}), 1);
}

// An import larger than the rows a store sends in one statement: all of it
// arrives, and repeats of a row inside the file, in different statements, are
// stored once (the first wins).
TEST_P(StoreContract, LargeImportsArriveWholeAndStoreRepeatsOnce)
{
    // 45,000 rows, plus a repeat of row 10 at the end of the file with another code and counter.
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
    // 45,001 rows are read and 45,000 stored, because the repeat matches the identity of row 10.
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
    // The file holds rows 0 to 29,999, and the download sends rows 27,000 to 32,999 in blocks of
    // 60, so 3,000 rows come from both sides.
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

    // The download opens its own connection first; neither side stores anything until go is set.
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
            // stored is written only by this thread and read only after join.
            stored += count;
        }
    });
    go = true;
    const vrd::statistic::ExchangeFile::ImportResult imported = vrd::statistic::ExchangeFile::Import(*m_store, file);
    download.join();
    ASSERT_TRUE(imported.ok) << imported.error.toStdString();
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    // Each of the 33,000 rows was counted by exactly one side.
    EXPECT_EQ(imported.added + stored, kRows + kBeyond);

    const std::vector<TestRow> rows = AllRows(*m_store);
    EXPECT_EQ(rows.size(), std::size_t(kRows + kBeyond));
    QSet<QString> identities;
    for (const TestRow &row : rows)
        identities.insert(row.DeviceID + QLatin1Char('/') + QString::number(row.SerialNo));
    EXPECT_EQ(identities.size(), kRows + kBeyond);
}

// Two PCs storing the same blocks at the same moment, each through its own
// connection: every row is stored once, and the counters of all rows are
// distinct.
TEST_P(StoreContract, TwoWritersStoringTheSameBlocksAtOnceStoreEachRowOnce)
{
    constexpr int kBlocks = 20;
    constexpr int kRowsPerBlock = 15;
    std::vector<QList<TestRow>> blocks;
    // 20 blocks of 15 rows, numbers 0 to 299 of one device, one day apart per block.
    for (int b = 0; b < kBlocks; ++b) {
        QList<TestRow> block;
        for (int i = 0; i < kRowsPerBlock; ++i)
            block << Row(QStringLiteral("012345"), b * kRowsPerBlock + i, 45000 + b);
        blocks.push_back(block);
    }
    // Each writer opens its own connection and then waits until both have opened, so their blocks
    // race.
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
    // Between the two writers, every row is counted exactly once.
    EXPECT_EQ(first + second, kBlocks * kRowsPerBlock);

    const std::vector<TestRow> rows = AllRows(*m_store);
    ASSERT_EQ(rows.size(), std::size_t(kBlocks * kRowsPerBlock));
    QSet<qint64> counters;
    for (const TestRow &row : rows)
        counters.insert(row.Counter);
    // 300 distinct counters, so the two writers never gave out the same one.
    EXPECT_EQ(counters.size(), kBlocks * kRowsPerBlock);
}

TEST_P(StoreContract, CreatingRefusesAnExistingDatabaseAndKeepsItsRows)
{
    ASSERT_EQ(Store({Row(QStringLiteral("000001"), 1, 45000)}), 1);
    QString error;
    // Creating where a database already exists must fail, name its path and keep the stored row.
    EXPECT_FALSE(vrd::statistic::CreateTestDatabase(m_location, &error));
    EXPECT_TRUE(error.contains(m_store->Path())) << error.toStdString();
    EXPECT_EQ(AllRows(*m_store).size(), 1u);

    // A database without Tests is no test database; creating makes one.
    const QString empty = NewDatabase(1);
    // On the server, a database without Tests cannot be opened.
    if (Pg()) {
        std::unique_ptr<TestStore> store = vrd::statistic::NewTestStore(empty);
        EXPECT_FALSE(store->Open(empty, &error));
        EXPECT_TRUE(error.contains(QStringLiteral("нет таблицы Tests"))) << error.toStdString();
    }
    // Creating the table in that database then gives an empty store that opens.
    ASSERT_TRUE(vrd::statistic::CreateTestDatabase(empty, &error)) << error.toStdString();
    const std::unique_ptr<TestStore> created = vrd::statistic::OpenTestStore(empty, &error);
    ASSERT_TRUE(created) << error.toStdString();
    EXPECT_TRUE(AllRows(*created).empty());
}

} // namespace
