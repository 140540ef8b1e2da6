/*
 * Builds one PostgreSQL array literal, value by value. Each call first goes through Next() to add
 * '{' or ',', then appends its own text, and Take() adds the closing brace and hands the text
 * over. Numbers are written with std::to_chars into the 32-char member buffer, and texts are
 * quoted and escaped.
 */
#include "arraytext.h"

#include <charconv>
#include <cmath>

namespace vrd::statistic {

namespace {

// A double as the server reads it back to the same bits: the shortest text
// that round-trips, the server's names for the infinities.
QLatin1StringView DoubleText(double value, std::array<char, 32> &buffer)
{
    // NaN and the infinities are written as the words NaN, Infinity and -Infinity instead of going
    // through to_chars.
    if (std::isnan(value))
        return QLatin1StringView("NaN");
    if (std::isinf(value))
        return value > 0 ? QLatin1StringView("Infinity") : QLatin1StringView("-Infinity");
    // With no format given, to_chars writes the shortest text that reads back to the same double,
    // so 0.1 stays 0.1; 32 chars hold any such text.
    const auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value).ptr;
    return QLatin1StringView(buffer.data(), end);
}

} // namespace

void ArrayText::Integer(qint64 value)
{
    Next();
    const auto end = std::to_chars(m_buffer.data(), m_buffer.data() + m_buffer.size(), value).ptr;
    m_text += QLatin1StringView(m_buffer.data(), end);
}

void ArrayText::Double(double value)
{
    Next();
    m_text += DoubleText(value, m_buffer);
}

void ArrayText::Text(const QString &text)
{
    Next();
    m_text += QLatin1Char('"');
    const QChar *data = text.constData();
    qsizetype from = 0;
    // Each quote or backslash gets a backslash before it, and the character itself starts the next
    // copied run (from = i), so a"b becomes "a\"b".
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (data[i] == u'"' || data[i] == u'\\') {
            m_text += QStringView(data + from, i - from);
            m_text += QLatin1Char('\\');
            from = i;
        }
    }
    m_text += QStringView(data + from, text.size() - from);
    m_text += QLatin1Char('"');
}

void ArrayText::Value(const QVariant &value)
{
    if (value.isNull()) {
        Null();
        return;
    }
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
        Integer(value.toLongLong());
        break;
    case QMetaType::Double:
        Double(value.toDouble());
        break;
    default:
        Text(value.toString());
        break;
    }
}

QString ArrayText::Take()
{
    // An array with no values still closes to {} rather than an empty string.
    if (m_text.isEmpty())
        m_text = QLatin1Char('{');
    m_text += QLatin1Char('}');
    QString text;
    // The swap leaves m_text empty, so the next value opens a new array with '{'; the reserve
    // keeps room for an array of the same size.
    text.swap(m_text);
    m_text.reserve(text.size());
    return text;
}

} // namespace vrd::statistic
