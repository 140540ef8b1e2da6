#include "wiegand26.h"

#include "fields.h"

#include <limits>

namespace vrd::setup {

namespace {

// The field name of test-card byte n, counted from 1; BaseCode does the same for the output code's
// bytes.
QString TestCard(int byte)
{
    return QStringLiteral("ControlTestCard%1Edit").arg(byte);
}
QString BaseCode(int byte)
{
    return QStringLiteral("ControlTestCardOut%1Edit").arg(byte);
}

// `name` is TestCard or BaseCode; only bytes 1..3 are read, and bytes 4..8 play no part in the
// code.
template <typename Name>
Wiegand26Code FromPage(const Fields &fields, Name name)
{
    return Wiegand26FromBytes(fields.Text(name(1)), fields.Text(name(2)), fields.Text(name(3)));
}

template <typename Name>
void ToPage(const Wiegand26Code &code, Fields &fields, Name name)
{
    // All eight fields are written, so bytes 4..8 are reset to "0" whatever they held.
    const std::array<QString, 8> bytes = Wiegand26ToBytes(code);
    for (int i = 0; i < 8; ++i)
        fields.SetText(name(i + 1), bytes[i]);
}

} // namespace

std::optional<int> WholeNumber(const QString &text)
{
    bool ok = false;
    // Empty or non-numeric text fails the parse; "3000000000" parses but is outside int, so it
    // also gives nothing.
    const qlonglong value = text.toLongLong(&ok, 10);
    if (!ok || value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(value);
}

Wiegand26Code Wiegand26FromBytes(const QString &byte1, const QString &byte2, const QString &byte3)
{
    // Two numbers of a field each: widened so that no typed value overflows.
    const long long card = static_cast<long long>(WholeNumber(byte2).value_or(0)) * 256 + WholeNumber(byte3).value_or(0);
    // Bytes "1" and "300" give card 556; two non-numbers give "0". The facility is kept unparsed.
    return {byte1, QString::number(card)};
}

std::array<QString, 8> Wiegand26ToBytes(const Wiegand26Code &code)
{
    // Card -300 gives bytes -1 and -44.
    const int card = WholeNumber(code.card).value_or(0);
    // Truncating division, the remainder with the card number's sign.
    return {code.facility,           QString::number(card / 256), QString::number(card % 256),
            QStringLiteral("0"),     QStringLiteral("0"),         QStringLiteral("0"),
            QStringLiteral("0"),     QStringLiteral("0")};
}

Wiegand26Codes ReadWiegand26Codes(const Fields &fields)
{
    return {FromPage(fields, TestCard), FromPage(fields, BaseCode)};
}

void WriteWiegand26Codes(const Wiegand26Codes &codes, Fields &fields)
{
    ToPage(codes.testCard, fields, TestCard);
    ToPage(codes.baseCode, fields, BaseCode);
    fields.SetText(QStringLiteral("WiegandInBitsLabeledEdit"), QStringLiteral("26"));
    fields.SetChecked(QStringLiteral("WiegandInEvenBitsCheckBox"), true);
    fields.SetText(QStringLiteral("WiegandOutBitsLabeledEdit"), QStringLiteral("26"));
    fields.SetChecked(QStringLiteral("WiegandOutEvenBitsCheckBox"), true);
}

bool Wiegand26ButtonClick(Fields &fields, const std::function<bool(Wiegand26Codes &)> &runDialog)
{
    // The dialog edits this copy; when it is cancelled, the page is left as it was.
    Wiegand26Codes codes = ReadWiegand26Codes(fields);
    if (!runDialog(codes))
        return false;
    WriteWiegand26Codes(codes, fields);
    return true;
}

} // namespace vrd::setup
