// The gas analyser's settings as values: answer frames in, values out, and
// the write requests back.

#include "support.h"

#include "setup/core/gasanalysersettings.h"

#include "link/devicetext.h"

#include <gtest/gtest.h>

using namespace vrd::setup;
using namespace vrd::setup::test;

namespace {

// Builds a display-line answer payload: a marker byte, then the text padded with blanks to 32
// bytes, so the two 16-character halves of the line sit side by side. Callers pass at most 32
// bytes of text.
QByteArray LinePayload(const QByteArray &text)
{
    // For example, "    Alcohol       not found" is 27 bytes, so 5 blanks follow. Decoding splits
    // it at byte 16 into "    Alcohol" with its trailing blanks dropped and "  not found" with its
    // leading blanks kept.
    return Hex("4c") + text + QByteArray(32 - text.size(), ' ');
}

// The eight answer frames of one read, each in a buffer of its own.
struct Frames {
    QByteArray open = AnswerFrame(0, Hex("3c 01 23 0b 0a e8 03 14 03 05 28 0f 30"));
    QByteArray serial = AnswerFrame(0, Hex("2c 00 01 23 45 15 03 24"));
    QByteArray verification = AnswerFrame(0, Hex("6c 01 02 25 0c"));
    QByteArray clock = AnswerFrame(0, Hex("1c 07 03 14 09 05"));
    // The four lines cover CP1251 Cyrillic text, ASCII text, an all-blank line that decodes to two
    // empty halves, and a zero byte at position 18 inside the second half.
    QByteArray lines[kDisplayLines] = {
        AnswerFrame(0, LinePayload(vrd::link::EncodeCp1251(QStringLiteral("    ВИРДАН      Подойдите")))),
        AnswerFrame(0, LinePayload("    Alcohol       not found")),
        AnswerFrame(0, LinePayload("")),
        AnswerFrame(0, LinePayload(QByteArray("ABCDEFGHIJKLMNOPQR\0XYZ", 22))),
    };

    // Builds the answers from the members each time it is called, so a frame reassigned before the
    // call is the one decoded.
    GasAnalyserAnswers Answers() const
    {
        return {Bytes(open), Bytes(serial), Bytes(verification), Bytes(clock),
                {Bytes(lines[0]), Bytes(lines[1]), Bytes(lines[2]), Bytes(lines[3])}};
    }
};

} // namespace

TEST(GasAnalyserSettings, DecodesEveryMember)
{
    const auto s = DecodeGasAnalyserSettings(Frames().Answers());
    ASSERT_TRUE(s);
    GasAnalyserSettings expected;
    expected.version = {0x01, 0x23};
    // 0x0b: bits 0, 1 and 3.
    expected.displayOn = expected.soundOn = expected.keyboardOn = true;
    // After the marker and the two version bytes, each open-settings byte is its own member in
    // order: 0a is the blow timeout 10, then the pulse, threshold, low and high result views,
    // pressure, 0f as blow time 15, and units.
    expected.blowTimeout = 10;
    expected.pulse = 1000;   // e8 03, low byte first
    expected.threshold = 0x14;
    expected.lowResultView = 3;
    expected.highResultView = 5;
    expected.pressure = 0x28;
    expected.blowTime = 15;
    expected.unitsCode = 0x30;
    // The serial answer's first byte after the marker belongs to no member: 01 23 45 is the serial
    // and 15 03 24 the date made.
    expected.serial = {0x01, 0x23, 0x45};
    expected.made = {0x15, 0x03, 0x24};
    expected.clock = {0x07, 0x03, 0x14, 0x09, 0x05};
    // The verification answer gives three date bytes, then 0c, which becomes checkMonths 12.
    expected.verified = {0x01, 0x02, 0x25};
    expected.checkMonths = 12;
    expected.lines = {{{QStringLiteral("    ВИРДАН"), QStringLiteral("Подойдите")},
                       {QStringLiteral("    Alcohol"), QStringLiteral("  not found")},
                       {QString(), QString()},
                       // The first half fills its 16 characters, the second ends at its zero byte.
                       {QStringLiteral("ABCDEFGHIJKLMNOP"), QStringLiteral("QR")}}};
    // A single comparison checks every member, including those 0x0b leaves off: externalSound on
    // bit 2 and bits 4 to 7.
    EXPECT_TRUE(*s == expected);
}

TEST(GasAnalyserSettings, EachSwitchIsItsOwnBit)
{
    // Entry i is the member decoded from bit i of the switch byte.
    const bool GasAnalyserSettings::*const switches[8] = {
        &GasAnalyserSettings::displayOn,   &GasAnalyserSettings::soundOn,
        &GasAnalyserSettings::externalSound, &GasAnalyserSettings::keyboardOn,
        &GasAnalyserSettings::waitModeOff, &GasAnalyserSettings::selfTestAfterZero,
        &GasAnalyserSettings::warnVerification, &GasAnalyserSettings::testBreak,
    };
    for (int bit = 0; bit < 8; ++bit) {
        Frames frames;
        QByteArray payload = Hex("3c 01 23 00 0a e8 03 14 03 05 28 0f 30");
        // Index 3 is the switch byte: index 0 is the marker and 1 and 2 hold the version.
        payload[3] = static_cast<char>(1 << bit);
        frames.open = AnswerFrame(0, payload);
        const auto s = DecodeGasAnalyserSettings(frames.Answers());
        ASSERT_TRUE(s) << bit;
        // Exactly one switch must be true per bit, so two members reading the same bit, or a
        // shifted mask, fail here.
        for (int other = 0; other < 8; ++other)
            EXPECT_EQ((*s).*switches[other], other == bit) << bit << " " << other;
        std::array<std::uint8_t, kOpenSettingsRequest> out{};
        EncodeOpenSettingsRequest(*s, out);
        // The encoded request carries the switch byte back at the same index 3.
        EXPECT_EQ(out[3], 1 << bit);
    }
}

TEST(GasAnalyserSettings, RequestsCarryWhatWasRead)
{
    // Every open-settings byte is a value of its own: any twelve go back as they came.
    struct Case {
        const char *open;
        const char *verification;
        const char *interval;
    };
    // The all-zero, all-ff and mixed rows make a byte taken from the wrong offset visible. The
    // interval request is d6 followed by the last verification byte, for example 24 from "6c 31 12
    // 99 24".
    const std::vector<Case> cases = {
        {"3c 01 23 0b 0a e8 03 14 03 05 28 0f 30", "6c 01 02 25 0c", "d6 0c"},
        {"3c 00 00 00 00 00 00 00 00 00 00 00 00", "6c 00 00 00 00", "d6 00"},
        {"3c ff ff ff ff ff ff ff ff ff ff ff ff", "6c ff ff ff ff", "d6 ff"},
        {"3c 12 34 56 78 9a bc de f0 01 23 45 67", "6c 31 12 99 24", "d6 24"},
    };
    for (const Case &c : cases) {
        Frames frames;
        frames.open = AnswerFrame(0, Hex(c.open));
        frames.verification = AnswerFrame(0, Hex(c.verification));
        const auto s = DecodeGasAnalyserSettings(frames.Answers());
        ASSERT_TRUE(s) << c.open;
        GasAnalyserRequests requests;
        EncodeOpenSettingsRequest(*s, requests.openSettings);
        EncodeCheckIntervalRequest(*s, requests.checkInterval);
        // The request swaps the answer's 3c marker for d3 and keeps the twelve bytes after it
        // unchanged.
        EXPECT_EQ(ToBytes(requests.openSettings), Hex("d3") + Hex(c.open).mid(1));
        EXPECT_EQ(ToBytes(requests.checkInterval), Hex(c.interval)) << c.verification;
    }
}

TEST(GasAnalyserSettings, DisplayLinesAreBlankPaddedHalves)
{
    GasAnalyserSettings s;
    s.lines = {{{QStringLiteral("    ВИРДАН"), QStringLiteral("Подойдите")},
                {QStringLiteral("ABCDEFGHIJKLMNOPQRS"), QString()},
                {QString(), QStringLiteral("x")},
                {QString(), QString()}}};
    GasAnalyserRequests requests;
    EncodeDisplayLineRequests(s, requests);
    const QByteArray expected[kDisplayLines] = {
        Hex("d4 00") + vrd::link::EncodeCp1251(QStringLiteral("    ВИРДАН      Подойдите       ")),
        // A half longer than 16 characters is cut, not carried into the other half.
        Hex("d4 01") + QByteArray("ABCDEFGHIJKLMNOP                "),
        Hex("d4 02") + QByteArray("                x               "),
        Hex("d4 03") + QByteArray(32, ' '),
    };
    for (int line = 0; line < kDisplayLines; ++line)
        EXPECT_EQ(ToBytes(requests.lines[line]), expected[line]) << line;
}

TEST(GasAnalyserSettings, MalformedAnswersDecodeToNothing)
{
    struct Case {
        const char *name;
        QByteArray Frames::*frame;
        const char *payload;
        bool decodes;
    };
    // Every marker and minimum length is checked per frame. Trailing extra bytes are accepted, as
    // the clock row shows, but a missing byte or a wrong marker makes the whole decode fail.
    const std::vector<Case> cases = {
        {"open settings one byte short", &Frames::open, "3c 01 23 0b 0a e8 03 14 03 05 28 0f", false},
        {"open settings with another marker", &Frames::open, "3d 01 23 0b 0a e8 03 14 03 05 28 0f 30", false},
        {"open settings refused", &Frames::open, "00", false},
        {"serial without the date", &Frames::serial, "2c 00 01 23 45", false},
        {"calibration without its interval", &Frames::verification, "6c 01 02 25", false},
        {"clock with the serial's marker", &Frames::clock, "2c 07 03 14 09 05", false},
        {"a byte more than needed", &Frames::clock, "1c 07 03 14 09 05 00", true},
        {"an empty answer", &Frames::open, "", false},
    };
    for (const Case &c : cases) {
        Frames frames;
        frames.*c.frame = AnswerFrame(0, Hex(c.payload));
        EXPECT_EQ(DecodeGasAnalyserSettings(frames.Answers()).has_value(), c.decodes) << c.name;
    }
    // A line short by a byte, and a frame with no bytes at all.
    Frames shortLine;
    // A marker with 31 blanks is one byte short of the 33 a display line needs.
    shortLine.lines[3] = AnswerFrame(0, Hex("4c") + QByteArray(31, ' '));
    EXPECT_FALSE(DecodeGasAnalyserSettings(shortLine.Answers()));
    Frames empty;
    // Clearing the buffer removes the whole answer frame, not just its payload.
    empty.serial.clear();
    EXPECT_FALSE(DecodeGasAnalyserSettings(empty.Answers()));
}
