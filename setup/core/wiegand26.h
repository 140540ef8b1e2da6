#pragma once

#include <QString>

#include <array>
#include <functional>
#include <optional>

namespace vrd::setup {

class Fields;

// A 26-bit Wiegand code as the calculator shows it: a facility code and a
// card number, both as typed. In the 8-byte codes of the interface unit it is
// byte 1 = facility, bytes 2, 3 = card number high and low, bytes 4..8 = 0.
struct Wiegand26Code
{
    QString facility;
    QString card;

    friend bool operator==(const Wiegand26Code &, const Wiegand26Code &) = default;
};

// The calculator's two codes: the input test card and the output base code.
struct Wiegand26Codes
{
    Wiegand26Code testCard;
    Wiegand26Code baseCode;

    friend bool operator==(const Wiegand26Codes &, const Wiegand26Codes &) = default;
};

// A field's text as a signed 32-bit decimal number; nothing for anything else.
std::optional<int> WholeNumber(const QString &text);

// The code from the texts of bytes 1..3: the facility as it stands, the card
// number byte 2 x 256 + byte 3 (a byte that is not a number counts as 0).
Wiegand26Code Wiegand26FromBytes(const QString &byte1, const QString &byte2, const QString &byte3);
// The texts of bytes 1..8. A card number that is not a number counts as 0.
// Nothing is range-checked here: the block's encoder refuses what does not
// fit a byte (70000 gives 273 and 112; a negative number negative bytes).
std::array<QString, 8> Wiegand26ToBytes(const Wiegand26Code &code);

// Both codes from the interface unit page, to open the calculator with.
Wiegand26Codes ReadWiegand26Codes(const Fields &fields);
// The calculator's "Сохранить": both codes into their bytes, and both Wiegand
// bit counts to 26 with parity bits.
void WriteWiegand26Codes(const Wiegand26Codes &codes, Fields &fields);

// The "Wiegand-26" button of the interface unit page: opens the calculator
// (`runDialog`) on the page's two codes and, when it returns true (closed with
// "Сохранить"), writes what it left in the codes back to the page. True when
// the page was changed; otherwise the page stays as it was.
bool Wiegand26ButtonClick(Fields &fields, const std::function<bool(Wiegand26Codes &)> &runDialog);

} // namespace vrd::setup
