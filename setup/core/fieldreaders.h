#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace vrd::seam {
class MessageSeam;
}

namespace vrd::setup {

class Fields;

// A whole text as a decimal integer with an optional sign, nothing when it is
// anything else (empty, blanks, letters, a point, more than 32 bits).
std::optional<std::int32_t> IntOfText(const QString &text);

// A whole text as a decimal number with "." as the only separator, whatever
// the locale, rounded to single precision; nothing when it does not convert.
std::optional<float> FloatOfText(const QString &text);

// The field's whole text as a decimal integer with an optional sign. Anything
// else (empty, blanks, letters, a point, more than 32 bits) marks the field
// and gives -1. A typed -1 also gives -1, unmarked: the encoders refuse
// and mark every negative number themselves.
std::int32_t ReadIntField(Fields &fields, const QString &name);

// The field's text as a decimal number with "." as the only separator,
// whatever the locale, rounded to single precision. Fails, marking the field
// and giving -1, when it does not convert, or when `minimum` is above 0 and
// the value below it. Pass -1 for no bound. A typed negative number comes back
// as it is, unmarked; the encoders refuse and mark it themselves.
float ReadFloatField(Fields &fields, const QString &name, float minimum);

// The window's ChangeControlColor handler: leaving a field (or changing a
// list's choice) clears its mark. Leaving the negative-result display time
// below 2 s asks first; on "No" the field keeps its mark and the caller gives
// it the focus again. Returns false then.
bool UnmarkLeftField(Fields &fields, seam::MessageSeam &messages, const QString &name);

} // namespace vrd::setup
