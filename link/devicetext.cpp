/*
 * Converts between the terminal's single-byte text and QString. A 256-entry table built at compile
 * time decodes bytes; encoding uses arithmetic for ASCII and the contiguous Cyrillic block, and a
 * search of the upper table for the rest. The field helpers build on these to pad or trim
 * fixed-width blocks, and the serial and version helpers turn BCD nibbles into digits.
 */
#include "devicetext.h"

#include <array>

namespace vrd::link {

namespace {

// Upper half of code page 1251; the lower half is ASCII and 0xC0..0xFF are
// U+0410..U+044F.
constexpr std::array<char16_t, 64> kUpper80 = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
};

// Fills the three ranges in order; being constexpr, the table is finished at compile time and
// needs no startup code.
constexpr std::array<char16_t, 256> MakeToUnicode()
{
    std::array<char16_t, 256> table{};
    for (int i = 0; i < 0x80; ++i)
        table[i] = static_cast<char16_t>(i);
    for (int i = 0; i < 0x40; ++i)
        table[0x80 + i] = kUpper80[i];
    for (int i = 0; i < 0x40; ++i)
        table[0xC0 + i] = static_cast<char16_t>(0x0410 + i);
    return table;
}

constexpr std::array<char16_t, 256> kToUnicode = MakeToUnicode();

char ToCp1251(char16_t c)
{
    if (c < 0x80)
        return static_cast<char>(c);
    // Range arithmetic, e.g. U+0416 is 6 past U+0410 and becomes 0xC6.
    if (c >= 0x0410 && c <= 0x044F)
        return static_cast<char>(0xC0 + (c - 0x0410));
    // A linear search of 64 entries; anything not found, including each half of a surrogate pair,
    // becomes '?'.
    for (int i = 0; i < 0x40; ++i)
        if (kUpper80[i] == c)
            return static_cast<char>(0x80 + i);
    return '?';
}

// Blanks and control codes, up to 32. DEL (127) is a character the units may
// show and stays, on every unit alike.
bool IsTrimmed(QChar c)
{
    return c.unicode() <= 0x20;
}

} // namespace

QString DecodeCp1251(QByteArrayView bytes)
{
    // One character per byte, so the string is allocated at full size and every slot is then
    // written.
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    for (qsizetype i = 0; i < bytes.size(); ++i)
        out[i] = QChar(kToUnicode[static_cast<std::uint8_t>(bytes[i])]);
    return text;
}

QByteArray EncodeCp1251(const QString &text)
{
    QByteArray bytes(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        bytes[i] = ToCp1251(text[i].unicode());
    return bytes;
}

QByteArray WriteDeviceText(const QString &text, int width)
{
    // left counts UTF-16 units and encoding gives one byte per unit, so the size never exceeds
    // width; e.g. "ABC" at width 8 gets five blanks.
    QByteArray bytes = EncodeCp1251(text.left(width));
    bytes.append(width - bytes.size(), ' ');
    return bytes;
}

QString ReadDeviceText(QByteArrayView field, int width)
{
    // min guards a field shorter than width; e.g. "AB\0CD" at width 5 reads as "AB", and "AB \r"
    // is trimmed to "AB" below.
    QByteArrayView view = field.first(std::min<qsizetype>(width, field.size()));
    const qsizetype zero = view.indexOf('\0');
    if (zero >= 0)
        view = view.first(zero);
    QString text = DecodeCp1251(view);
    qsizetype end = text.size();
    while (end > 0 && IsTrimmed(text[end - 1]))
        --end;
    text.truncate(end);
    return text;
}

QString SerialNumberText(std::uint8_t b1, std::uint8_t b2, std::uint8_t b3)
{
    const std::uint8_t bytes[3] = {b1, b2, b3};
    QString text;
    text.reserve(6);
    for (std::uint8_t b : bytes) {
        text += QChar(u'0' + (b >> 4));
        text += QChar(u'0' + (b & 0x0F));
    }
    return text;
}

QString VersionText(std::uint8_t major, std::uint8_t minor)
{
    QString text(5, u'0');
    text[0] = QChar(u'0' + (major >> 4));
    text[1] = QChar(u'0' + (major & 0x0F));
    text[2] = u'.';
    text[3] = QChar(u'0' + (minor >> 4));
    text[4] = QChar(u'0' + (minor & 0x0F));
    if (text[0] == u'0')
        text.remove(0, 1);
    return text;
}

} // namespace vrd::link
