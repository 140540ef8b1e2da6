#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace vrd::setup {

class Fields;
class Units;

// What a checked settings field takes, as the block encoders check it. Used
// to tell the user what a refused field wants and to clear a field's mark
// once it holds such a value again.
struct FieldForm {
    enum class Kind {
        Integer,       // a whole number in [low, high]
        Tenths,        // seconds with tenths, at most `high` tenths
        HalfSeconds,   // the blow time: seconds to the half second, at most 25.5
        Threshold,     // the alarm threshold, in the current unit's bounds
        Version,       // a firmware version, "1.02"
        DisplayText,   // text the terminal's code page carries
    };
    Kind kind = Kind::Integer;
    std::int64_t low = 0;
    std::int64_t high = 0;
    QString caption;   // how the message names the field
};

// The form of a checked field; nothing for fields that are never refused
// (lists, check boxes, the shown-only fields).
std::optional<FieldForm> FormOf(const QString &name);

// "целое число от 0 до 255", "число от 0 до 25.5, десятичная точка, не запятая".
QString FormText(const FieldForm &form, const Units &units);

// True when `text` is a value the field's encoder takes.
bool Fits(const FieldForm &form, const QString &text, const Units &units);

// The line that names a refused field and what it takes:
// "Адрес 1: целое число от 0 до 7". Empty for a field without a form.
QString RefusalLine(const QString &name, const Units &units);

// Clears the field's mark when its text is now a value its encoder takes.
void UnmarkIfFits(Fields &fields, const QString &name, const Units &units);

} // namespace vrd::setup
