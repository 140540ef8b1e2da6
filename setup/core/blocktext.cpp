/*
 * Turns packed BCD bytes from settings blocks into display texts (dates, clock times, tenths of a
 * second) and turns a version text back into two BCD bytes. Digits writes each nibble as '0' plus
 * its value, and Nibble reverses this over '0'..'?', so every nibble value from 0 to 15 has a
 * character and comes back unchanged.
 */
#include "blocktext.h"

namespace vrd::setup {

namespace {

QString Digits(std::uint8_t byte)
{
    // High nibble first: 0x07 gives "07" and 0x3A gives "3:".
    const QChar digits[2] = {QChar(u'0' + (byte >> 4)), QChar(u'0' + (byte & 0x0F))};
    return QString(digits, 2);
}

// A character that a nibble was shown as: '0' .. '?'.
std::optional<std::uint8_t> Nibble(QChar c)
{
    if (c < u'0' || c > u'?')
        return std::nullopt;
    return static_cast<std::uint8_t>(c.unicode() - u'0');
}

} // namespace

QString DateText(std::uint8_t day, std::uint8_t month, std::uint8_t year)
{
    // The century is fixed, so year byte 0x14 gives "2014".
    return Digits(day) + QLatin1Char('.') + Digits(month) + QStringLiteral(".20") + Digits(year);
}

QString ClockText(std::uint8_t day, std::uint8_t month, std::uint8_t year, std::uint8_t hour,
                  std::uint8_t minute)
{
    return DateText(day, month, year) + QLatin1Char(' ') + Digits(hour) + QLatin1Char(':') + Digits(minute);
}

QString TenthsText(unsigned tenths)
{
    // Integer division and remainder: 123 gives "12.3".
    return QString::number(tenths / 10) + QLatin1Char('.') + QString::number(tenths % 10);
}

std::optional<std::array<std::uint8_t, 2>> VersionBytes(const QString &text)
{
    QString version = text.isEmpty() ? QStringLiteral("1.00") : text;
    // "1.05" becomes "01.05". A text of three characters such as "1.5" grows only to four and
    // fails the size check below.
    if (version.size() < 5)
        version.prepend(QLatin1Char('0'));
    if (version.size() != 5 || version[2] != u'.')
        return std::nullopt;
    const auto a = Nibble(version[0]), b = Nibble(version[1]), c = Nibble(version[3]), d = Nibble(version[4]);
    if (!a || !b || !c || !d)
        return std::nullopt;
    // "01.05" gives {0x01, 0x05}, and "12.3?" gives {0x12, 0x3F}.
    return std::array<std::uint8_t, 2>{static_cast<std::uint8_t>(*a << 4 | *b),
                                       static_cast<std::uint8_t>(*c << 4 | *d)};
}

} // namespace vrd::setup
