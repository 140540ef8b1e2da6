/*
 * Checks DecodeRecordBlock, which turns the entries of one answer frame into VRDRecord values
 * appended to a vector and returns how many entries it took. Block builds each frame through
 * link::BuildFrame, and BlockCases pairs it with a first record number, the count expected back
 * and the records expected. Each entry starts with a six-byte BCD stamp (day, month, two-digit
 * year read as 20yy, hour, minute, second) and a code byte, and the code decides how many tail
 * bytes follow. The parameterized test puts each frame inside a longer buffer and a vector that is
 * already filled, so a decoder that reads past its span or clears earlier records fails. A second
 * test reads the halves of one result value.
 */
#include "statistic/core/recordblock.h"
#include "statistic/core/oledate.h"

#include "link/frame.h"

#include <QByteArray>
#include <QDateTime>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <vector>

using vrd::statistic::DecodeRecordBlock;
using vrd::statistic::ToOleDate;
using vrd::statistic::VRDRecord;

namespace {

// Wraps entry bytes into a well-formed answer frame: AA N 00 A1 6E entries sum.
QByteArray Block(const char *entriesHex)
{
    // The 0x6E byte comes first in the payload, ahead of the entries, so an empty entriesHex gives
    // a frame that holds that byte alone, which is the Empty case.
    const QByteArray payload = QByteArray::fromHex("6e") + QByteArray::fromHex(entriesHex);
    // The buffer is zeroed at kBufferSize; BuildFrame returns how many bytes it wrote, and only
    // those n bytes are copied out below.
    std::array<std::uint8_t, vrd::link::kBufferSize> buffer{};
    const std::size_t n = vrd::link::BuildFrame(
        vrd::link::GasAnalyser,
        std::span(reinterpret_cast<const std::uint8_t *>(payload.constData()),
                  static_cast<std::size_t>(payload.size())),
        buffer);
    return QByteArray(reinterpret_cast<const char *>(buffer.data()), static_cast<qsizetype>(n));
}

// Joins copies of one entry with a space after each; QByteArray::fromHex skips characters that are
// not hex digits, so the spaces, the trailing one included, do no harm.
QByteArray Repeat(const char *entryHex, int times)
{
    QByteArray hex;
    for (int i = 0; i < times; ++i)
        hex += QByteArray(entryHex) + ' ';
    return hex;
}

// 01.02.2013 10:20:30, the stamp most cases use ("01 02 13 10 20 30").
const QDateTime kStamp(QDate(2013, 2, 1), QTime(10, 20, 30));

struct Expected {
    std::int32_t number;
    QDateTime stamp;   // invalid: DateTime must be 0
    std::uint8_t code;
    std::uint8_t kind;
    std::uint32_t value;
};

// Builds n expectations numbered first, first + 1, and so on, each with kStamp, the given code and
// zero kind and value, which is what repeated kSwitchOn entries decode to; number is std::int32_t,
// so 65535 + 1 stays 65536.
std::vector<Expected> Sequence(std::int32_t first, int n, std::uint8_t code)
{
    std::vector<Expected> out;
    for (int i = 0; i < n; ++i)
        out.push_back({first + i, kStamp, code, 0, 0});
    return out;
}

// One decoder case: index is the number the first record gets, and count is what DecodeRecordBlock
// must return; an entry with an unknown code is counted but not kept, so count may exceed
// records.size().
struct BlockCase {
    std::string name;
    QByteArray frame;
    std::uint16_t index;
    int count;
    std::vector<Expected> records;
};

// An entry with the usual stamp, code 1 and no tail bytes, seven bytes in all.
const char kSwitchOn[] = "01 02 13 10 20 30 01";

std::vector<BlockCase> BlockCases()
{
    // Tail layouts as these cases pin them: "04 25 00 01 30 39" gives kind 0x25 and the value
    // 0x00013039 = 77881, read big-endian; code 8 reads the same four bytes little-endian; code 11
    // reads two little-endian halves, so 7B 02 and 6A 02 give 0x027B and 0x026A; codes 6 and 10
    // have four tail bytes and kind 0; code 2 has two bytes, code 3 one, and codes 0 and 1 none.
    std::vector<BlockCase> cases = {
        {"Empty", Block(""), 0, 0, {}},
        {"ResultBelowThreshold", Block("01 02 13 10 20 30 04 25 00 01 30 39"), 100, 1,
         {{100, kStamp, 4, 0x25, 77881}}},
        {"UnitEventIsLittleEndian", Block("01 02 13 10 20 30 08 25 00 01 30 39"), 0, 1,
         {{0, kStamp, 8, 0x25, 0x39300100}}},
        {"CalibrationCheckHalves", Block("01 02 13 10 20 30 0b 40 7b 02 6a 02"), 0, 1,
         {{0, kStamp, 11, 0x40, (0x027Bu << 16) | 0x026Au}}},
        // One entry of every code in a row: a wrong entry length for any code
        // shifts every later entry.
        {"EveryCodeTailAndLength",
         Block("01 02 13 10 20 30 00 "
               "01 02 13 10 20 30 01 "
               "01 02 13 10 20 30 02 11 22 "
               "01 02 13 10 20 30 03 11 "
               "01 02 13 10 20 30 04 11 22 33 44 55 "
               "01 02 13 10 20 30 05 11 22 33 44 55 "
               "01 02 13 10 20 30 06 11 22 33 44 "
               "01 02 13 10 20 30 07 11 22 33 44 55 "
               "01 02 13 10 20 30 08 11 22 33 44 55 "
               "01 02 13 10 20 30 09 11 22 33 44 55 "
               "01 02 13 10 20 30 0a 11 22 33 44 "
               "01 02 13 10 20 30 0b 11 22 33 44 55"),
         1, 12,
         {{1, kStamp, 0, 0, 0},
          {2, kStamp, 1, 0, 0},
          {3, kStamp, 2, 0x11, 0x22},
          {4, kStamp, 3, 0x11, 0},
          {5, kStamp, 4, 0x11, 0x22334455},
          {6, kStamp, 5, 0x11, 0x22334455},
          {7, kStamp, 6, 0, 0x11223344},
          {8, kStamp, 7, 0x11, 0x22334455},
          {9, kStamp, 8, 0x11, 0x55443322},
          {10, kStamp, 9, 0x11, 0x22334455},
          {11, kStamp, 10, 0, 0x11223344},
          {12, kStamp, 11, 0x11, 0x33225544}}},
        {"StampBcdDigits", Block("31 12 99 23 59 59 01"), 0, 1,
         {{0, QDateTime(QDate(2099, 12, 31), QTime(23, 59, 59)), 1, 0, 0}}},
        {"LeapDay", Block("29 02 12 00 00 00 01"), 0, 1,
         {{0, QDateTime(QDate(2012, 2, 29), QTime(0, 0)), 1, 0, 0}}},
        // Bad stamps lose their date but the entries are kept and counted.
        {"Month13KeepsEntry", Block("01 13 13 10 20 30 01 01 02 13 10 20 30 01"), 0, 2,
         {{0, {}, 1, 0, 0}, {1, kStamp, 1, 0, 0}}},
        {"Day0", Block("00 02 13 10 20 30 01"), 0, 1, {{0, {}, 1, 0, 0}}},
        {"NoLeapDay", Block("29 02 13 10 20 30 01"), 0, 1, {{0, {}, 1, 0, 0}}},
        {"Hour24", Block("01 02 13 24 00 00 01"), 0, 1, {{0, {}, 1, 0, 0}}},
        {"Second60", Block("01 02 13 10 20 60 01"), 0, 1, {{0, {}, 1, 0, 0}}},
        // An unknown code ends the block; it is counted but not kept.
        {"UnknownCodeThird",
         Block("01 02 13 10 20 30 01 01 02 13 10 20 30 00 01 02 13 10 20 30 0c "
               "01 02 13 10 20 30 01"),
         7, 3, {{7, kStamp, 1, 0, 0}, {8, kStamp, 0, 0, 0}}},
        {"UnknownCodeFirst", Block("01 02 13 10 20 30 ff 01 02 13 10 20 30 01"), 0, 1, {}},
        {"Fifteen", Block(Repeat(kSwitchOn, 15).constData()), 3, 15, Sequence(3, 15, 1)},
        {"OnlyFifteenOfSeventeen", Block(Repeat(kSwitchOn, 17).constData()), 0, 15,
         Sequence(0, 15, 1)},
        {"NumbersDoNotWrap", Block(Repeat(kSwitchOn, 10).constData()), 65530, 10,
         Sequence(65530, 10, 1)},
        {"HighestIndex", Block(Repeat(kSwitchOn, 2).constData()), 65535, 2, Sequence(65535, 2, 1)},

        // Malformed answers: the last entry does not fit before the sum byte.
        // It is dropped and not counted, so the next request starts there.
        {"TailRunsPastSum", Block("01 02 13 10 20 30 01 01 02 13 10 20 30 04 25 00"), 0, 1,
         {{0, kStamp, 1, 0, 0}}},
        {"TailOneByteShort", Block("01 02 13 10 20 30 0b 40 7b 02 6a"), 0, 0, {}},
        {"HeadRunsPastSum", Block("01 02 13 10 20 30 01 01 02 13 10 20 30"), 0, 1,
         {{0, kStamp, 1, 0, 0}}},
        {"SingleStrayByte", Block("01 02 13 10 20 30 01 01"), 0, 1, {{0, kStamp, 1, 0, 0}}},
    };

    // Frames cut shorter than their length byte claims.
    QByteArray cut = Block("01 02 13 10 20 30 01 01 02 13 10 20 30 04 25 00 01 30 39");
    cut.chop(4);   // the sum and the last three tail bytes
    cases.push_back({"FrameCutInSecondEntry", cut, 0, 1, {{0, kStamp, 1, 0, 0}}});

    QByteArray lying = Block(kSwitchOn);
    lying[1] = char(0xFF);   // only 13 bytes arrived
    cases.push_back({"LengthByteTooLarge", lying, 0, 1, {{0, kStamp, 1, 0, 0}}});

    QByteArray tooSmall = Block(Repeat(kSwitchOn, 2).constData());
    tooSmall[1] = 13;   // the second entry lies past the claimed sum byte
    cases.push_back({"LengthByteTooSmall", tooSmall, 0, 1, {{0, kStamp, 1, 0, 0}}});

    // Each of these length bytes is too small for even one whole entry, so each case must give no
    // count and no record.
    for (int n : {0, 1, 2, 5}) {
        QByteArray bogus = Block(kSwitchOn);
        bogus[1] = char(n);
        cases.push_back({"LengthByte" + std::to_string(n), bogus, 0, 0, {}});
    }
    // Neither an empty input nor a bare header may be read as entries.
    cases.push_back({"NoBytes", QByteArray(), 0, 0, {}});
    cases.push_back({"HeaderOnly", QByteArray::fromHex("aa0c00a16e"), 0, 0, {}});
    return cases;
}

// Lets gtest print a case by its name alone in failure messages, instead of dumping its bytes.
void PrintTo(const BlockCase &c, std::ostream *os)
{
    *os << c.name;
}

class RecordBlockTest : public testing::TestWithParam<BlockCase> {};

TEST_P(RecordBlockTest, Decodes)
{
    const BlockCase &c = GetParam();

    // The frame sits in a larger buffer followed by valid entries: a decoder
    // that reads beyond the span it was given would pick them up.
    QByteArray buffer = c.frame + QByteArray::fromHex(Repeat("02 03 14 11 22 33 01", 3));
    // The span takes the frame's own size, so the three extra entries appended to buffer lie just
    // outside it.
    const std::span<const std::uint8_t> frame(
        reinterpret_cast<const std::uint8_t *>(buffer.constData()),
        static_cast<std::size_t>(c.frame.size()));

    std::vector<VRDRecord> out(1);   // records are appended after what is there
    // A sentinel number that must survive, which shows the decoder appends instead of clearing or
    // overwriting.
    out[0].Number = -1;
    EXPECT_EQ(DecodeRecordBlock(frame, c.index, out), c.count);
    // ASSERT, so that a short vector stops the test before out[i + 1] is read out of range.
    ASSERT_EQ(out.size(), c.records.size() + 1);
    EXPECT_EQ(out[0].Number, -1);
    for (std::size_t i = 0; i < c.records.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "record " << i);
        const VRDRecord &r = out[i + 1];
        const Expected &e = c.records[i];
        EXPECT_EQ(r.Number, e.number);
        // An invalid expected stamp means the decoder must have stored 0.0; otherwise both sides
        // go through ToOleDate, so exact equality is expected.
        EXPECT_EQ(r.DateTime, e.stamp.isValid() ? ToOleDate(e.stamp) : 0.0);
        EXPECT_EQ(r.Code, e.code);
        EXPECT_EQ(r.Kind, e.kind);
        EXPECT_EQ(r.Value, e.value);
    }
}

// Each instance is named after BlockCase::name, so every name has to be a valid gtest name of
// letters, digits and underscores, as "LengthByte" + n is.
INSTANTIATE_TEST_SUITE_P(Blocks, RecordBlockTest, testing::ValuesIn(BlockCases()),
                         [](const testing::TestParamInfo<BlockCase> &info) {
                             return info.param.name;
                         });

// The ResultBelowThreshold entry again, read as two 16-bit halves: 77881 = 0x00013039, so the
// upper half is 1 and the lower is 0x3039 = 12345; the stamp also converts back through
// FromOleDate to kStamp.
TEST(RecordBlock, CardCodeHalvesOfResult)
{
    const QByteArray frame = Block("01 02 13 10 20 30 04 25 00 01 30 39");
    std::vector<VRDRecord> out;
    DecodeRecordBlock(std::span(reinterpret_cast<const std::uint8_t *>(frame.constData()),
                                static_cast<std::size_t>(frame.size())),
                      0, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].Value >> 16, 1u);
    EXPECT_EQ(out[0].Value & 0xFFFF, 12345u);
    EXPECT_EQ(vrd::statistic::FromOleDate(out[0].DateTime), kStamp);
}

} // namespace
