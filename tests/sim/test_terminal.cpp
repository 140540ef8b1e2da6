/*
 * Checks the simulated terminal's answers byte for byte. Each case builds a Terminal from the
 * default scenario or from parsed JSON, hands it a whole request frame, and compares the reply
 * with a frame built around the expected payload, or with nothing when the terminal must stay
 * silent. Two scenarios drive most cases: a 17-entry log starting at index 65534, so it runs over
 * the 16-bit wrap, and a log of twenty 100-byte entries that exercises the frame size limit. A
 * last test registers a command for unit 2 and shows it is answered only at that address.
 */
#include "sim/gasanalyser.h"
#include "sim/scenario.h"
#include "sim/terminal.h"

#include "link/frame.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <vector>

namespace vrd::sim {
namespace {

QByteArray Frame(std::uint8_t address, const QByteArray &payload)
{
    // The buffer gets the largest frame size and is then cut to the length BuildFrame reports, so
    // the result is exactly the bytes the terminal would see.
    QByteArray frame(link::kMaxFrame, '\0');
    const std::size_t n = link::BuildFrame(
        address, std::span(reinterpret_cast<const std::uint8_t *>(payload.constData()), payload.size()),
        std::span(reinterpret_cast<std::uint8_t *>(frame.data()), frame.size()));
    frame.truncate(static_cast<qsizetype>(n));
    return frame;
}

QByteArray Hex(const char *text)
{
    // Spaces are removed first, so literals can be written in readable byte groups such as "01 02
    // 13".
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

QByteArray Ask(const Terminal &terminal, const QByteArray &request)
{
    // An empty result means no answer; the silence cases compare against an empty expected frame.
    return terminal.Answer(std::span(reinterpret_cast<const std::uint8_t *>(request.constData()), request.size()));
}

// 17 entries from index 65534, so the log runs over the 16-bit wrap: the
// first one is a test result, the others switch-ons whose seconds number them.
QByteArray WrappingLogEntry(int i)
{
    // The first three bytes are the BCD date as day, month and year, which the position checks
    // compare; this one is day 01, the others day 02.
    if (i == 0)
        return Hex("01 02 13 10 20 30 04 25 00 01 30 39");
    QByteArray entry = Hex("02 02 13 11 00");
    // The seconds byte holds i in BCD, so entry 12 gets 0x12 and entry 16 gets 0x16, and each
    // entry of a block can be told apart.
    entry.append(char(((i / 10) << 4) | (i % 10)));
    entry.append(char(1));
    return entry;
}

QByteArray WrappingLogScenario()
{
    QJsonArray entries;
    for (int i = 0; i < 17; ++i)
        entries.append(QJsonObject{{"hex", QString::fromLatin1(WrappingLogEntry(i).toHex())}});
    return QJsonDocument(QJsonObject{{"serial", "987654"},
                                     {"version", "12.40"},
                                     {"log", QJsonObject{{"start", 65534}, {"entries", entries}}}})
        .toJson();
}

// Takes entry positions, not log indices: log index 1 is position 3, because positions 0 and 1
// hold indices 65534 and 65535, and index 0 is position 2.
QByteArray Entries(int from, int to)
{
    QByteArray bytes;
    for (int i = from; i < to; ++i)
        bytes += WrappingLogEntry(i);
    return bytes;
}

// Twenty 100-byte entries: only two fit a 250-byte payload behind the marker.
QByteArray LongEntryScenario()
{
    QJsonArray entries;
    for (int i = 0; i < 20; ++i)
        entries.append(QJsonObject{{"hex", QString::fromLatin1(QByteArray(100, char(i)).toHex())}});
    return QJsonDocument(QJsonObject{{"log", QJsonObject{{"start", 7}, {"entries", entries}}}}).toJson();
}

struct AnswerCase {
    const char *name;
    QByteArray scenario;   // empty: the built-in one
    QByteArray request;    // whole frame
    QByteArray answer;     // payload of the expected answer; empty: no answer
};

class TerminalAnswers : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(TerminalAnswers, AnswerFrame)
{
    const AnswerCase &c = GetParam();
    Scenario scenario = Scenario::Default();
    if (!c.scenario.isEmpty()) {
        QString error;
        auto parsed = Scenario::Parse(c.scenario, &error);
        ASSERT_TRUE(parsed) << error.toStdString();
        scenario = std::move(*parsed);
    }
    const Terminal terminal(std::move(scenario));
    // The expected answer carries the unit address taken from byte 2 of the request frame, the
    // same address Frame writes there.
    const QByteArray expected = c.answer.isEmpty() ? QByteArray() : Frame(c.request[2], c.answer);
    EXPECT_EQ(Ask(terminal, c.request).toHex(' '), expected.toHex(' '));
}

QByteArray Index(int index)
{
    // Low byte first: Index(65534) is "fe ff", the same bytes the LogStart case expects back.
    return QByteArray(1, char(index & 0xFF)) + QByteArray(1, char((index >> 8) & 0xFF));
}

std::vector<AnswerCase> AnswerCases()
{
    const QByteArray wrap = WrappingLogScenario();
    const QByteArray longEntries = LongEntryScenario();
    const QByteArray empty = R"({"log": {"start": 500, "entries": []}})";
    QByteArray badSum = Frame(0, Hex("c2"));
    // Raising the last byte breaks the checksum, and the terminal must then answer nothing.
    badSum[badSum.size() - 1] = char(badSum.back() + 1);
    // Worked counts for the wrapping log: from 65534 all 17 (0x11) remain, from index 0 the 15 at
    // indices 0..14 remain, and from 14 only the newest. A block from the oldest returns 15 of the
    // 17 entries. The default log starts at 100 (0x64) and holds 40 (0x28).
    return {
        // Identity, followed by the date of manufacture and the open settings.
        {"DefaultSerial", {}, Frame(0, Hex("c2")), Hex("2c 00 01 23 45 01 09 24")},
        {"DefaultVersion", {}, Frame(0, Hex("c3")), Hex("3c 03 05 0b 0a e8 03 14 03 05 28 0f 00")},
        {"Serial", wrap, Frame(0, Hex("c2")), Hex("2c 00 98 76 54 01 09 24")},
        {"TwoDigitVersion", wrap, Frame(0, Hex("c3")), Hex("3c 12 40 0b 0a e8 03 14 03 05 28 0f 00")},
        // Log start and count.
        {"DefaultLogStart", {}, Frame(0, Hex("e0")), Hex("0e 64 00")},
        {"DefaultCountAll", {}, Frame(0, Hex("e2") + Index(100)), Hex("2e 28 00")},
        {"LogStart", wrap, Frame(0, Hex("e0")), Hex("0e fe ff")},
        {"CountFromOldest", wrap, Frame(0, Hex("e2") + Index(65534)), Hex("2e 11 00")},
        {"CountAcrossWrap", wrap, Frame(0, Hex("e2") + Index(0)), Hex("2e 0f 00")},
        {"CountNewestOnly", wrap, Frame(0, Hex("e2") + Index(14)), Hex("2e 01 00")},
        {"CountPastNewest", wrap, Frame(0, Hex("e2") + Index(15)), Hex("2e 00 00")},
        {"CountBeforeOldest", wrap, Frame(0, Hex("e2") + Index(65533)), Hex("2e 00 00")},
        {"CountEmptyLog", empty, Frame(0, Hex("e2") + Index(500)), Hex("2e 00 00")},
        // Record blocks.
        {"BlockOfFifteen", wrap, Frame(0, Hex("e6") + Index(65534)), Hex("6e") + Entries(0, 15)},
        {"BlockFromWrappedIndex", wrap, Frame(0, Hex("e6") + Index(1)), Hex("6e") + Entries(3, 17)},
        {"BlockOfNewest", wrap, Frame(0, Hex("e6") + Index(14)), Hex("6e") + Entries(16, 17)},
        {"BlockPastNewest", wrap, Frame(0, Hex("e6") + Index(15)), Hex("1e")},
        {"BlockEmptyLog", empty, Frame(0, Hex("e6") + Index(500)), Hex("1e")},
        {"BlockLimitedByFrame", longEntries, Frame(0, Hex("e6") + Index(7)),
         Hex("6e") + QByteArray(100, char(0)) + QByteArray(100, char(1))},
        // Position check: the index must hold an entry of that date.
        {"CheckMatches", wrap, Frame(0, Hex("e1") + Index(65534) + Hex("01 02 13")), Hex("1e 01")},
        {"CheckMatchesAfterWrap", wrap, Frame(0, Hex("e1") + Index(5) + Hex("02 02 13")), Hex("1e 01")},
        {"CheckOtherDay", wrap, Frame(0, Hex("e1") + Index(65534) + Hex("02 02 13")), Hex("1e 00")},
        {"CheckOtherYear", wrap, Frame(0, Hex("e1") + Index(65534) + Hex("01 02 14")), Hex("1e 00")},
        {"CheckIndexNotInLog", wrap, Frame(0, Hex("e1") + Index(15) + Hex("02 02 13")), Hex("1e 00")},
        // Silence.
        {"UnknownCommand", {}, Frame(0, Hex("55")), {}},
        {"AbsentInterfaceUnit", {}, Frame(1, Hex("c2")), {}},
        {"NoSuchUnit", {}, Frame(7, Hex("c2")), {}},
        {"BadSum", {}, badSum, {}},
        {"LengthDisagrees", {}, Frame(0, Hex("c2")) + Hex("00"), {}},
        {"BlockWithoutIndex", {}, Frame(0, Hex("e6 64")), {}},
        {"CheckWithoutDate", wrap, Frame(0, Hex("e1") + Index(65534) + Hex("01 02")), {}},
    };
}

// Each case is named after its name field, so a failing answer is reported under that name.
INSTANTIATE_TEST_SUITE_P(GasAnalyser, TerminalAnswers, ::testing::ValuesIn(AnswerCases()),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Terminal, LaterUnitsRegisterTheirOwnCommands)
{
    Terminal terminal(Scenario::Default());
    terminal.Register(2, 0xB3, [](std::span<const std::uint8_t> request) {
        // The reply holds the request's length: "b3 aa bb" is 3 bytes, counting the command byte,
        // which gives "01 03".
        return std::optional<QByteArray>(Hex("01") + QByteArray(1, char(request.size())));
    });
    EXPECT_EQ(Ask(terminal, Frame(2, Hex("b3 aa bb"))).toHex(' '), Frame(2, Hex("01 03")).toHex(' '));
    // The same code at another address is still unknown there.
    EXPECT_TRUE(Ask(terminal, Frame(0, Hex("b3 aa bb"))).isEmpty());
}

} // namespace
} // namespace vrd::sim
