// The download journal on both engines: every download of the simulated
// terminal leaves one row saying how it ended, a journal that cannot be
// written never costs the rows, an older database gets the journal when it is
// opened, and the terminals' status is read from rows and journal together.

#include "storetestfixture.h"

#include "statistic/core/downloader.h"
#include "statistic/core/sqlteststore.h"
#include "statistic/core/vrd.h"

#include "link/clock.h"
#include "link/testing/fakeserialdriver.h"
#include "sim/loggenerator.h"
#include "sim/terminal.h"

#include <QSqlDriver>

#include <sqlite3.h>

#include <functional>

using namespace storetest;
using namespace vrd;
using vrd::statistic::DownloadEntry;
using vrd::statistic::Downloader;
using vrd::statistic::TerminalStatus;
using vrd::statistic::VRD;

namespace {

using Outcome = DownloadEntry::Outcome;

// Parameterised over the two engines through StoreContract: a simulated terminal answers the fake
// serial driver, and one Downloader writes into the contract's store `m_store`, so each test
// checks what a download leaves in the journal and the Tests rows.
class DownloadJournal : public StoreContract
{
protected:
    void SetUp() override
    {
        // The server's databases outlive a test: the journal starts empty.
        if (GetParam() == Engine::Postgres) {
            const PgServer server = Server();
            if (!server.uri.isEmpty())
                Exec(server.uri, QStringLiteral("DROP TABLE IF EXISTS Downloads"));
        }
        StoreContract::SetUp();
        // A skipped test returns before the responder and the downloader exist. No test body may
        // run after this.
        if (IsSkipped())
            return;
        // Block-request frames are recognised by the command byte at offset 4. Stop() is called
        // while that request is still being answered, so the reply still arrives, but the download
        // ends with that block unstored. When one request is both the stop and the failure, it is
        // stopped and also gets no answer.
        driver.responder = [this](const QByteArray &frame) {
            if (static_cast<std::uint8_t>(frame[4]) == VRD::RecordBlockCommand) {
                if (++blockRequests == stopAtBlock)
                    downloader->Stop();
                if (blockRequests == failBlockRequest)
                    return QByteArray();
            }
            // Every other frame, and every block request that is not refused, is answered by
            // whatever terminal is current. UseLog can therefore swap logs between downloads.
            return terminal->Answer({reinterpret_cast<const std::uint8_t *>(frame.constData()),
                                     static_cast<std::size_t>(frame.size())});
        };
        // Forty entries numbered 100 to 139: the "stored" case expects exactly this range.
        UseLog(100, 40);
        downloader = std::make_unique<Downloader>(device, *m_store);
        downloader->SetPort(QStringLiteral("/dev/ttyUSB7"));
    }

public:
    // The seed is always 7, so two logs with the same start share their leading entries. A longer
    // log therefore only appends new entries to one already downloaded.
    void UseLog(std::uint16_t start, int count)
    {
        sim::Scenario scenario;
        sim::GenerateOptions options;
        options.count = count;
        options.seed = 7;
        options.from = QDateTime(QDate(2026, 3, 1), QTime(8, 0));
        scenario.log = sim::EventLog(start, sim::LogGenerator::Generate(options));
        terminal = std::make_unique<sim::Terminal>(scenario);
    }

    // One download as the programs run it; the preparation's journal error
    // when it ended there, else the download's.
    QString RunDownload(Downloader::Result *result = nullptr)
    {
        // Any outcome other than Ready, including NothingNew and connection failures, ends the
        // attempt here. The preparation has already written its own journal entry or reported why
        // it could not.
        const Downloader::Preparation prepared = downloader->Prepare();
        if (prepared.outcome != Downloader::Prepared::Ready)
            return prepared.journalError;
        // A second of virtual time per refresh, so each block is shown.
        const Downloader::Result done = downloader->DownloadRecords([this](const auto &) { clock.Advance(1000); });
        // Finish() ends the attempt and closes the link before the result is examined.
        downloader->Finish();
        if (result)
            *result = done;
        return done.journalError;
    }

    // With an empty filter, every journal entry is read. A failed read is reported but does not
    // abort the test; whatever was read is returned.
    QList<DownloadEntry> Journal()
    {
        QList<DownloadEntry> entries;
        QString error;
        EXPECT_TRUE(m_store->Downloads({}, &entries, &error)) << error.toStdString();
        return entries;
    }

    // Makes the engine refuse every insert into `table`, as a failing disk
    // would: the statement fails, not only its row.
    void Refuse(const QString &table)
    {
        // On Postgres, a statement-level BEFORE INSERT trigger raises an exception, so the whole
        // INSERT fails.
        if (Pg()) {
            Exec(m_location, QStringLiteral("CREATE OR REPLACE FUNCTION test_refuse() RETURNS trigger LANGUAGE plpgsql"
                                            " AS $$BEGIN RAISE EXCEPTION 'refused by the test'; END$$"));
            Exec(m_location, QStringLiteral("CREATE TRIGGER test_refuse BEFORE INSERT ON %1 FOR EACH STATEMENT"
                                            " EXECUTE FUNCTION test_refuse()").arg(table));
            return;
        }
        // SQLite's RAISE() only refuses a row, which a block passes over; a
        // trigger whose table is gone fails the whole statement.
        Exec(m_location, QStringLiteral("CREATE TABLE test_gone (x)"));
        Exec(m_location, QStringLiteral("CREATE TRIGGER test_refuse BEFORE INSERT ON %1"
                                        " BEGIN INSERT INTO test_gone VALUES (1); END").arg(table));
        Exec(m_location, QStringLiteral("DROP TABLE test_gone"));
    }

    // Members are built in declaration order: the driver needs the clock, and the device needs
    // both. Reordering these members would pass references to objects not yet constructed.
    link::VirtualClock clock;
    link::testing::FakeSerialDriver driver{clock};
    VRD device{driver, clock};
    std::unique_ptr<sim::Terminal> terminal;
    std::unique_ptr<Downloader> downloader;
    int blockRequests = 0;
    int stopAtBlock = 0;        // Stop() while this block request is answered (1-based)
    int failBlockRequest = 0;   // no answer to this block request
};

// Each test runs once on SQLite and once on Postgres. EngineName labels the two runs.
INSTANTIATE_TEST_SUITE_P(Engines, DownloadJournal, ::testing::Values(Engine::Sqlite, Engine::Postgres), EngineName);

// The cases run in order on one store, downloader and block counter. Each case builds on the rows,
// the log and the counters the cases before it left.
TEST_P(DownloadJournal, EachDownloadLeavesOneRowSayingHowItEnded)
{
    // `first` and `last` are the serial numbers of the stored range, nullopt when nothing was
    // stored. `reason` says whether the entry must carry a failure text.
    struct Case {
        const char *name;
        std::function<void(DownloadJournal &)> arrange;
        Outcome outcome;
        qint64 stored;
        std::optional<qint64> first, last;
        bool reason;
    };
    // Traced: 40 rows are stored, numbered 100 to 139. The second download finds nothing new. With
    // 77 entries there are 37 new ones from 140; the first block of 15 (140 to 154) is stored and
    // the next is stopped. The line-fault case resumes at 155, stores 155 to 169, and its next
    // block gets no answer. With no responder, the terminal never identifies itself.
    const std::vector<Case> cases = {
        {"stored", [](DownloadJournal &) {}, Outcome::Stored, 40, 100, 139, false},
        {"nothing new", [](DownloadJournal &) {}, Outcome::NothingNew, 0, std::nullopt, std::nullopt, false},
        // Seven more entries; the second of their blocks is stopped.
        {"stopped", [](DownloadJournal &t) { t.UseLog(100, 77); t.stopAtBlock = t.blockRequests + 2; },
         Outcome::Stopped, 15, 140, 154, false},
        {"line fault", [](DownloadJournal &t) { t.stopAtBlock = 0; t.failBlockRequest = t.blockRequests + 2; },
         Outcome::Failed, 15, 155, 169, true},
        {"terminal silent", [](DownloadJournal &t) { t.failBlockRequest = 0; t.driver.responder = {}; },
         Outcome::Failed, 0, std::nullopt, std::nullopt, true},
    };
    for (const Case &c : cases) {
        c.arrange(*this);
        EXPECT_TRUE(RunDownload().isEmpty()) << c.name;
        const QList<DownloadEntry> journal = Journal();
        ASSERT_FALSE(journal.isEmpty()) << c.name;
        // The newest entry is taken to be the one this case's download wrote.
        const DownloadEntry &entry = journal.constLast();
        EXPECT_EQ(entry.outcome, c.outcome) << c.name;
        EXPECT_EQ(entry.storedRows, c.stored) << c.name;
        EXPECT_EQ(entry.firstNumber, c.first) << c.name;
        EXPECT_EQ(entry.lastNumber, c.last) << c.name;
        // On a mismatch the message also prints the stored reason.
        EXPECT_EQ(!entry.reason.isEmpty(), c.reason) << c.name << ": " << entry.reason.toStdString();
        EXPECT_EQ(entry.port, QStringLiteral("/dev/ttyUSB7")) << c.name;
        EXPECT_FALSE(entry.host.isEmpty()) << c.name;
        EXPECT_FALSE(entry.user.isEmpty()) << c.name;
        EXPECT_TRUE(entry.started.isValid() && entry.finished.isValid() && entry.started <= entry.finished) << c.name;
        // Skipped only for the silent terminal: it fails with nothing stored before its identity
        // is read, so its device id and version are not expected.
        if (c.outcome != Outcome::Failed || c.stored > 0) {
            EXPECT_EQ(entry.deviceId, QStringLiteral("012345")) << c.name;
            EXPECT_EQ(entry.version, QStringLiteral("3.05")) << c.name;
        }
    }
    // One entry per case, five in all, including the nothing-new and failed attempts.
    EXPECT_EQ(Journal().size(), static_cast<qsizetype>(cases.size()));
    // 70 = 40 + 15 + 15: the stopped and the failed blocks add no rows.
    EXPECT_EQ(AllRows(*m_store).size(), 70u);
}

TEST_P(DownloadJournal, ADatabaseThatRefusesTheRowsIsJournalledAsAFailure)
{
    // The first block's insert fails as a whole, so no row reaches the database.
    Refuse(QStringLiteral("Tests"));
    Downloader::Result result;
    // The empty string means the journal itself was written, even though the rows were refused.
    EXPECT_TRUE(RunDownload(&result).isEmpty());
    EXPECT_FALSE(result.completed);
    const QList<DownloadEntry> journal = Journal();
    ASSERT_EQ(journal.size(), 1);
    EXPECT_EQ(journal[0].outcome, Outcome::Failed);
    EXPECT_EQ(journal[0].storedRows, 0);
    // The journal's reason is the same text the download reports as its database error.
    EXPECT_EQ(journal[0].reason, result.databaseError);
    EXPECT_TRUE(AllRows(*m_store).empty());
}

TEST_P(DownloadJournal, AJournalThatCannotBeWrittenKeepsTheRowsAndSaysSo)
{
    // Only the journal table refuses inserts; the Tests rows are unaffected.
    Refuse(QStringLiteral("Downloads"));
    Downloader::Result result;
    const QString journalError = RunDownload(&result);
    EXPECT_TRUE(result.completed);
    EXPECT_EQ(result.storedRows, 40);
    EXPECT_TRUE(journalError.startsWith(QStringLiteral("Журнал загрузок не записан"))) << journalError.toStdString();
    EXPECT_EQ(AllRows(*m_store).size(), 40u);
    // The preparation that ends the attempt says so too.
    EXPECT_FALSE(RunDownload().isEmpty());
}

// Counts the transactions an SQLite connection commits.
int CountCommits(void *count)
{
    ++*static_cast<int *>(count);
    return 0;   // let it commit
}

// The last block and the entry saying it was stored commit together: no
// moment (and no crash) leaves the rows without their journal entry.
TEST_P(DownloadJournal, TheLastBlockCommitsWithItsJournalEntry)
{
    // A reference dynamic_cast throws std::bad_cast if the store is not an SqlTestStore. Both
    // engines are expected to give one.
    auto &store = dynamic_cast<vrd::statistic::SqlTestStore &>(*m_store);
    // Postgres has no commit hook. Instead, each insert statement records its table and its
    // txid_current(), and the transactions are compared afterwards.
    if (Pg()) {
        // Each insert notes its top-level transaction.
        Exec(m_location, QStringLiteral("DROP TABLE IF EXISTS test_tx"));
        Exec(m_location, QStringLiteral("CREATE TABLE test_tx (id serial, tbl text, tx bigint)"));
        Exec(m_location, QStringLiteral("CREATE OR REPLACE FUNCTION test_tx() RETURNS trigger LANGUAGE plpgsql AS"
                                        " $$BEGIN INSERT INTO test_tx (tbl, tx) VALUES (TG_TABLE_NAME, txid_current());"
                                        " RETURN NULL; END$$"));
        // The triggers are AFTER INSERT and per statement, so RETURN NULL leaves the inserted rows
        // as they are.
        for (const char *table : {"Tests", "Downloads"})
            Exec(m_location, QStringLiteral("CREATE TRIGGER test_tx AFTER INSERT ON %1 FOR EACH STATEMENT"
                                            " EXECUTE FUNCTION test_tx()").arg(QLatin1String(table)));
        EXPECT_TRUE(RunDownload().isEmpty());
        QSqlQuery query(store.Database());
        ASSERT_TRUE(query.exec(QStringLiteral("SELECT tbl, tx FROM test_tx ORDER BY id")));
        QList<std::pair<QString, qint64>> inserts;
        while (query.next())
            inserts.append({query.value(0).toString(), query.value(1).toLongLong()});
        query.finish();
        Exec(m_location, QStringLiteral("DROP TABLE test_tx"));
        // At least three records are needed so that the first block's transaction can differ from
        // the last pair's.
        ASSERT_GE(inserts.size(), 3);
        // Postgres folds unquoted table names to lower case, so TG_TABLE_NAME reports "downloads"
        // and "tests".
        EXPECT_EQ(inserts.constLast().first, QStringLiteral("downloads"));
        EXPECT_EQ(inserts.at(inserts.size() - 2).first, QStringLiteral("tests"));
        // The last Tests insert and the journal insert share one transaction. The first block's
        // differs, so the blocks commit separately.
        EXPECT_EQ(inserts.constLast().second, inserts.at(inserts.size() - 2).second);
        EXPECT_NE(inserts.constFirst().second, inserts.constLast().second);
        return;
    }
    // The Qt SQLite driver exposes its connection as a QVariant holding a sqlite3*. The type name
    // is checked before that pointer is read out.
    const QVariant handle = store.Database().driver()->handle();
    ASSERT_STREQ(handle.typeName(), "sqlite3*");
    sqlite3 *db = *static_cast<sqlite3 *const *>(handle.data());
    int commits = 0;
    // The hook points at a local counter, so it is removed as soon as the download returns.
    sqlite3_commit_hook(db, CountCommits, &commits);
    EXPECT_TRUE(RunDownload().isEmpty());
    sqlite3_commit_hook(db, nullptr, nullptr);
    // One transaction per block, the journal's inside the last one.
    EXPECT_GT(blockRequests, 1);
    // With 40 rows in blocks of 15 there are three block requests, so three commits are expected.
    // The journal entry adds none of its own.
    EXPECT_EQ(commits, blockRequests);
    EXPECT_EQ(Journal().size(), 1);
}

TEST_P(DownloadJournal, ADatabaseWithoutTheJournalGetsItWhenOpened)
{
    EXPECT_TRUE(RunDownload().isEmpty());
    // The store is closed before its journal table is dropped behind its back.
    m_store->Close();
    Exec(m_location, QStringLiteral("DROP TABLE Downloads"));
    QString error;
    // Reopening the location must recreate the missing journal without touching the existing rows.
    m_store = vrd::statistic::OpenTestStore(m_location, &error);
    ASSERT_TRUE(m_store) << error.toStdString();
    EXPECT_EQ(AllRows(*m_store).size(), 40u);   // the old rows stay
    EXPECT_TRUE(Journal().isEmpty());
    // The old downloader refers to the store that was replaced, so a new one is built.
    downloader = std::make_unique<Downloader>(device, *m_store);
    EXPECT_TRUE(RunDownload().isEmpty());
    const QList<DownloadEntry> journal = Journal();
    ASSERT_EQ(journal.size(), 1);
    // The 40 rows are still stored, so the same log brings nothing new. That is the first entry in
    // the new journal.
    EXPECT_EQ(journal[0].outcome, Outcome::NothingNew);
}

TEST_P(DownloadJournal, StatusTakesTheNewestSuccessAndAttemptOfEachTerminal)
{
    // A single `now` is used both to date the entries and to evaluate them, so the day counts come
    // out exact.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const auto entry = [&](const char *device, int daysAgo, Outcome outcome) {
        DownloadEntry e;
        e.deviceId = QLatin1String(device);
        e.started = e.finished = now.addDays(-daysAgo);
        e.outcome = outcome;
        // The host encodes the age, so a test can tell which entry was chosen as the last success.
        e.host = QStringLiteral("pc-%1").arg(daysAgo);
        if (outcome == Outcome::Failed)
            e.reason = QStringLiteral("нет ответа");
        QString error;
        EXPECT_TRUE(m_store->RecordDownload(e, &error)) << error.toStdString();
    };
    // 000001: collected 3 days ago, a failure since. 000002: collected 10 days
    // ago. 000003: rows only, never journalled. 000004: only ever failed.
    entry("000001", 20, Outcome::Stored);
    entry("000001", 3, Outcome::NothingNew);
    entry("000001", 1, Outcome::Failed);
    entry("000002", 10, Outcome::Stored);
    entry("000004", 2, Outcome::Failed);
    Store({Row(QStringLiteral("000001"), 1, 45000), Row(QStringLiteral("000001"), 2, 45001),
           Row(QStringLiteral("000002"), 1, 45000), Row(QStringLiteral("000003"), 1, 45000)});

    QList<TerminalStatus> statuses;
    QString error;
    ASSERT_TRUE(m_store->TerminalStatuses(&statuses, &error)) << error.toStdString();
    // Four terminals: the union of those in the journal and those with rows. 000003 has only rows;
    // 000004 has only journal entries.
    ASSERT_EQ(statuses.size(), 4);
    struct Expected {
        const char *device;
        qint64 rows;
        QString successHost;
        std::optional<Outcome> attempt;
        std::optional<qint64> days;
        bool overdue;
    };
    // For 000001, the NothingNew entry from 3 days ago counts as the newest success, ahead of the
    // Stored entry from 20 days ago, and its last attempt is the failure from 1 day ago. At 3 days
    // with a limit of 7 it is not overdue. A terminal with no success has no day count and is
    // always overdue.
    const Expected expected[] = {
        {"000001", 2, QStringLiteral("pc-3"), Outcome::Failed, 3, false},
        {"000002", 1, QStringLiteral("pc-10"), Outcome::Stored, 10, true},
        {"000003", 1, QString(), std::nullopt, std::nullopt, true},
        {"000004", 0, QString(), Outcome::Failed, std::nullopt, true},
    };
    for (int i = 0; i < 4; ++i) {
        const Expected &e = expected[i];
        const TerminalStatus &s = statuses[i];
        EXPECT_EQ(s.deviceId, QLatin1String(e.device));
        EXPECT_EQ(s.rows, e.rows) << e.device;
        EXPECT_EQ(s.lastSuccess ? s.lastSuccess->host : QString(), e.successHost) << e.device;
        EXPECT_EQ(s.lastAttempt ? std::optional(s.lastAttempt->outcome) : std::nullopt, e.attempt) << e.device;
        EXPECT_EQ(s.DaysSinceSuccess(now), e.days) << e.device;
        EXPECT_EQ(s.Overdue(now, 7), e.overdue) << e.device;
    }
    // 10 days is within an 11-day limit, so the same terminal is no longer overdue.
    EXPECT_FALSE(statuses[1].Overdue(now, 11));
}

} // namespace
