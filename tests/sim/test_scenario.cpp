/*
 * Tests reading simulator scenarios and generating log entries. Scenario::Parse takes a JSON text
 * with the terminal's serial and version, which units are present, a log with a start index and
 * entries given as hex or generated, and settings as hex per unit; Scenario::Load reads the same
 * from a file. A table of malformed texts checks that each refusal names the offending field by
 * its path. LogGenerator::Generate is checked for repeatable output, for entries laid out as a BCD
 * stamp, a code and a tail of the length that code calls for, and for drawing only the codes asked
 * for.
 */
#include "sim/loggenerator.h"
#include "sim/scenario.h"

#include "link/bcd.h"

#include <QByteArray>
#include <QDateTime>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace vrd::sim {
namespace {

TEST(Scenario, FullFileIsRead)
{
    QString error;
    // Hex entries and settings may hold spaces between byte pairs; the generated block sits
    // between two hex entries and keeps that place in the log.
    const auto scenario = Scenario::Parse(R"({
        "serial": "000042", "version": "0.07",
        "units": {"interface": true, "rs485": false},
        "log": {"start": 65535, "entries": [
            {"hex": "0102131020300425000130 39"},
            {"generate": {"count": 3, "seed": 9, "from": "2030-06-15T23:59:30", "stepSeconds": 20, "codes": [1]}},
            {"hex": "01021310203001"}
        ]},
        "settings": {"gasAnalyser": "00 11 22", "rs485": ""}
    })", &error);
    ASSERT_TRUE(scenario) << error.toStdString();
    EXPECT_EQ(scenario->serialNumber, "000042");
    // Each pair of serial digits becomes one BCD byte: "000042" gives 00 00 42, and version "0.07"
    // gives 00 07.
    EXPECT_EQ(scenario->SerialBcd(), (std::array<std::uint8_t, 3>{0x00, 0x00, 0x42}));
    EXPECT_EQ(scenario->VersionBcd(), (std::array<std::uint8_t, 2>{0x00, 0x07}));
    EXPECT_TRUE(scenario->interfaceUnit);
    EXPECT_FALSE(scenario->rs485Unit);
    // The start may be the largest index, 65535.
    EXPECT_EQ(scenario->log.Start(), 65535);
    const auto &entries = scenario->log.Entries();
    // Two hex entries plus three generated ones make five.
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[0].toHex(' '), "01 02 13 10 20 30 04 25 00 01 30 39");
    // Generated stamps follow the step, across midnight.
    EXPECT_EQ(entries[1].toHex(' '), "15 06 30 23 59 30 01");
    // 23:59:30 plus 20 seconds is 23:59:50, and 20 more give 00:00:10 on the 16th; the bytes are
    // day, month, two-digit year, hour, minute, second, then the code.
    EXPECT_EQ(entries[2].toHex(' '), "15 06 30 23 59 50 01");
    EXPECT_EQ(entries[3].toHex(' '), "16 06 30 00 00 10 01");
    EXPECT_EQ(entries[4].toHex(' '), "01 02 13 10 20 30 01");
    EXPECT_EQ(scenario->settings.at("gasAnalyser").toHex(' '), "00 11 22");
    // An empty hex string is accepted and gives an empty setting.
    EXPECT_TRUE(scenario->settings.at("rs485").isEmpty());
    // Indexes wrap: the second entry is at 0.
    EXPECT_EQ(scenario->log.Position(0), 1u);
    // With the start at 65535 the five entries sit at 65535, 0, 1, 2 and 3, so counting from index
    // 1 finds three.
    EXPECT_EQ(scenario->log.CountFrom(1), 3u);
}

TEST(Scenario, EmptyObjectIsTheDefaultIdentityWithAnEmptyLog)
{
    QString error;
    const auto scenario = Scenario::Parse("{}", &error);
    ASSERT_TRUE(scenario) << error.toStdString();
    // Missing keys fall back to serial 012345 and version 3.05, and the log then holds no entries.
    EXPECT_EQ(scenario->serialNumber, "012345");
    EXPECT_EQ(scenario->version, "3.05");
    EXPECT_EQ(scenario->log.Size(), 0u);
}

TEST(Scenario, DefaultHasFortyEntriesFromIndex100)
{
    // Default() differs from parsing "{}": its log holds 40 entries numbered from 100.
    const Scenario scenario = Scenario::Default();
    EXPECT_EQ(scenario.log.Start(), 100);
    EXPECT_EQ(scenario.log.Size(), 40u);
}

TEST(Scenario, MissingFileNamesThePath)
{
    QString error;
    EXPECT_FALSE(Scenario::Load("/nonexistent/scenario.json", &error));
    // A load failure puts the path and ": " before the reason.
    EXPECT_TRUE(error.startsWith("/nonexistent/scenario.json: ")) << error.toStdString();
}

struct ErrorCase {
    const char *name;
    const char *json;
    // A case passes if its error text contains this fragment, which starts with the field's path
    // where there is one, such as log.entries[0].hex.
    const char *error;   // must appear in the message
};

// One rule more than the unit holds.
const std::string k129Rules = R"({"settings": {"interfaceRules": ")" + std::string(516, '0') + R"("}})";

class ScenarioErrors : public ::testing::TestWithParam<ErrorCase> {};

// A rule is two bytes: 516 zeros are 258 bytes, one rule past 128, while "0b0113" is three bytes,
// a rule and a half.
TEST_P(ScenarioErrors, AreRefusedWithTheField)
{
    QString error;
    EXPECT_FALSE(Scenario::Parse(GetParam().json, &error));
    EXPECT_TRUE(error.contains(QString::fromUtf8(GetParam().error))) << error.toStdString();
}

// In GeneratePast2099 a 60-second step from 23:59:00 on 31 December 2099 puts the second entry at
// midnight in 2100; in TooManyEntries 65535 generated entries plus one hex entry make 65536.
INSTANTIATE_TEST_SUITE_P(
    Parse, ScenarioErrors,
    ::testing::Values(
        ErrorCase{"NotJson", "{serial: 1", "not valid JSON"},
        ErrorCase{"NotAnObject", "[1, 2]", "must be a JSON object"},
        ErrorCase{"UnknownKey", R"({"serail": "012345"})", "serail: unknown key"},
        ErrorCase{"SerialTooShort", R"({"serial": "12345"})", "serial: must be six decimal digits"},
        ErrorCase{"SerialNotDigits", R"({"serial": "01234a"})", "serial: must be six"},
        ErrorCase{"SerialAsNumber", R"({"serial": 12345})", "serial: must be a text"},
        ErrorCase{"VersionOneMinorDigit", R"({"version": "3.5"})", "version: must look like"},
        ErrorCase{"VersionThreeMajorDigits", R"({"version": "123.05"})", "version: must look like"},
        ErrorCase{"UnitFlagNotBool", R"({"units": {"interface": "yes"}})", "units.interface: must be true or false"},
        ErrorCase{"UnknownUnit", R"({"units": {"printer": true}})", "units.printer: unknown key"},
        ErrorCase{"StartTooLarge", R"({"log": {"start": 65536}})", "log.start: must be between 0 and 65535"},
        ErrorCase{"StartNegative", R"({"log": {"start": -1}})", "log.start"},
        ErrorCase{"StartFraction", R"({"log": {"start": 1.5}})", "log.start: must be a whole number"},
        ErrorCase{"EntriesNotList", R"({"log": {"entries": {}}})", "log.entries: must be a list"},
        ErrorCase{"HexNotHex", R"({"log": {"entries": [{"hex": "0g"}]}})", "log.entries[0].hex: must be pairs"},
        ErrorCase{"HexOddDigits", R"({"log": {"entries": [{"hex": "01021"}]}})", "log.entries[0].hex"},
        ErrorCase{"HexEmpty", R"({"log": {"entries": [{"hex": ""}]}})", "log.entries[0].hex: an entry has 1 to"},
        ErrorCase{"BothKinds", R"({"log": {"entries": [{"hex": "01", "generate": {"count": 1}}]}})",
                  "log.entries[0]: must hold exactly one"},
        ErrorCase{"NeitherKind", R"({"log": {"entries": [{"hexx": "01"}]}})", "log.entries[0]: must hold"},
        ErrorCase{"GenerateNoCount", R"({"log": {"entries": [{"hex": "01"}, {"generate": {"seed": 1}}]}})",
                  "log.entries[1].generate.count: missing"},
        ErrorCase{"GenerateCodeTooHigh", R"({"log": {"entries": [{"generate": {"count": 1, "codes": [4, 12]}}]}})",
                  "log.entries[0].generate.codes[1]: must be between 0 and 11"},
        ErrorCase{"GenerateNoCodes", R"({"log": {"entries": [{"generate": {"count": 1, "codes": []}}]}})",
                  "generate.codes: must be a non-empty list"},
        ErrorCase{"GenerateBadFrom", R"({"log": {"entries": [{"generate": {"count": 1, "from": "yesterday"}}]}})",
                  "generate.from: must be a date-time"},
        ErrorCase{"GenerateFromBefore2000",
                  R"({"log": {"entries": [{"generate": {"count": 1, "from": "1999-12-31T00:00:00"}}]}})",
                  "generate.from: the year must be 2000 to 2099"},
        ErrorCase{"GeneratePast2099",
                  R"({"log": {"entries": [{"generate": {"count": 3, "from": "2099-12-31T23:59:00", "stepSeconds": 60}}]}})",
                  "past the year 2099"},
        ErrorCase{"GenerateUnknownKey", R"({"log": {"entries": [{"generate": {"count": 1, "step": 5}}]}})",
                  "generate.step: unknown key"},
        ErrorCase{"GenerateUnknownProfile",
                  R"({"log": {"entries": [{"generate": {"count": 1, "profile": "busy"}}]}})",
                  "generate.profile: must be \"plain\" or \"site\""},
        ErrorCase{"SiteWithCodes",
                  R"({"log": {"entries": [{"generate": {"count": 1, "profile": "site", "codes": [4]}}]}})",
                  "generate.codes: not with the site profile"},
        ErrorCase{"SitePast2099",
                  R"({"log": {"entries": [{"generate": {"count": 500, "profile": "site", "from": "2099-12-31T20:00:00"}}]}})",
                  "past the year 2099"},
        ErrorCase{"TooManyEntries",
                  R"({"log": {"entries": [{"generate": {"count": 65535, "stepSeconds": 1}}, {"hex": "01"}]}})",
                  "log.entries: more than 65535 entries"},
        ErrorCase{"SettingsUnknownUnit", R"({"settings": {"printer": "00"}})", "settings.printer: unknown key"},
        ErrorCase{"SettingsNotHex", R"({"settings": {"interface": "zz"}})", "settings.interface: must be pairs"},
        ErrorCase{"RulesHalfARule", R"({"settings": {"interfaceRules": "0b0113"}})",
                  "settings.interfaceRules: holds 0 to 128 rules"},
        ErrorCase{"RulesPast128", k129Rules.c_str(),
                  "settings.interfaceRules: holds 0 to 128 rules"}),
    [](const auto &info) { return std::string(info.param.name); });

GenerateOptions Generated(int count, std::uint32_t seed = 7)
{
    GenerateOptions options;
    options.count = count;
    options.seed = seed;
    // Hourly steps from a fixed UTC start, seed 7 unless given, with all twelve codes 0 to 11 to
    // draw from.
    options.from = QDateTime(QDate(2026, 3, 29), QTime(1, 30), Qt::UTC);
    options.stepSeconds = 3600;
    options.codes = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    return options;
}

TEST(LogGenerator, LongerRunStartsWithTheShorterOne)
{
    const auto hundred = LogGenerator::Generate(Generated(100));
    const auto more = LogGenerator::Generate(Generated(120));
    ASSERT_EQ(hundred.size(), 100u);
    ASSERT_EQ(more.size(), 120u);
    // The first 100 of 120 entries equal the 100-entry run, so the count only decides where the
    // same sequence stops; the same seed repeats it and seed 8 changes it.
    EXPECT_TRUE(std::equal(hundred.begin(), hundred.end(), more.begin()));
    EXPECT_EQ(LogGenerator::Generate(Generated(100)), hundred);
    EXPECT_NE(LogGenerator::Generate(Generated(100, 8)), hundred);
}

// Every entry must decode as a real one: right tail for its code, a valid
// BCD stamp on the step, and plausible fields.
TEST(LogGenerator, EntriesFollowTheRecordLayout)
{
    const GenerateOptions options = Generated(600);
    const auto entries = LogGenerator::Generate(options);
    std::set<int> codesSeen;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const QByteArray &e = entries[i];
        SCOPED_TRACE(e.toHex(' ').toStdString());
        // Byte 6 holds the code, so shorter entries could not be read.
        ASSERT_GE(e.size(), 7);
        const int code = std::uint8_t(e[6]);
        codesSeen.insert(code);
        // The entry's full length is fixed by its code through EntryLength.
        ASSERT_EQ(e.size(), LogGenerator::EntryLength(code));
        for (int b = 0; b < 6; ++b)
            ASSERT_TRUE((std::uint8_t(e[b]) >> 4) < 10 && (std::uint8_t(e[b]) & 0x0F) < 10);
        // The stamp bytes read as day, month, year after 2000, hour, minute and second.
        const QDateTime stamp(QDate(2000 + link::DecodeBcd(e[2]), link::DecodeBcd(e[1]), link::DecodeBcd(e[0])),
                              QTime(link::DecodeBcd(e[3]), link::DecodeBcd(e[4]), link::DecodeBcd(e[5])), Qt::UTC);
        // 29 March 2026 01:30 plus whole hours: no daylight-saving hole.
        EXPECT_EQ(stamp, options.from.addSecs(static_cast<qint64>(i) * options.stepSeconds));
        // Byte 7 stays at or under 250 for codes 4, 5 and 11, and at or under 2 for codes 2 and 8.
        if (code == 4 || code == 5 || code == 11) {
            EXPECT_LE(std::uint8_t(e[7]), 250);
        }
        if (code == 2 || code == 8) {
            EXPECT_LE(std::uint8_t(e[7]), 2);
        }
    }
    // Over 600 draws, every one of the twelve codes must turn up.
    EXPECT_EQ(codesSeen.size(), 12u);
}

TEST(LogGenerator, DrawsOnlyTheGivenCodes)
{
    GenerateOptions options = Generated(200);
    options.codes = {4, 5};
    for (const QByteArray &e : LogGenerator::Generate(options))
        EXPECT_TRUE(e[6] == 4 || e[6] == 5);
}

} // namespace
} // namespace vrd::sim
