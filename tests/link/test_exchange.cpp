/*
 * Tests the request and answer exchange over a LinkChannel on a fake driver. Frame and Bytes
 * convert between Qt byte arrays and the framed bytes that BuildFrame produces. Expect judges an
 * answer's payload by its marker and byte count, and its Mismatch text is what LastError reports
 * on a rejected answer. Exchange sends to a unit, drops stale input and copies the answer into the
 * caller's buffer.
 */
#include "link/clock.h"
#include "link/exchange.h"
#include "link/testing/fakeserialdriver.h"
#include "link/linkchannel.h"

#include <gtest/gtest.h>

#include <array>

using namespace vrd::link;
using vrd::link::testing::FakeSerialDriver;

namespace {

// Wraps BuildFrame for test data; a payload that BuildFrame refuses gives an n of 0 and so an
// empty array.
QByteArray Frame(std::uint8_t address, const QByteArray &payload)
{
    std::uint8_t out[kBufferSize];
    const std::size_t n = BuildFrame(address, std::span(reinterpret_cast<const std::uint8_t *>(payload.constData()),
                                                        static_cast<std::size_t>(payload.size())), out);
    return QByteArray(reinterpret_cast<const char *>(out), static_cast<qsizetype>(n));
}

std::span<const std::uint8_t> Bytes(const QByteArray &frame)
{
    return std::span(reinterpret_cast<const std::uint8_t *>(frame.constData()), static_cast<std::size_t>(frame.size()));
}

bool Matches(const Expect &expect, const QByteArray &frame)
{
    return expect.Matches(Bytes(frame));
}

} // namespace

TEST(Exchange, ReadMarkerSwapsTheHalvesOfTheCode)
{
    // The two four-bit halves trade places, so C2 becomes 2C, and zero maps to itself.
    EXPECT_EQ(ReadMarker(0xC2), 0x2C);
    EXPECT_EQ(ReadMarker(0xE6), 0x6E);
    EXPECT_EQ(ReadMarker(0x00), 0x00);
}

TEST(Exchange, AnswersAreCheckedForMarkerAndLength)
{
    struct Case {
        const char *name;
        Expect expect;
        const char *payloadHex;
        bool ok;
        const char *why = "";   // what the user is told when it does not match
    };
    // The payload starts after the four header bytes. Read(code, n) wants ReadMarker(code) as the
    // first payload byte and at least n payload bytes counting the marker, so extra bytes pass. Or
    // adds a marker taken literally, without the swap, as the 6E-or-1E cases show.
    const Case cases[] = {
        {"serial number, whole", Expect::Read(0xC2, 5), "2c00012345", true},
        {"serial number, one byte short", Expect::Read(0xC2, 5), "2c000123", false, "Неполный ответ: 4 из 5 байт данных"},
        {"serial number, longer than read", Expect::Read(0xC2, 5), "2c0001234599", true},
        {"wrong marker", Expect::Read(0xC2, 5), "3c00012345", false, "Неверный ответ: 3C вместо 2C"},
        {"second marker taken", Expect::Read(0xE6, 1).Or(0x1E), "1e", true},
        {"first marker of two", Expect::Read(0xE6, 1).Or(0x1E), "6e", true},
        {"neither of two markers", Expect::Read(0xE6, 1).Or(0x1E), "2e", false, "Неверный ответ: 2E вместо 6E или 1E"},
        {"marker 0 when allowed", Expect::Read(0xC4, 1).Or(0x00), "00", true},
        {"marker 0 when not allowed", Expect::Read(0xC4, 1), "00", false, "Неверный ответ: 00 вместо 4C"},
        {"accepted", Expect::Acknowledge(), "01", true},
        {"refused with 0", Expect::Acknowledge(), "00", false, "Неверный ответ: 00 вместо 01"},
        {"refused with 2", Expect::Acknowledge(), "02", false, "Неверный ответ: 02 вместо 01"},
        {"acknowledgement missing", Expect::Acknowledge(), "", false, "Неполный ответ: 0 из 1 байт данных"},
    };
    for (const Case &c : cases) {
        const QByteArray frame = Frame(0, QByteArray::fromHex(c.payloadHex));
        EXPECT_EQ(Matches(c.expect, frame), c.ok) << c.name;
        // A matching answer must give empty Mismatch text, which is why the field defaults to
        // empty.
        EXPECT_EQ(c.expect.Mismatch(Bytes(frame)).toStdString(), c.why) << c.name;
    }
}

TEST(Exchange, SendsToTheUnitDropsStaleBytesAndCopiesTheAnswer)
{
    VirtualClock clock;
    FakeSerialDriver driver(clock);
    LinkChannel channel(driver, clock, LinkSettings::Configurator());
    ASSERT_TRUE(channel.Open());
    // A late answer to an earlier request is waiting in the queue.
    driver.Feed(Frame(2, QByteArray::fromHex("2c00999999")));
    // Replies with the request's third byte as the address, so the answer comes back from
    // whichever unit was addressed.
    driver.responder = [](const QByteArray &request) {
        return Frame(static_cast<std::uint8_t>(request[2]), QByteArray::fromHex("3c0102"));
    };
    std::array<std::uint8_t, kBufferSize> answer = {};
    const std::uint8_t request[] = {0xC3};
    // The stale frame queued earlier carries marker 2C, not 3C; had Exchange read it instead of
    // dropping it before sending, this call would fail.
    ASSERT_TRUE(Exchange(channel, Rs485Unit, request, Expect::Read(0xC3, 3), answer));
    // Rs485Unit goes out as address 2 in the request frame.
    EXPECT_EQ(driver.frames.last(), Frame(2, QByteArray::fromHex("c3")));
    // The buffer holds the whole frame: index 2 is the address, 4 the first payload byte, and 6
    // the last of the three.
    EXPECT_EQ(answer[2], Rs485Unit);
    EXPECT_EQ(answer[4], 0x3C);
    EXPECT_EQ(answer[6], 0x02);

    // A refused command fails, and its answer still reaches the buffer.
    driver.responder = [](const QByteArray &) { return Frame(0, QByteArray::fromHex("02")); };
    const std::uint8_t serviceMode[] = {0xD0, 1};
    // Acknowledge wants the single payload byte 01, so the 02 reply is refused.
    EXPECT_FALSE(Exchange(channel, GasAnalyser, serviceMode, Expect::Acknowledge(), answer));
    // Even on failure the received frame is copied, so its payload byte 2 shows at index 4.
    EXPECT_EQ(answer[4], 2);
    EXPECT_EQ(channel.LastError(), QStringLiteral("Неверный ответ: 02 вместо 01"));  // kept for the caller to show
    EXPECT_TRUE(channel.Close());
}
