#include "statistic/core/downloader.h"
#include "statistic/core/messages.h"
#include "statistic/core/sqliteteststore.h"
#include "statistic/core/vrd.h"

#include "link/clock.h"
#include "link/testing/fakeserialdriver.h"
#include "sim/loggenerator.h"
#include "sim/terminal.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace vrd;
using namespace vrd::statistic;

namespace {

// A simulated terminal behind the fake adapter, and a fresh stat.mdb.
struct DownloadFixture : ::testing::Test {
    QTemporaryDir dir;
    SqliteTestStore store;
    link::VirtualClock clock;
    link::testing::FakeSerialDriver driver{clock};
    VRD device{driver, clock};
    std::unique_ptr<sim::Terminal> terminal;
    int blockRequests = 0;
    int failBlockRequest = 0;  // no answer to this block request (1-based)
    // Called on the thread that reads, with the block request's number.
    std::function<void(int)> onBlockRequest;

    void SetUp() override
    {
        OpenEmptyDatabase(QStringLiteral("stat.mdb"));
        driver.responder = [this](const QByteArray &frame) {
            if (static_cast<std::uint8_t>(frame[4]) == VRD::RecordBlockCommand) {
                if (onBlockRequest)
                    onBlockRequest(blockRequests + 1);
                if (++blockRequests == failBlockRequest)
                    return QByteArray();
            }
            return terminal->Answer({reinterpret_cast<const std::uint8_t *>(frame.constData()),
                                     static_cast<std::size_t>(frame.size())});
        };
    }

    void OpenEmptyDatabase(const QString &name)
    {
        const QString path = dir.filePath(name);
        QString error;
        ASSERT_TRUE(SqliteTestStore::CreateDatabase(path, &error)) << error.toStdString();
        ASSERT_TRUE(store.Open(path, &error)) << error.toStdString();
    }

    void UseLog(std::uint16_t start, int count, std::uint32_t seed = 7, std::vector<int> codes = {4, 5, 1})
    {
        sim::Scenario scenario;
        sim::GenerateOptions options;
        options.count = count;
        options.seed = seed;
        options.from = QDateTime(QDate(2026, 3, 1), QTime(8, 0));
        options.codes = std::move(codes);
        scenario.log = sim::EventLog(start, sim::LogGenerator::Generate(options));
        terminal = std::make_unique<sim::Terminal>(scenario);
    }

    int Rows()
    {
        int n = 0;
        QString error;
        store.ForEachRow({}, [&](const TestRow &) { return ++n, true; }, &error);
        return n;
    }

    // Downloads and closes the link; returns the refreshes seen.
    QList<DownloadProgress> Run(Downloader &downloader, Downloader::Result *result,
                                const std::function<void(const DownloadProgress &)> &also = {})
    {
        QList<DownloadProgress> seen;
        *result = downloader.DownloadRecords([&](const DownloadProgress &p) {
            seen.append(p);
            clock.Advance(1000);  // a second per refresh, so each block refreshes
            if (also)
                also(p);
        });
        downloader.Finish();
        return seen;
    }
};

} // namespace

TEST_F(DownloadFixture, FirstThenNothingNewThenOnlyTheNewEntries)
{
    UseLog(100, 40);
    Downloader downloader(device, store);
    Downloader::Preparation prepared = downloader.Prepare();
    ASSERT_EQ(prepared.outcome, Downloader::Prepared::Ready);
    EXPECT_EQ(prepared.deviceId, QStringLiteral("012345"));
    EXPECT_EQ(prepared.newCount, 40u);
    Downloader::Result result;
    const QList<DownloadProgress> seen = Run(downloader, &result);
    ASSERT_TRUE(result.completed);
    // Blocks of 15, 15 and 10.
    ASSERT_EQ(seen.size(), 3);
    EXPECT_EQ(seen[0].RecordsText(), QStringLiteral("15 из 40"));
    EXPECT_EQ(seen[1].RecordsText(), QStringLiteral("30 из 40"));
    EXPECT_EQ(seen[2].RecordsText(), QStringLiteral("40 из 40"));
    EXPECT_EQ(result.storedRows, 40);
    EXPECT_EQ(Rows(), 40);
    EXPECT_FALSE(driver.isOpen);

    prepared = downloader.Prepare();
    EXPECT_EQ(prepared.outcome, Downloader::Prepared::NothingNew);
    EXPECT_EQ(Downloader::PrepareNotice(prepared).text, QStringLiteral("Нет новых записей!"));
    EXPECT_FALSE(driver.isOpen);

    UseLog(100, 47);  // the same log with seven entries more
    prepared = downloader.Prepare();
    ASSERT_EQ(prepared.outcome, Downloader::Prepared::Ready);
    EXPECT_EQ(device.StartIndex(), 140);
    EXPECT_EQ(prepared.newCount, 7u);
    Run(downloader, &result);
    ASSERT_TRUE(result.completed);
    EXPECT_EQ(Rows(), 47);
}

TEST_F(DownloadFixture, LogIndexWrapsPast65535)
{
    UseLog(65530, 20);
    Downloader downloader(device, store);
    ASSERT_EQ(downloader.Prepare().outcome, Downloader::Prepared::Ready);
    Downloader::Result result;
    Run(downloader, &result);
    ASSERT_TRUE(result.completed);
    QList<qint64> numbers;
    QString error;
    store.ForEachRow({}, [&](const TestRow &row) { return numbers.append(row.SerialNo), true; }, &error);
    ASSERT_EQ(numbers.size(), 20);
    EXPECT_EQ(numbers.first(), 65530);
    // Within a block the number runs on past 65535; the next block is asked for at index 9.
    EXPECT_EQ(numbers[14], 65544);
    EXPECT_EQ(numbers[15], 9);

    UseLog(65530, 22);
    const Downloader::Preparation prepared = downloader.Prepare();
    ASSERT_EQ(prepared.outcome, Downloader::Prepared::Ready);
    EXPECT_EQ(device.StartIndex(), 14);
    EXPECT_EQ(prepared.newCount, 2u);
}

TEST_F(DownloadFixture, UnconfirmedPositionRestartsWithoutDuplicates)
{
    UseLog(100, 30);
    Downloader downloader(device, store);
    ASSERT_EQ(downloader.Prepare().outcome, Downloader::Prepared::Ready);
    Downloader::Result result;
    Run(downloader, &result);
    ASSERT_TRUE(result.completed);

    // A terminal whose log was rewritten with other stamps: the stored
    // position is not confirmed and the download starts at the log start again.
    UseLog(100, 35, /*seed*/ 7);
    sim::Scenario moved = terminal->GetScenario();
    std::vector<QByteArray> entries = moved.log.Entries();
    entries[29][0] = 0x28;  // the stored newest entry now has another day
    moved.log = sim::EventLog(100, entries);
    terminal = std::make_unique<sim::Terminal>(moved);
    const Downloader::Preparation prepared = downloader.Prepare();
    ASSERT_EQ(prepared.outcome, Downloader::Prepared::Ready);
    EXPECT_EQ(device.StartIndex(), 100);
    EXPECT_EQ(prepared.newCount, 35u);
    Run(downloader, &result);
    ASSERT_TRUE(result.completed);
    // 29 entries are the same as before; the changed one and 5 new are added.
    EXPECT_EQ(result.storedRows, 6);
    EXPECT_EQ(result.skippedRows, 29);
    EXPECT_EQ(Rows(), 36);
}

TEST_F(DownloadFixture, StopKeepsEarlierBlocksOnly)
{
    enum When { BeforeTheLoop, AtRefresh, WhileReadingBlock };
    struct Case {
        const char *name;
        When when;
        int at;              // the refresh or block request, 1-based
        bool completed;
        int blockRequests;
        int rows;
    };
    // Blocks of 15, each shown with a refresh.
    const Case cases[] = {
        // Ctrl+C between the preparation and the first block: the block being
        // read is the last, and it is not stored.
        {"stop before the loop starts", BeforeTheLoop, 0, false, 1, 0},
        // The second block is read but not stored.
        {"stop while the first block is shown", AtRefresh, 1, false, 2, 15},
        // From another thread while the terminal is asked: the same.
        {"stop while the second block is read", WhileReadingBlock, 2, false, 2, 15},
        // Nothing is left to read: the last block is stored all the same.
        {"stop while the last block is shown", AtRefresh, 3, true, 3, 45},
    };
    for (const Case &c : cases) {
        OpenEmptyDatabase(QString::fromUtf8(c.name) + QStringLiteral(".mdb"));
        blockRequests = 0;
        UseLog(0, 45);
        Downloader downloader(device, store);
        ASSERT_EQ(downloader.Prepare().outcome, Downloader::Prepared::Ready) << c.name;
        if (c.when == BeforeTheLoop)
            downloader.Stop();
        onBlockRequest = [&](int request) {
            if (c.when == WhileReadingBlock && request == c.at)
                downloader.Stop();
        };
        int refreshes = 0;
        Downloader::Result result;
        Run(downloader, &result, [&](const DownloadProgress &) {
            if (c.when == AtRefresh && ++refreshes == c.at)
                downloader.Stop();
        });
        onBlockRequest = {};
        EXPECT_EQ(result.completed, c.completed) << c.name;
        EXPECT_TRUE(result.stopped) << c.name;
        EXPECT_EQ(blockRequests, c.blockRequests) << c.name;
        EXPECT_EQ(Rows(), c.rows) << c.name;
        EXPECT_FALSE(driver.isOpen) << c.name;
    }
}

TEST_F(DownloadFixture, FailingBlockKeepsEarlierBlocksAndTheNextDownloadContinues)
{
    UseLog(0, 45);
    failBlockRequest = 3;
    Downloader downloader(device, store);
    ASSERT_EQ(downloader.Prepare().outcome, Downloader::Prepared::Ready);
    Downloader::Result result;
    Run(downloader, &result);
    EXPECT_FALSE(result.completed);
    EXPECT_EQ(Rows(), 30);

    failBlockRequest = 0;
    ASSERT_EQ(downloader.Prepare().outcome, Downloader::Prepared::Ready);
    EXPECT_EQ(device.StartIndex(), 30);
    Run(downloader, &result);
    EXPECT_TRUE(result.completed);
    EXPECT_EQ(Rows(), 45);
}

// Refuses one block of a download as a full disk would.
class RefusingStore : public SqliteTestStore
{
public:
    int refusedBlock = 0;   // 1-based; 0: none
    int blocks = 0;

    bool StoreBlock(const QList<TestRow> &rows, int *stored, QString *error) override
    {
        if (++blocks == refusedBlock) {
            *stored = 0;
            *error = QStringLiteral("disk is full");
            return false;
        }
        return SqliteTestStore::StoreBlock(rows, stored, error);
    }
};

// A block the database refuses ends the download: the blocks before stay,
// no block read after it is stored, and the next download fills the gap.
TEST_F(DownloadFixture, FailingStoreKeepsEarlierBlocksAndTheNextDownloadContinues)
{
    UseLog(0, 75);
    RefusingStore refusing;
    QString error;
    ASSERT_TRUE(refusing.Open(store.Path(), &error)) << error.toStdString();
    refusing.refusedBlock = 3;
    Downloader downloader(device, refusing);
    ASSERT_EQ(downloader.Prepare().outcome, Downloader::Prepared::Ready);
    Downloader::Result result;
    Run(downloader, &result);
    EXPECT_FALSE(result.completed);
    EXPECT_EQ(result.databaseError, QStringLiteral("disk is full"));
    EXPECT_EQ(result.storedRows, 30);
    EXPECT_EQ(Rows(), 30);
    EXPECT_FALSE(result.stopped);
    EXPECT_TRUE(device.Records().empty());

    ASSERT_EQ(downloader.Prepare().outcome, Downloader::Prepared::Ready);
    EXPECT_EQ(device.StartIndex(), 30);
    Run(downloader, &result);
    EXPECT_TRUE(result.completed);
    EXPECT_EQ(Rows(), 75);
}

TEST_F(DownloadFixture, UnknownCodeIsSkippedAndTheNextBlockContinuesAfterIt)
{
    // Entry 3 has code 12: the first block ends there (3 entries counted, 2
    // kept), the next block starts at the entry after it.
    UseLog(0, 6, 7, {1});
    sim::Scenario s = terminal->GetScenario();
    std::vector<QByteArray> entries = s.log.Entries();
    entries[2][6] = 12;
    s.log = sim::EventLog(0, entries);
    terminal = std::make_unique<sim::Terminal>(s);
    Downloader downloader(device, store);
    ASSERT_EQ(downloader.Prepare().outcome, Downloader::Prepared::Ready);
    Downloader::Result result;
    const QList<DownloadProgress> seen = Run(downloader, &result);
    ASSERT_TRUE(result.completed);
    EXPECT_EQ(seen.first().read, 3u);
    EXPECT_EQ(Rows(), 5);
}

TEST_F(DownloadFixture, PreparationFailuresCloseTheLink)
{
    UseLog(0, 5);
    Downloader downloader(device, store);

    driver.openStatus = link::StatusDeviceNotFound;
    Downloader::Preparation prepared = downloader.Prepare();
    EXPECT_EQ(prepared.outcome, Downloader::Prepared::ConnectFailed);
    EXPECT_EQ(Downloader::PrepareNotice(prepared).text, QStringLiteral("Ошибка подключения!"));
    driver.openStatus = link::StatusOk;

    driver.baudStatus = 4;  // opened but not configured
    EXPECT_EQ(downloader.Prepare().outcome, Downloader::Prepared::ConnectFailed);
    EXPECT_FALSE(driver.isOpen);
    driver.baudStatus = link::StatusOk;

    auto silent = driver.responder;
    driver.responder = {};
    prepared = downloader.Prepare();
    EXPECT_EQ(prepared.outcome, Downloader::Prepared::IdentityFailed);
    EXPECT_FALSE(driver.isOpen);
    EXPECT_FALSE(prepared.linkError.isEmpty());
    EXPECT_EQ(Downloader::PrepareNotice(prepared).text, IdentityFailedText() + u'\n' + prepared.linkError);

    driver.responder = [&](const QByteArray &frame) {
        return static_cast<std::uint8_t>(frame[4]) == VRD::CountRecordsCommand ? QByteArray() : silent(frame);
    };
    prepared = downloader.Prepare();
    EXPECT_EQ(prepared.outcome, Downloader::Prepared::RangeFailed);
    // The link's reason on a second line, as for every link failure.
    EXPECT_FALSE(prepared.linkError.isEmpty());
    EXPECT_EQ(Downloader::PrepareNotice(prepared).text,
              QStringLiteral("Ошибка получения параметров БД устройства!\n") + prepared.linkError);
    EXPECT_FALSE(driver.isOpen);

    driver.responder = silent;
    store.Close();  // the database cannot answer the newest-row question
    prepared = downloader.Prepare();
    EXPECT_EQ(prepared.outcome, Downloader::Prepared::DatabaseFailed);
    EXPECT_FALSE(prepared.databaseError.isEmpty());
    EXPECT_FALSE(driver.isOpen);
}
