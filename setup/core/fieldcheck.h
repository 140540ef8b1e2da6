#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace vrd::setup {

class Fields;

// Reads the numeric fields of one encoder in its order and keeps the name of
// the first that fails, so that the encoder stops there and its caller can
// name the field. A number outside what its bytes carry is refused and marked
// like a text that does not convert: sending its low bits would set the unit
// to another value than the one on the screen.
class FieldCheck
{
public:
    // `failedField`, when given, receives the name of the first field that fails.
    explicit FieldCheck(Fields &fields, QString *failedField = nullptr)
        : m_fields(fields), m_failedField(failedField)
    {
    }

    // An integer field whose value must lie in [low, high].
    bool Int(const QString &name, std::int64_t low, std::int64_t high, std::uint32_t *value);
    // An integer field of `bytes` bytes (1, 2 or 4), unsigned.
    bool Unsigned(const QString &name, int bytes, std::uint32_t *value);
    // A decimal field in tenths, rounded to the nearest integer with ties to
    // even from the single-precision value; at most `high` tenths.
    bool Tenths(const QString &name, std::uint32_t high, std::uint32_t *value);
    // A decimal field, no lower bound unless `minimum` > 0; negative fails.
    bool Float(const QString &name, float minimum, float *value);
    // A firmware version field as its two BCD bytes (see VersionBytes).
    bool Version(const QString &name, std::uint8_t *major, std::uint8_t *minor);
    // A failure found by the caller; `mark` colours the field too.
    bool Fail(const QString &name, bool mark);

    Fields &Target() { return m_fields; }
    // The first field that failed, empty while none did.
    const QString &Failed() const { return m_failed; }

private:
    Fields &m_fields;
    QString *m_failedField;
    QString m_failed;
};

// Ties to even, as the configurator has always rounded (0.25 s -> 2 tenths).
std::int64_t RoundTiesEven(long double value);

// The largest number an unsigned field of `bytes` bytes (1, 2 or 4) takes.
std::int64_t UnsignedHigh(int bytes);
// Seconds in tenths, ties to even; nothing when negative or above `high` tenths.
std::optional<std::uint32_t> TenthsOf(float seconds, std::uint32_t high);
// The blow time in tenths, to a multiple of 5; nothing when negative or
// above 255 tenths.
std::optional<std::uint8_t> HalfSecondsOf(float seconds);

} // namespace vrd::setup
