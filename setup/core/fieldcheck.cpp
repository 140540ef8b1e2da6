#include "fieldcheck.h"

#include "fieldreaders.h"
#include "fields.h"

#include <cmath>

namespace vrd::setup {

std::int64_t RoundTiesEven(long double value)
{
    // The default rounding mode is to nearest, ties to even.
    return static_cast<std::int64_t>(std::nearbyintl(value));
}

bool FieldCheck::Fail(const QString &name, bool mark)
{
    if (mark)
        m_fields.Mark(name);
    if (m_failed.isEmpty())
        m_failed = name;
    return false;
}

bool FieldCheck::Int(const QString &name, std::int64_t low, std::int64_t high, std::uint32_t *value)
{
    const std::int32_t read = ReadIntField(m_fields, name);
    // -1 is the reader's failure (already marked when the text did not
    // convert; a typed -1 stays unmarked, as it always has).
    if (read == -1)
        return Fail(name, false);
    if (read < low || read > high)
        return Fail(name, true);
    *value = static_cast<std::uint32_t>(read);
    return true;
}

bool FieldCheck::Unsigned(const QString &name, int bytes, std::uint32_t *value)
{
    const std::int64_t high = bytes >= 4 ? 0x7FFFFFFF : (std::int64_t(1) << (8 * bytes)) - 1;
    return Int(name, 0, high, value);
}

bool FieldCheck::Float(const QString &name, float minimum, float *value)
{
    const float read = ReadFloatField(m_fields, name, minimum);
    if (read < 0)
        return Fail(name, false);
    *value = read;
    return true;
}

bool FieldCheck::Tenths(const QString &name, std::uint32_t high, std::uint32_t *value)
{
    float seconds = 0;
    if (!Float(name, -1.0f, &seconds))
        return false;
    const long double product = static_cast<long double>(seconds) * 10;
    // Compared before rounding too, so that no huge value is converted.
    if (product > static_cast<long double>(high) + 1 || RoundTiesEven(product) > high)
        return Fail(name, true);
    *value = static_cast<std::uint32_t>(RoundTiesEven(product));
    return true;
}

} // namespace vrd::setup
