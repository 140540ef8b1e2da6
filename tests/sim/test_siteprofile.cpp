// The demonstration log: a checkpoint's week, results that agree with their
// event and with the terminal's threshold, one fixed staff of cards.

#include "sim/loggenerator.h"
#include "sim/scenario.h"

#include "link/bcd.h"

#include <QByteArray>
#include <QDateTime>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace vrd::sim {
namespace {

QDateTime StampOf(const QByteArray &e)
{
    return QDateTime(QDate(2000 + link::DecodeBcd(std::uint8_t(e[2])), link::DecodeBcd(std::uint8_t(e[1])),
                           link::DecodeBcd(std::uint8_t(e[0]))),
                     QTime(link::DecodeBcd(std::uint8_t(e[3])), link::DecodeBcd(std::uint8_t(e[4])),
                           link::DecodeBcd(std::uint8_t(e[5]))),
                     Qt::UTC);
}

std::uint32_t CardOf(const QByteArray &e)
{
    const int at = e.size() - 4;
    return (std::uint32_t(std::uint8_t(e[at])) << 24) | (std::uint32_t(std::uint8_t(e[at + 1])) << 16)
           | (std::uint32_t(std::uint8_t(e[at + 2])) << 8) | std::uint32_t(std::uint8_t(e[at + 3]));
}

// A month from a Monday: four whole weeks and a bit.
std::vector<QByteArray> SiteLog(const QByteArray &settings, int count = 6000, std::uint32_t seed = 5)
{
    const QByteArray json = R"({)" + settings + R"("log": {"entries": [{"generate": {"count": )"
                            + QByteArray::number(count) + R"(, "seed": )" + QByteArray::number(seed)
                            + R"(, "from": "2026-02-02T00:00:00", "profile": "site"}}]}})";
    QString error;
    const auto scenario = Scenario::Parse(json, &error);
    EXPECT_TRUE(scenario) << error.toStdString();
    std::vector<QByteArray> entries;
    if (scenario)
        for (std::size_t i = 0; i < scenario->log.Size(); ++i)
            entries.push_back(scenario->log.Entries()[i]);
    return entries;
}

struct ThresholdCase {
    const char *name;
    const char *settings;   // the scenario's settings key, or nothing
    int threshold;          // hundredths of mg/l of breath
};

class SiteResults : public ::testing::TestWithParam<ThresholdCase> {};

// Every result is on the right side of the terminal's threshold for its
// event, nearly all read 0.00, and the rest of the mix is there.
TEST_P(SiteResults, AgreeWithTheirEventAndTheThreshold)
{
    const int threshold = GetParam().threshold;
    const auto entries = SiteLog(GetParam().settings);
    ASSERT_EQ(entries.size(), 6000u);
    std::map<int, int> codes;
    int zero = 0, belowNotZero = 0, above = 0;
    QDateTime previous;
    for (const QByteArray &e : entries) {
        SCOPED_TRACE(e.toHex(' ').toStdString());
        const int code = std::uint8_t(e[6]);
        ++codes[code];
        ASSERT_EQ(e.size(), LogGenerator::EntryLength(code));
        const QDateTime stamp = StampOf(e);
        ASSERT_TRUE(stamp.isValid());
        EXPECT_GE(stamp, previous);
        previous = stamp;
        if (code == 4 || code == 5) {
            const int concentration = std::uint8_t(e[7]);
            if (code == 5) {
                EXPECT_GE(concentration, threshold);
                ++above;
            } else {
                EXPECT_LT(concentration, threshold);
                ++(concentration == 0 ? zero : belowNotZero);
            }
        }
        if (code == 2)
            EXPECT_EQ(e[7], 0) << "a fault of the gas analyser";
    }
    EXPECT_EQ(codes.size(), 5u);
    for (int code : {2, 4, 5, 6, 10})
        EXPECT_GT(codes[code], 0) << code;
    const int results = codes[4] + codes[5];
    EXPECT_GT(zero, results * 8 / 10);
    EXPECT_GT(belowNotZero, above);
    EXPECT_LT(above, results / 50);
    EXPECT_LT(codes[2] + codes[6] + codes[10], results / 10);
}

INSTANTIATE_TEST_SUITE_P(
    Threshold, SiteResults,
    ::testing::Values(
        // The simulator's own settings: 0.20 mg/l.
        ThresholdCase{"Default", "", 20},
        // Byte 7 of the open settings 0x32, mg/l: 0.50 mg/l.
        ThresholdCase{"HalfAMilligram", R"("settings": {"gasAnalyser": "0305 0b0ae803 32 0305280f 00"},)", 50},
        // 0.50 per mille of blood at 2100:1 is 0.24 mg/l of breath.
        ThresholdCase{"BloodUnit", R"("settings": {"gasAnalyser": "0305 0b0ae803 32 0305280f 30"},)", 24},
        // The highest the byte holds: every result above reads 2.55.
        ThresholdCase{"Highest", R"("settings": {"gasAnalyser": "0305 0b0ae803 ff 0305280f 00"},)", 255}),
    [](const auto &info) { return std::string(info.param.name); });

// Working days crowd at the morning shift and the shift change; nights and
// weekends are quiet.
TEST(SiteProfile, HoursHavePeaks)
{
    const auto entries = SiteLog("", 6000);
    std::array<int, 24> workday{};
    int weekend = 0, workdays = 0;
    for (const QByteArray &e : entries) {
        const QDateTime stamp = StampOf(e);
        if (stamp.date().dayOfWeek() >= 6) {
            ++weekend;
        } else {
            ++workday[std::size_t(stamp.time().hour())];
            ++workdays;
        }
    }
    const int night = workday[0] + workday[1] + workday[2] + workday[3];
    const int noon = workday[10] + workday[11];
    EXPECT_GT(workday[7], 4 * workday[10]);
    EXPECT_GT(workday[16], 4 * workday[10]);
    EXPECT_GT(noon, night);
    EXPECT_EQ(std::max_element(workday.begin(), workday.end()) - workday.begin(), 7);
    // Two weekend days against five working ones, at a sixth of the rate.
    EXPECT_LT(weekend * 5, workdays * 2 / 4);
    EXPECT_GT(weekend, 0);
}

// One staff for every seed and terminal: a card seen at one checkpoint comes
// back at the other, and its code reads as the event texts print it.
TEST(SiteProfile, CardsComeFromOneFixedPool)
{
    const std::vector<std::uint32_t> &pool = LogGenerator::SiteCards();
    EXPECT_GE(pool.size(), 200u);
    EXPECT_LE(pool.size(), 1000u);
    EXPECT_EQ(std::set<std::uint32_t>(pool.begin(), pool.end()).size(), pool.size());
    for (std::uint32_t card : pool) {
        EXPECT_GT(card >> 16, 0u);
        EXPECT_GT(card & 0xFFFF, 0u);
        EXPECT_LT(card >> 16, 256u);
    }
    std::set<std::uint32_t> seen[2];
    for (int run = 0; run < 2; ++run)
        for (const QByteArray &e : SiteLog("", 3000, run == 0 ? 11 : 12))
            if (e[6] != 2) {
                const std::uint32_t card = CardOf(e);
                EXPECT_NE(std::find(pool.begin(), pool.end(), card), pool.end()) << card;
                seen[run].insert(card);
            }
    std::vector<std::uint32_t> both;
    std::set_intersection(seen[0].begin(), seen[0].end(), seen[1].begin(), seen[1].end(), std::back_inserter(both));
    EXPECT_GT(both.size(), pool.size() / 2);
}

// A seed always gives the same log, and a longer one starts with the shorter:
// a scenario grows its log and a reload keeps the old entries.
TEST(SiteProfile, SeedGivesTheSameLogAndALongerRunExtendsIt)
{
    const auto shorter = SiteLog("", 500);
    const auto longer = SiteLog("", 700);
    ASSERT_EQ(shorter.size(), 500u);
    EXPECT_EQ(SiteLog("", 500), shorter);
    EXPECT_TRUE(std::equal(shorter.begin(), shorter.end(), longer.begin()));
    EXPECT_NE(SiteLog("", 500, 6), shorter);
}

// The profile given on the command line is for the blocks that name none.
TEST(SiteProfile, ProfileGivenOutsideAppliesWhereABlockNamesNone)
{
    const QByteArray json = R"({"log": {"entries": [{"generate": {"count": 300, "from": "2026-02-02T00:00:00"}},
                                 {"generate": {"count": 300, "profile": "plain"}}]}})";
    QString error;
    const auto site = Scenario::Parse(json, &error, LogProfile::Site);
    ASSERT_TRUE(site) << error.toStdString();
    const auto plain = Scenario::Parse(json, &error);
    ASSERT_TRUE(plain) << error.toStdString();
    std::set<int> siteCodes, plainCodes, laterCodes;
    for (std::size_t i = 0; i < 300; ++i) {
        siteCodes.insert(site->log.Entries()[i][6]);
        plainCodes.insert(plain->log.Entries()[i][6]);
        laterCodes.insert(site->log.Entries()[300 + i][6]);
    }
    const std::set<int> siteMix = {2, 4, 5, 6, 10};
    EXPECT_TRUE(std::includes(siteMix.begin(), siteMix.end(), siteCodes.begin(), siteCodes.end()));
    EXPECT_TRUE(plainCodes.count(11));
    EXPECT_TRUE(laterCodes.count(11));
    EXPECT_EQ(site->log.Entries()[300], plain->log.Entries()[300]);
}

} // namespace
} // namespace vrd::sim
