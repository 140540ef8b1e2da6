/*
 * Tests the CP1251 conversion and the fixed-width device text helpers. All 256 bytes decode and
 * encode back, and characters outside the code page become '?'. Written fields are padded with
 * blanks or cut to width. Read fields end at the width or the first zero byte and lose trailing
 * blanks and controls. Packed bytes become serial number and version strings.
 */
#include "link/devicetext.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vrd::link;

TEST(Cp1251, EveryByteRoundTrips)
{
    // Every byte value is covered, so any byte that decoded to nothing, or to a character that
    // encodes differently, fails the size or the equality check.
    QByteArray all(256, '\0');
    for (int i = 0; i < 256; ++i)
        all[i] = static_cast<char>(i);
    const QString text = DecodeCp1251(all);
    ASSERT_EQ(text.size(), 256);
    EXPECT_EQ(EncodeCp1251(text), all);
}

TEST(Cp1251, KnownCharacters)
{
    struct Case { unsigned char byte; char16_t unicode; };
    const std::vector<Case> cases = {
        {0x41, u'A'}, {0xC0, u'А'}, {0xFF, u'я'}, {0xA8, u'Ё'}, {0xB8, u'ё'},
        {0xB9, u'№'}, {0x88, u'€'}, {0x96, u'–'}, {0xA0, u'\u00A0'}, {0x80, u'Ђ'},
    };
    for (const Case &c : cases) {
        const QByteArray byte(1, static_cast<char>(c.byte));
        EXPECT_EQ(DecodeCp1251(byte), QString(QChar(c.unicode))) << int(c.byte);
        EXPECT_EQ(EncodeCp1251(QString(QChar(c.unicode))), byte) << int(c.byte);
    }
    // A character the code page lacks encodes as a single '?' byte.
    EXPECT_EQ(EncodeCp1251(QStringLiteral("日")), QByteArray("?"));
}

TEST(DeviceText, WritePadsAndCuts)
{
    // "Тест" is four CP1251 bytes, so width 6 adds two blanks.
    EXPECT_EQ(WriteDeviceText(QStringLiteral("Тест"), 6), QByteArray("\xD2\xE5\xF1\xF2  "));
    EXPECT_EQ(WriteDeviceText(QStringLiteral("abcdef"), 4), QByteArray("abcd"));
    EXPECT_EQ(WriteDeviceText(QString(), 3), QByteArray("   "));
}

TEST(DeviceText, ReadCuts)
{
    struct Case { QByteArray field; int width; QString text; };
    const std::vector<Case> cases = {
        {QByteArray("\xCF\xF0\xE8\xE2\xE5\xF2  "), 8, QStringLiteral("Привет")},
        {QByteArray("ab\0cd", 5), 5, QStringLiteral("ab")},          // first zero byte ends it
        {QByteArray("abcdef"), 4, QStringLiteral("abcd")},           // the width ends it
        {QByteArray("ab \r\n\x01"), 6, QStringLiteral("ab")},        // trailing blanks and controls
        {QByteArray("ab\x7f \x1f"), 5, QStringLiteral("ab\x7f")},    // DEL is a character and stays
        {QByteArray("  ab"), 4, QStringLiteral("  ab")},             // leading blanks stay
        {QByteArray("ab"), 8, QStringLiteral("ab")},                 // a field shorter than its width
    };
    for (const Case &c : cases)
        EXPECT_EQ(ReadDeviceText(c.field, c.width), c.text) << c.field.toHex().constData();
}

TEST(DeviceText, SerialNumberAndVersion)
{
    EXPECT_EQ(SerialNumberText(0x01, 0x23, 0x45), QStringLiteral("012345"));
    // Each nibble becomes the character that many places after '0': 0xA gives ':' and 0xF gives
    // '?'.
    EXPECT_EQ(SerialNumberText(0x9A, 0x00, 0xFF), QStringLiteral("9:00??"));
    // The major byte drops a leading zero nibble (0x03 gives "3"), while the minor byte keeps both
    // digits.
    EXPECT_EQ(VersionText(0x03, 0x05), QStringLiteral("3.05"));
    EXPECT_EQ(VersionText(0x12, 0x40), QStringLiteral("12.40"));
    EXPECT_EQ(VersionText(0x00, 0x07), QStringLiteral("0.07"));
}
