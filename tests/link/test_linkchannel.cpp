/*
 * Exercises LinkChannel over FakeSerialDriver and a VirtualClock, whose virtual milliseconds let
 * time-out paths run without waiting. Open configures the adapter in order: baud rate, then
 * time-outs, then data format. SendFrame frames and writes a payload, ReceiveFrame reads one
 * answer in two timed phases, and PurgeInput drops queued bytes. Each failure is recorded as a
 * DriverFailure naming the call and status, or as text in LastError. The Statistics and
 * Configurator settings differ in their time-outs and in whether a failed configuration leaves the
 * port open.
 */
#include "link/clock.h"
#include "link/testing/fakeserialdriver.h"
#include "link/linkchannel.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

using namespace vrd::link;
using vrd::link::testing::FakeSerialDriver;

namespace {

// A one-byte payload; framed to address 0 it becomes aa0600a1c213.
const std::uint8_t kSerialRequest[] = {0xC2};

// Shares one clock and driver, and each helper returns a fresh channel bound to them; tests that
// need time to start at 0 per case build their own.
struct ChannelFixture : ::testing::Test {
    VirtualClock clock;
    FakeSerialDriver driver{clock};

    LinkChannel Statistics() { return LinkChannel(driver, clock, LinkSettings::Statistics()); }
    LinkChannel Configurator() { return LinkChannel(driver, clock, LinkSettings::Configurator()); }
};

using Call = DriverFailure::Call;

} // namespace

TEST_F(ChannelFixture, OpenConfiguresTheAdapter)
{
    struct Case { LinkSettings settings; std::uint32_t timeout; };
    // Both settings use 38400 baud, 8 data bits and zero stop-bit and parity codes; only the read
    // and write time-outs differ, 1000 ms against 100 ms.
    for (const Case &c : {Case{LinkSettings::Statistics(), 1000}, Case{LinkSettings::Configurator(), 100}}) {
        LinkChannel channel(driver, clock, c.settings);
        ASSERT_TRUE(channel.Open());
        EXPECT_EQ(driver.baud, 38400u);
        EXPECT_EQ(driver.readTimeout, c.timeout);
        EXPECT_EQ(driver.writeTimeout, c.timeout);
        EXPECT_EQ(driver.wordLength, 8);
        EXPECT_EQ(driver.stopBits, 0);
        EXPECT_EQ(driver.parity, 0);
        EXPECT_TRUE(channel.Close());
        // A clean Open and Close leave no recorded failure.
        EXPECT_EQ(channel.LastDriverFailure(), DriverFailure{});
    }
}

TEST_F(ChannelFixture, FailedOpenNeverHandsTheInvalidHandleToTheDriver)
{
    driver.openStatus = StatusDeviceNotFound;
    for (bool configurator : {false, true}) {
        LinkChannel channel(driver, clock, configurator ? LinkSettings::Configurator() : LinkSettings::Statistics());
        EXPECT_FALSE(channel.Open());
        // Reported with the driver's status, and kept by the Close that has
        // nothing to close.
        EXPECT_EQ(channel.LastDriverFailure(), (DriverFailure{Call::Open, StatusDeviceNotFound}));
        // Close fails but keeps the Open failure rather than recording one of its own.
        EXPECT_FALSE(channel.Close());
        EXPECT_EQ(channel.LastDriverFailure(), (DriverFailure{Call::Open, StatusDeviceNotFound}));
    }
    // The driver's Close is never called, under either settings.
    EXPECT_EQ(driver.closeCalls, 0);
}

TEST(LinkChannelOpen, ConfiguresInOrderAndStopsAtTheFirstFailure)
{
    struct Case {
        const char *name;
        DriverStatus baud, timeouts, data;
        DriverStatus reported;
        bool timeoutsSet, dataSet;   // reached before the failure
    };
    // Statuses 4, 6 and 16 act as refusals, and StatusOk marks a step that succeeds. In the first
    // case the later steps would also fail, so reaching them would show in timeoutsSet or in the
    // reported status.
    const Case cases[] = {
        {"baud rate refused", 4, 16, 16, 4, false, false},
        {"time-outs refused", StatusOk, 6, 16, 6, true, false},
        {"data characteristics refused", StatusOk, StatusOk, 16, 16, true, true},
    };
    for (const Case &c : cases) {
        VirtualClock clock;
        FakeSerialDriver driver(clock);
        driver.baudStatus = c.baud;
        driver.timeoutsStatus = c.timeouts;
        driver.dataStatus = c.data;
        LinkChannel channel(driver, clock, LinkSettings::Configurator());
        EXPECT_FALSE(channel.Open()) << c.name;
        EXPECT_FALSE(driver.isOpen) << c.name;  // the configurator closes at once
        // The fake records the rate even when it refuses it, so the baud rate is set in every
        // case.
        EXPECT_EQ(driver.baud, 38400u) << c.name;
        // A field never set stays 0, which shows whether Open reached that step.
        EXPECT_EQ(driver.readTimeout != 0, c.timeoutsSet) << c.name;
        EXPECT_EQ(driver.wordLength != 0, c.dataSet) << c.name;
        // The reported status is the first failing step's, never a later one's.
        EXPECT_EQ(channel.LastDriverFailure(), (DriverFailure{Call::Configure, c.reported})) << c.name;
    }
}

TEST_F(ChannelFixture, StatisticsLeavesAnUnconfiguredAdapterToItsCaller)
{
    driver.baudStatus = 4;
    LinkChannel statistics = Statistics();
    EXPECT_FALSE(statistics.Open());
    // Statistics leaves the handle open after a failed configuration, so Close still has something
    // to close and succeeds.
    EXPECT_TRUE(driver.isOpen);   // left for the caller's clean-up
    EXPECT_EQ(statistics.LastDriverFailure(), (DriverFailure{Call::Configure, 4}));
    EXPECT_TRUE(statistics.Close());
    EXPECT_FALSE(driver.isOpen);
}

TEST_F(ChannelFixture, CloseFailureIsReportedWithTheDriversStatus)
{
    driver.closeStatus = 5;
    LinkChannel channel = Configurator();
    ASSERT_TRUE(channel.Open());
    EXPECT_FALSE(channel.Close());
    // The driver's close status is recorded as a Close failure.
    EXPECT_EQ(channel.LastDriverFailure(), (DriverFailure{Call::Close, 5}));
    // The next open starts afresh.
    driver.closeStatus = StatusOk;
    ASSERT_TRUE(channel.Open());
    // A successful Open clears the failure left by the earlier Close.
    EXPECT_EQ(channel.LastDriverFailure(), DriverFailure{});
}

TEST_F(ChannelFixture, SendFrame)
{
    LinkChannel channel = Statistics();
    EXPECT_FALSE(channel.SendFrame(0, kSerialRequest));  // not open
    ASSERT_TRUE(channel.Open());

    EXPECT_TRUE(channel.SendFrame(0, kSerialRequest));
    EXPECT_EQ(driver.frames.last().toHex(), QByteArray("aa0600a1c213"));

    const std::vector<std::uint8_t> tooLong(251, 0);
    // 251 payload bytes cannot fit the length byte, so the frame is refused before any write.
    EXPECT_FALSE(channel.SendFrame(0, tooLong));
    EXPECT_EQ(driver.frames.size(), 1);  // refused before the driver sees it

    // The driver reports success but writes only 5 of the 6 frame bytes; the channel compares the
    // count and fails.
    driver.shortWrite = 5;               // status 0 but one byte short
    EXPECT_FALSE(channel.SendFrame(0, kSerialRequest));
    EXPECT_EQ(channel.LastError(), QStringLiteral("Запрос передан не полностью: 5 из 6 байт"));
    driver.shortWrite.reset();
    driver.writeStatus = StatusIoError;
    EXPECT_FALSE(channel.SendFrame(0, kSerialRequest));
}

namespace {

// One chunk of bytes that the fake driver makes available at a virtual time.
struct Arrival {
    const char *hex;
    std::uint64_t atMs;
};

struct ReceiveCase {
    const char *name;
    std::vector<Arrival> arrivals;
    bool ok;
    std::uint64_t endsAtMs;   // virtual time when ReceiveFrame returns
    int leftOver;             // bytes still queued or on their way afterwards
    const char *why = "";     // the channel's words for a failure
};

} // namespace

TEST_F(ChannelFixture, ReceiveFrame)
{
    // The first phase ends only once three bytes are queued, giving up 10001 ms after the call.
    // The second waits for the rest until just over 10000 ms after the head arrived, so a head at
    // 3000 never completed ends at 13001, while a remainder 9 s after a head at 1000 is accepted.
    // A bad-sum frame is still consumed, and bytes past the frame's length stay queued.
    const std::vector<ReceiveCase> cases = {
        {"answer at once", {{"aa0a00a12c00012345ea", 0}}, true, 0, 0},
        {"answer after 2 s", {{"aa0a00a12c00012345ea", 2000}}, true, 2000, 0},
        {"bad sum is consumed", {{"aa0a00a12c00012345eb", 0}}, false, 0, 0, "Неверная контрольная сумма ответа"},
        {"foreign start byte and address", {{"550a02a12c0001234597", 0}}, true, 0, 0},
        {"bytes after the frame stay queued", {{"aa0600a12c7daa06", 0}}, true, 0, 2},
        {"two bytes do not end the first phase", {{"aa06", 0}, {"00a12c7d", 5000}}, true, 5000, 0},
        {"no answer", {}, false, 10001, 0, "Нет ответа от терминала"},
        {"two bytes only", {{"aa06", 0}}, false, 10001, 2, "Ответ оборван: получено байт: 2"},
        {"remainder never comes", {{"aa0a00", 3000}}, false, 13001, 1, "Ответ оборван: получено 3 из 10 байт"},
        {"remainder 9 s after the head", {{"aa0600", 1000}, {"a12c7d", 10000}}, true, 10000, 0},
        {"length 2 reads no more", {{"aa0200", 0}}, false, 0, 1, "Неверная длина ответа: 2"},
        {"length 1 waits out the second phase", {{"aa0100", 0}}, false, 10001, 1, "Неверная длина ответа: 1"},
    };
    for (const ReceiveCase &c : cases) {
        // Each case has its own clock and driver, so its virtual time starts at 0 and no bytes are
        // left from an earlier case.
        VirtualClock clock;
        FakeSerialDriver driver(clock);
        LinkChannel channel(driver, clock, LinkSettings::Statistics());
        ASSERT_TRUE(channel.Open());
        for (const Arrival &a : c.arrivals)
            driver.Feed(QByteArray::fromHex(a.hex), a.atMs);
        EXPECT_EQ(channel.ReceiveFrame(), c.ok) << c.name;
        EXPECT_EQ(channel.LastError().toStdString(), c.why) << c.name;
        EXPECT_EQ(clock.TickMs(), c.endsAtMs) << c.name;
        EXPECT_EQ(driver.PendingBytes(), c.leftOver) << c.name;
    }
}

TEST_F(ChannelFixture, ReceiveFailsWhenTheDriverDoes)
{
    LinkChannel channel = Statistics();
    ASSERT_TRUE(channel.Open());
    driver.Feed(QByteArray::fromHex("aa0600a12c7d"));
    driver.lastError = QStringLiteral("Порт /dev/ttyUSB0: связь с адаптером потеряна");
    // A failing queue query ends the receive with the driver's text in LastError, and the failing
    // read below is reported the same way.
    driver.queueStatus = StatusIoError;
    EXPECT_FALSE(channel.ReceiveFrame());
    EXPECT_EQ(channel.LastError(), driver.lastError);  // the driver's words, not a time-out
    driver.queueStatus = StatusOk;
    driver.readStatus = StatusIoError;
    EXPECT_FALSE(channel.ReceiveFrame());
    EXPECT_EQ(channel.LastError(), driver.lastError);
}

TEST_F(ChannelFixture, StatisticsReadsInPlaceConfiguratorGetsACopy)
{
    LinkChannel channel = Configurator();
    ASSERT_TRUE(channel.Open());
    driver.Feed(QByteArray::fromHex("aa0a00a12c00012345ea"));
    std::array<std::uint8_t, kBufferSize> answer{};
    // With a buffer, exactly RxLength bytes are copied into it, and the frame also stays in the
    // channel's rx().
    ASSERT_TRUE(channel.ReceiveFrame(answer));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(answer.data()), 10).toHex(),
              QByteArray("aa0a00a12c00012345ea"));
    EXPECT_EQ(answer[10], 0);  // nothing beyond the frame is touched
    EXPECT_EQ(channel.rx()[4], 0x2C);
    EXPECT_EQ(channel.RxLength(), 10u);
}

TEST_F(ChannelFixture, PurgeDropsStaleBytes)
{
    LinkChannel channel = Statistics();
    ASSERT_TRUE(channel.Open());
    driver.Feed(QByteArray::fromHex("aa0600a12c7d"));
    // Empties the driver's queue, whole valid frame included.
    EXPECT_TRUE(channel.PurgeInput());
    EXPECT_EQ(driver.PendingBytes(), 0);
}
