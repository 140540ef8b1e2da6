/*
 * Numeric field checks for the encoders, and the conversions they share with other code. Each
 * FieldCheck method reads a field's text, converts it and checks its range. On failure it goes
 * through Fail, which marks the field and records it.
 */
#include "fieldcheck.h"

#include "blocktext.h"
#include "fieldreaders.h"
#include "fields.h"

#include <cmath>

namespace vrd::setup {

std::int64_t RoundTiesEven(long double value)
{
    // The default rounding mode is to nearest, ties to even.
    return static_cast<std::int64_t>(std::nearbyintl(value));
}

// Only the first failure is kept, in m_failed and in the caller's string. Later failures still
// mark their fields but do not change the name reported.
bool FieldCheck::Fail(const QString &name, bool mark)
{
    if (mark)
        m_fields.Mark(name);
    if (m_failed.isEmpty()) {
        m_failed = name;
        if (m_failedField)
            *m_failedField = name;
    }
    return false;
}

bool FieldCheck::Version(const QString &name, std::uint8_t *major, std::uint8_t *minor)
{
    const auto bytes = VersionBytes(m_fields.Text(name));
    if (!bytes)
        return Fail(name, true);
    *major = (*bytes)[0];
    *minor = (*bytes)[1];
    return true;
}

bool FieldCheck::Int(const QString &name, std::int64_t low, std::int64_t high, std::uint32_t *value)
{
    // A negative number converts but is refused and marked like any other
    // value its bytes cannot carry.
    const auto read = IntOfText(m_fields.Text(name));
    if (!read || *read < low || *read > high)
        return Fail(name, true);
    *value = static_cast<std::uint32_t>(*read);
    return true;
}

bool FieldCheck::Unsigned(const QString &name, int bytes, std::uint32_t *value)
{
    // The bounds come from UnsignedHigh: 1 byte gives [0, 255] and 2 bytes give [0, 65535].
    return Int(name, 0, UnsignedHigh(bytes), value);
}

bool FieldCheck::Float(const QString &name, float minimum, float *value)
{
    const auto read = FloatOfText(m_fields.Text(name));
    if (!read || *read < 0 || (minimum > 0 && minimum > *read))
        return Fail(name, true);
    *value = *read;
    return true;
}

bool FieldCheck::Tenths(const QString &name, std::uint32_t high, std::uint32_t *value)
{
    float seconds = 0;
    // A minimum of -1 is not above 0, so Float applies no lower bound beyond refusing negatives.
    if (!Float(name, -1.0f, &seconds))
        return false;
    const auto tenths = TenthsOf(seconds, high);
    if (!tenths)
        return Fail(name, true);
    *value = *tenths;
    return true;
}

std::int64_t UnsignedHigh(int bytes)
{
    // Four bytes stop at 0x7FFFFFFF, so every accepted value also fits a signed 32-bit integer.
    return bytes >= 4 ? 0x7FFFFFFF : (std::int64_t(1) << (8 * bytes)) - 1;
}

std::optional<std::uint32_t> TenthsOf(float seconds, std::uint32_t high)
{
    // Example with high 255: 25.5 s gives 255 and passes. 25.56 s gives 255.6, which rounds to 256
    // and is refused.
    const long double product = static_cast<long double>(seconds) * 10;
    // Compared before rounding too, so that no huge value is converted.
    if (seconds < 0 || product > static_cast<long double>(high) + 1 || RoundTiesEven(product) > high)
        return std::nullopt;
    return static_cast<std::uint32_t>(RoundTiesEven(product));
}

std::optional<std::uint8_t> HalfSecondsOf(float seconds)
{
    // To the nearest half second, a quarter rounding up: 1.2 s -> 10,
    // 1.25 s -> 15, 1.75 s -> 20.
    if (seconds < 0)
        return std::nullopt;
    const long double tenths = (static_cast<long double>(seconds) + 0.25L) * 10;
    // Clamping to 1000 keeps the cast in range, and 1000 is then refused as above 255. 25.5 s
    // gives 257, lowered to 255. 25.75 s gives 260 and fails.
    std::uint32_t halfSeconds = tenths < 1000 ? static_cast<std::uint32_t>(tenths) : 1000;
    halfSeconds -= halfSeconds % 5;
    if (halfSeconds > 255)
        return std::nullopt;
    return static_cast<std::uint8_t>(halfSeconds);
}

} // namespace vrd::setup
