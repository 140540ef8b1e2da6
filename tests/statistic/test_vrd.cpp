#include "statistic/core/oledate.h"
#include "statistic/core/vrd.h"

#include "link/clock.h"
#include "link/testing/fakeserialdriver.h"
#include "link/frame.h"

#include <QMap>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace vrd;
using namespace vrd::statistic;

namespace {

// An answer frame from the terminal with the given payload (marker first).
QByteArray Answer(const char *payloadHex)
{
    const QByteArray payload = QByteArray::fromHex(payloadHex);
    std::uint8_t out[link::kBufferSize];
    const std::size_t n = link::BuildFrame(0, {reinterpret_cast<const std::uint8_t *>(payload.constData()),
                                               static_cast<std::size_t>(payload.size())}, out);
    return QByteArray(reinterpret_cast<const char *>(out), static_cast<qsizetype>(n));
}

// A terminal that answers each request frame (by its hex) from a table, and
// records what it was asked.
struct ScriptedTerminal : ::testing::Test {
    link::VirtualClock clock;
    link::testing::FakeSerialDriver driver{clock};
    VRD device{driver, clock};
    QMap<QByteArray, QByteArray> answers;   // request payload hex -> answer frame
    QList<QByteArray> asked;                // request payloads, hex

    void SetUp() override
    {
        driver.responder = [this](const QByteArray &frame) {
            const QByteArray payload = frame.mid(4, frame.size() - 5).toHex();
            asked.append(payload);
            return answers.value(payload);
        };
        ASSERT_TRUE(device.Open());
    }
};

} // namespace

TEST_F(ScriptedTerminal, Identity)
{
    struct Case { const char *serialAnswer; const char *versionAnswer; QString serial; QString version; };
    const std::vector<Case> cases = {
        {"2c00012345", "3c0305", QStringLiteral("012345"), QStringLiteral("3.05")},
        {"2cff999999", "3c1240", QStringLiteral("999999"), QStringLiteral("12.40")},
        {"2c00000001", "3c0007", QStringLiteral("000001"), QStringLiteral("0.07")},
    };
    for (const Case &c : cases) {
        answers = {{"c2", Answer(c.serialAnswer)}, {"c3", Answer(c.versionAnswer)}};
        ASSERT_TRUE(device.ReadIdentity()) << c.serialAnswer;
        EXPECT_EQ(device.SerialNumber(), c.serial);
        EXPECT_EQ(device.Version(), c.version);
    }
}

TEST_F(ScriptedTerminal, WrongOrShortAnswersFail)
{
    // Each command against its whole answer (taken), the same answer one byte
    // short of what it reads (its sum byte would be read as data), and answers
    // with the markers 0 and 2 or another command's marker.
    std::uint16_t index = 0;
    bool confirmed = false;
    int entries = 0;
    struct Case {
        const char *request;
        std::function<bool()> command;
        const char *whole;
        const char *oneShort;
    };
    const std::vector<Case> cases = {
        {"c2", [&] { return device.ReadSerialNumber(); }, "2c00012345", "2c000123"},
        {"c3", [&] { return device.ReadVersion(); }, "3c0305", "3c03"},
        {"e0", [&] { return device.ReadLogStart(&index); }, "0e6400", "0e64"},
        {"e16400010126", [&] { return device.CheckLastRecord(100, QDate(2026, 1, 1), &confirmed); }, "1e01", "1e"},
        {"e26400", [&] { return device.CountRecords(100, &index); }, "2e0500", "2e05"},
        {"e66400", [&] { return device.ReadRecordBlock(100, &entries); }, "6e", ""},
    };
    for (const Case &c : cases) {
        answers = {{c.request, Answer(c.whole)}};
        EXPECT_TRUE(c.command()) << c.request << " " << c.whole;
        // The same answer with the markers 0 and 2 and with another command's marker.
        const QByteArray rest = QByteArray(c.whole).mid(2);
        const QByteArray other = QByteArray(c.request).startsWith("c3") ? "2c" : "3c";
        for (const QByteArray &bad : {QByteArray(c.oneShort), "00" + rest, "02" + rest, other + rest}) {
            answers = {{c.request, Answer(bad.constData())}};
            EXPECT_FALSE(c.command()) << c.request << " answered " << bad.constData();
        }
    }
    QByteArray badSum = Answer("2c00012345");
    badSum[badSum.size() - 1] = static_cast<char>(badSum.back() + 1);
    answers = {{"c2", badSum}};
    EXPECT_FALSE(device.ReadSerialNumber());
    answers.clear();
    EXPECT_FALSE(device.ReadSerialNumber());  // no answer at all, 10 s of virtual time
}

TEST_F(ScriptedTerminal, NewRange)
{
    const double lastDate = ToOleDate(QDate(2013, 2, 1), QTime(10, 20, 30));
    struct Case {
        const char *name;
        qint64 lastNumber;
        double lastDateTime;
        QMap<QByteArray, QByteArray> answers;
        bool ok;
        std::uint16_t start;
        std::uint32_t count;
        QList<QByteArray> asked;
    };
    const std::vector<Case> cases = {
        {"nothing stored: log start, never the check", 0, 0,
         {{"e0", Answer("0e6400")}, {"e26400", Answer("2e2800")}}, true, 100, 40, {"e0", "e26400"}},
        {"confirmed: right after the stored row", 140, lastDate,
         {{"e18c00010213", Answer("1e01")}, {"e28d00", Answer("2e0500")}}, true, 141, 5,
         {"e18c00010213", "e28d00"}},
        {"confirmed 65535 wraps to 0", 65535, lastDate,
         {{"e1ffff010213", Answer("1e01")}, {"e20000", Answer("2e0300")}}, true, 0, 3,
         {"e1ffff010213", "e20000"}},
        {"not confirmed: from the log start", 140, lastDate,
         {{"e18c00010213", Answer("1e00")}, {"e0", Answer("0e0a00")}, {"e20a00", Answer("2e0100")}}, true, 10, 1,
         {"e18c00010213", "e0", "e20a00"}},
        {"not confirmed and no log start", 140, lastDate,
         {{"e18c00010213", Answer("1e00")}}, false, 0, 0, {"e18c00010213", "e0"}},
        {"number above 65535 is sent as its low 16 bits", 65536 + 5, lastDate,
         {{"e10500010213", Answer("1e01")}, {"e20600", Answer("2e0000")}}, true, 6, 0,
         {"e10500010213", "e20600"}},
        {"count fails", 0, 0, {{"e0", Answer("0e6400")}}, false, 100, 0, {"e0", "e26400"}},
    };
    for (const Case &c : cases) {
        answers = c.answers;
        asked.clear();
        std::uint32_t count = 99;
        EXPECT_EQ(device.GetNewRange(c.lastNumber, c.lastDateTime, &count), c.ok) << c.name;
        EXPECT_EQ(asked, c.asked) << c.name;
        if (c.ok) {
            EXPECT_EQ(device.StartIndex(), c.start) << c.name;
            EXPECT_EQ(count, c.count) << c.name;
            EXPECT_EQ(device.RecordCount(), c.count) << c.name;
        } else {
            EXPECT_EQ(count, 0u) << c.name;
        }
    }
}

TEST_F(ScriptedTerminal, RecordBlocks)
{
    // One code-4 entry at index 300 (0x012c).
    answers = {{"e62c01", Answer("6e010213102030042500013039")},
               {"e62d01", Answer("1e")},
               {"e62e01", Answer("2e")}};
    int entries = -1;
    ASSERT_TRUE(device.ReadRecordBlock(300, &entries));
    EXPECT_EQ(entries, 1);
    ASSERT_EQ(device.Records().size(), 1u);
    EXPECT_EQ(device.Records()[0].Number, 300);
    EXPECT_EQ(device.Records()[0].Code, 4);
    EXPECT_EQ(device.Records()[0].Value, 77881u);

    EXPECT_TRUE(device.ReadRecordBlock(301, &entries));   // nothing there
    EXPECT_EQ(entries, 0);
    EXPECT_FALSE(device.ReadRecordBlock(302, &entries));  // a foreign marker

    EXPECT_TRUE(device.Close());
    EXPECT_TRUE(device.Records().empty());
}

TEST_F(ScriptedTerminal, StaleAnswerIsPurgedBeforeTheNextRequest)
{
    // A late answer from an earlier exchange sits in the queue.
    driver.Feed(Answer("2c00999999"));
    answers = {{"c2", Answer("2c00012345")}};
    ASSERT_TRUE(device.ReadSerialNumber());
    EXPECT_EQ(device.SerialNumber(), QStringLiteral("012345"));
}
