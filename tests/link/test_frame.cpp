/*
 * Checks frame building, the sum check and the BCD helpers against fixed hex. From the cases, a
 * frame is AA, then a length byte equal to the whole frame's size, the address, A1 and the
 * payload. It ends with the low byte of the sum of every byte before it.
 */
#include "link/bcd.h"
#include "link/frame.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <vector>

using namespace vrd::link;

namespace {

QByteArray Build(std::uint8_t address, const QByteArray &payload)
{
    std::uint8_t out[kBufferSize];
    const std::size_t n = BuildFrame(address,
        std::span(reinterpret_cast<const std::uint8_t *>(payload.constData()), payload.size()), out);
    return QByteArray(reinterpret_cast<const char *>(out), static_cast<qsizetype>(n));
}

std::span<const std::uint8_t> Bytes(const QByteArray &a)
{
    return {reinterpret_cast<const std::uint8_t *>(a.constData()), static_cast<std::size_t>(a.size())};
}

} // namespace

TEST(Frame, BuildsRequests)
{
    struct Case { std::uint8_t address; const char *payload; const char *frame; };
    const std::vector<Case> cases = {
        {0, "c2", "aa0600a1c213"},           // the serial-number request
        {0, "", "aa0500a150"},               // no payload
        {2, "e6fe00", "aa0802a1e6fe0039"},   // sum wraps past 0xFF
    };
    // Sum for the third case: AA+08+02+A1+E6+FE+00 = 0x339, of which only the low byte 39 is kept.
    for (const Case &c : cases)
        EXPECT_EQ(Build(c.address, QByteArray::fromHex(c.payload)).toHex(), QByteArray(c.frame)) << c.frame;
}

TEST(Frame, LargestPayloadFitsAndOneMoreIsRefused)
{
    // A 250-byte payload plus four header bytes and the sum makes 255, the largest value the
    // length byte holds; 251 would need 256, so BuildFrame yields nothing.
    const QByteArray largest = Build(1, QByteArray(250, '\x01'));
    ASSERT_EQ(largest.size(), 255);
    EXPECT_EQ(static_cast<std::uint8_t>(largest[1]), 255);
    EXPECT_TRUE(FrameSumValid(Bytes(largest)));
    EXPECT_TRUE(Build(1, QByteArray(251, '\x01')).isEmpty());
}

TEST(Frame, SumCheck)
{
    struct Case { const char *frame; bool valid; };
    const std::vector<Case> cases = {
        {"aa0600a1c213", true},
        {"aa0600a1c214", false},   // wrong sum
        {"550601a12c29", true},    // foreign start byte and address: only length and sum count
        {"aa0600a1c2", false},     // shorter than its length byte
        {"aa02", false},           // a length below 3 is no frame
    };
    // Input shorter than its length byte claims, or with a length under 3, is rejected as well as
    // a wrong sum.
    for (const Case &c : cases)
        EXPECT_EQ(FrameSumValid(Bytes(QByteArray::fromHex(c.frame))), c.valid) << c.frame;
}

TEST(Bcd, EncodesAndDecodesWithoutValidation)
{
    EXPECT_EQ(EncodeBcd(0), 0x00);
    EXPECT_EQ(EncodeBcd(7), 0x07);
    EXPECT_EQ(EncodeBcd(26), 0x26);
    EXPECT_EQ(EncodeBcd(99), 0x99);
    EXPECT_EQ(DecodeBcd(0x59), 59);
    // The result is high nibble times ten plus low nibble: 0x1A gives 10 + 10 = 20, and 0xFF gives
    // 150 + 15 = 165.
    EXPECT_EQ(DecodeBcd(0x1A), 20);  // nibble above 9 is taken as it is
    EXPECT_EQ(DecodeBcd(0xFF), 165);
}
