// The simulator's settings commands: the gas analyser's settings and control
// commands, the interface and RS-485 units, service mode, presence and refusals.

#include "sim/scenario.h"
#include "sim/terminal.h"

#include "link/devicetext.h"
#include "link/frame.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace vrd::sim {
namespace {

// One request to `address`, the answer's payload in hex; "-" for no answer.
QByteArray Send(const Terminal &terminal, int address, const char *payloadHex)
{
    const QByteArray payload = QByteArray::fromHex(payloadHex);
    std::uint8_t frame[link::kBufferSize];
    const std::size_t n = link::BuildFrame(static_cast<std::uint8_t>(address),
                                           {reinterpret_cast<const std::uint8_t *>(payload.constData()),
                                            static_cast<std::size_t>(payload.size())},
                                           frame);
    const QByteArray answer = terminal.Answer(std::span<const std::uint8_t>(frame, n));
    if (answer.isEmpty())
        return "-";
    return answer.mid(link::kHeaderSize, answer.size() - link::kFrameOverhead).toHex();
}

Scenario WithUnits(bool rs485, const QByteArray &settingsJson = "{}")
{
    QString error;
    auto scenario = Scenario::Parse(R"({"version": "4.07", "units": {"rs485": )" + QByteArray(rs485 ? "true" : "false")
                                        + R"(}, "settings": )" + settingsJson + "}",
                                    &error);
    EXPECT_TRUE(scenario) << error.toStdString();
    return scenario ? *scenario : Scenario();
}

QByteArray Hex(const QByteArray &bytes)
{
    return bytes.toHex();
}

} // namespace

TEST(SettingsUnits, ReadsFromTheScenarioAndItsDefaults)
{
    const QByteArray rs485 = QByteArray(140, '\x11');
    const Terminal terminal(WithUnits(true, R"({"gasAnalyser": "99 99 ff", "calibration": "31 12 25 24",
        "manufactured": "02 03 21", "rs485Serial": "00 12 34 56", "rs485": ")" + rs485.toHex() + "\"}"));
    // The version is the scenario's whatever the block says; the rest of the
    // open settings beyond the bytes given stays default.
    EXPECT_EQ(Send(terminal, 0, "c3"), "3c0407ff0ae803140305280f00");
    EXPECT_EQ(Send(terminal, 0, "c2"), "2c0001234502032" "1");
    EXPECT_EQ(Send(terminal, 0, "c6"), "6c31122524");
    EXPECT_EQ(Send(terminal, 0, "c4 00"),
              "4c" + Hex(link::WriteDeviceText(QStringLiteral("     ВИРДАН"), 16)
                         + link::WriteDeviceText(QStringLiteral("  Сделайте выдох"), 16)));
    EXPECT_EQ(Send(terminal, 0, "c4 04"), "-");
    EXPECT_EQ(Send(terminal, 2, "c2"), "2c00123456");
    EXPECT_EQ(Send(terminal, 2, "c3"), "3c" + rs485.toHex());
    const QByteArray clock = Send(terminal, 0, "c1");
    ASSERT_EQ(clock.size(), 12);
    EXPECT_EQ(clock.left(2), "1c");
}

TEST(SettingsUnits, PresenceOfTheOtherUnits)
{
    const Terminal without(WithUnits(false));
    EXPECT_EQ(Send(without, 0, "c5 01"), "00");
    EXPECT_EQ(Send(without, 0, "c5 02"), "00");
    // An absent unit answers nothing at all.
    for (const char *request : {"c2", "c3", "d0"})
        EXPECT_EQ(Send(without, 2, request), "-") << request;
    const Terminal with(WithUnits(true));
    EXPECT_EQ(Send(with, 0, "c5 02"), "01");
    EXPECT_EQ(Send(with, 0, "c5 01"), "00");
    EXPECT_EQ(Send(with, 0, "c5 03"), "00");
    EXPECT_EQ(Send(with, 0, "c5"), "-");
}

TEST(SettingsUnits, WritesOnlyInServiceModeAndReadBackAfterwards)
{
    const Terminal terminal(WithUnits(true));
    const QByteArray open = "d3 12 34 ff 01 02 03 04 05 06 07 08 09";
    const QByteArray line = "d4 02" + QByteArray(32, 'A').toHex();
    const QByteArray block = "d3" + QByteArray(140, '\x5a').toHex();
    const QByteArray before = Send(terminal, 0, "c3");
    const QByteArray blockBefore = Send(terminal, 2, "c3");
    for (const QByteArray &write : {open, line, QByteArray("d6 24"), QByteArray("d1 07 03 14 09 05"), QByteArray("d5")})
        EXPECT_EQ(Send(terminal, 0, write.constData()), "00") << write.constData();
    EXPECT_EQ(Send(terminal, 2, block.constData()), "00");
    EXPECT_EQ(Send(terminal, 0, "c3"), before);
    EXPECT_EQ(Send(terminal, 2, "c3"), blockBefore);

    EXPECT_EQ(Send(terminal, 0, "d0 01"), "01");
    for (const QByteArray &write : {open, line, QByteArray("d6 24"), QByteArray("d1 07 03 14 09 05"), QByteArray("d5")})
        EXPECT_EQ(Send(terminal, 0, write.constData()), "01") << write.constData();
    EXPECT_EQ(Send(terminal, 2, block.constData()), "01");
    EXPECT_EQ(Send(terminal, 0, "d0 00"), "01");
    EXPECT_EQ(Send(terminal, 0, "d5"), "00");

    // The version bytes are the firmware's and stay; everything else is as written.
    EXPECT_EQ(Send(terminal, 0, "c3"), "3c0407ff010203040506070809");
    EXPECT_EQ(Send(terminal, 0, "c4 02"), "4c" + QByteArray(32, 'A').toHex());
    EXPECT_EQ(Send(terminal, 0, "c6").right(2), "24");
    EXPECT_EQ(Send(terminal, 2, "c3"), blockBefore.left(6) + QByteArray(138, '\x5a').toHex());
    // The clock runs on from the minute set, with its own seconds.
    EXPECT_EQ(Send(terminal, 0, "c1").left(10), "1c07031409");

    // Dates that are no dates, and requests too short for their arguments.
    EXPECT_EQ(Send(terminal, 0, "d0 01"), "01");
    EXPECT_EQ(Send(terminal, 0, "d1 32 01 14 09 05"), "00");
    EXPECT_EQ(Send(terminal, 0, "d1 0a 01 14 09 05"), "00");
    EXPECT_EQ(Send(terminal, 0, "d3 12 34"), "-");
    EXPECT_EQ(Send(terminal, 2, "d3 12 34"), "-");
    EXPECT_EQ(Send(terminal, 0, "d0 02"), "00");
}

TEST(SettingsUnits, RefusedCommandsAreNotCarriedOut)
{
    Scenario scenario = WithUnits(true);
    scenario.refused = {{0, 0xD0}, {2, 0xD3}, {0, 0xC6}};
    const Terminal terminal(std::move(scenario));
    EXPECT_EQ(Send(terminal, 0, "d0 01"), "02");
    EXPECT_EQ(Send(terminal, 0, "d6 05"), "00");   // so service mode never came
    EXPECT_EQ(Send(terminal, 0, "c6"), "02");
    EXPECT_EQ(Send(terminal, 0, "c3").left(2), "3c");
    const QByteArray block = Send(terminal, 2, "c3");
    EXPECT_EQ(Send(terminal, 2, ("d3" + QByteArray(140, '\x5a').toHex()).constData()), "02");
    EXPECT_EQ(Send(terminal, 2, "c3"), block);
}

// A unit whose memory no longer takes writes: it acknowledges them and keeps
// its old values; its other writes and the other units' go through.
TEST(SettingsUnits, IgnoredWritesAreAcknowledgedButNotCarriedOut)
{
    Scenario scenario = WithUnits(true);
    scenario.ignored = {{2, 0xD3}, {0, 0xD4}};
    const Terminal terminal(std::move(scenario));
    ASSERT_EQ(Send(terminal, 0, "d0 01"), "01");
    const QByteArray block = Send(terminal, 2, "c3");
    const QByteArray line = Send(terminal, 0, "c4 02");
    EXPECT_EQ(Send(terminal, 2, ("d3" + QByteArray(140, '\x5a').toHex()).constData()), "01");
    EXPECT_EQ(Send(terminal, 0, ("d4 02" + QByteArray(32, 'A').toHex()).constData()), "01");
    EXPECT_EQ(Send(terminal, 0, "d6 24"), "01");
    EXPECT_EQ(Send(terminal, 2, "c3"), block);
    EXPECT_EQ(Send(terminal, 0, "c4 02"), line);
    EXPECT_EQ(Send(terminal, 0, "c6").right(2), "24");
}

TEST(SettingsUnits, InterfaceUnitRuleFrames)
{
    QString error;
    auto scenario = Scenario::Parse(R"({"units": {"interface": true}, "settings": {"interfaceRules": "0b01 1302"}})",
                                    &error);
    ASSERT_TRUE(scenario) << error.toStdString();
    const Terminal terminal(*scenario);
    EXPECT_EQ(Send(terminal, 1, "c4"), "00");
    EXPECT_EQ(Send(terminal, 1, "c3").mid(2 + 64), "0b011302");
    ASSERT_EQ(Send(terminal, 0, "d0 01"), "01");

    // Requests that are not whole rules, or more than 64 of them, get no answer.
    const QByteArray rules64 = "d4" + QByteArray(128, '\x21').toHex();
    const char *const malformed[] = {"d4", "d4 21", "d4 21 22 23"};
    for (const char *request : malformed)
        EXPECT_EQ(Send(terminal, 1, request), "-") << request;
    EXPECT_EQ(Send(terminal, 1, (rules64 + "2122").constData()), "-");

    // The block starts a write with an empty table; frames append up to 128 rules.
    EXPECT_EQ(Send(terminal, 1, ("d3" + QByteArray(32, '\x05').toHex()).constData()), "01");
    EXPECT_EQ(Send(terminal, 1, "c4"), "00");
    EXPECT_EQ(Send(terminal, 1, rules64.constData()), "01");
    EXPECT_EQ(Send(terminal, 1, "c4"), "00");
    EXPECT_EQ(Send(terminal, 1, ("d4" + QByteArray(126, '\x22').toHex()).constData()), "01");
    EXPECT_EQ(Send(terminal, 1, "d4 23 24 25 26"), "02");
    EXPECT_EQ(Send(terminal, 1, "c4"), "4c" + QByteArray(126, '\x22').toHex());
    EXPECT_EQ(Send(terminal, 1, "c3").mid(2 + 64), QByteArray(128, '\x21').toHex());
}

} // namespace vrd::sim
