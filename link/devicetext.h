#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>

namespace vrd::link {

// Code page 1251, the terminal's single-byte character set. Every byte value
// has a character (0x98, unassigned in the code page, maps to U+0098 and back,
// so no byte is lost); characters outside the code page become '?'.
QString DecodeCp1251(QByteArrayView bytes);
QByteArray EncodeCp1251(const QString &text);

// A text field of a settings block: blank padded to `width` when written
// (longer texts are cut); when read, cut at the first zero byte, at `width`,
// and of trailing blanks and control codes (codes up to 32; DEL stays). The
// one rule for the display texts of every unit.
QByteArray WriteDeviceText(const QString &text, int width);
QString ReadDeviceText(QByteArrayView field, int width);

// "012345" from the three BCD bytes of a serial-number answer. A nibble above
// 9 gives the character after '9' in the table (':' .. '?'), as the terminal's
// own software showed it.
QString SerialNumberText(std::uint8_t b1, std::uint8_t b2, std::uint8_t b3);

// "3.05" from 03 05, "12.40" from 12 40, "0.07" from 00 07: only the first
// leading zero is dropped.
QString VersionText(std::uint8_t major, std::uint8_t minor);

} // namespace vrd::link
