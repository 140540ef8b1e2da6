/*
 * Builds rows of COPY text in one byte array. Each value calls Next(), which puts a tab before
 * every value except a row's first, EndRow() adds the line feed, and Take() hands the rows over
 * and starts anew.
 */
#include "copytext.h"

#include <charconv>
#include <cmath>

namespace vrd::statistic {

void CopyText::Integer(qint64 value)
{
    Next();
    char buffer[24];
    // 24 chars hold any qint64, whose longest text, -9223372036854775808, has 20.
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    m_text.append(buffer, end - buffer);
}

// A double as the server reads it back to the same bits: the shortest text
// that round-trips, the server's names for the infinities.
void CopyText::Double(double value)
{
    Next();
    if (std::isnan(value)) {
        m_text += "NaN";
    } else if (std::isinf(value)) {
        m_text += value > 0 ? "Infinity" : "-Infinity";
    } else {
        char buffer[32];
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
        m_text.append(buffer, end - buffer);
    }
}

void CopyText::Text(const QString &text)
{
    Next();
    const QByteArray utf8 = text.toUtf8();
    const char *data = utf8.constData();
    qsizetype from = 0;
    // The escapes are looked for in the UTF-8 bytes; every byte of a multibyte character is 0x80
    // or above and never matches, and a, tab, b is written as a\tb.
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const char *escaped = nullptr;
        switch (data[i]) {
        case '\\':
            escaped = "\\\\";
            break;
        case '\t':
            escaped = "\\t";
            break;
        case '\n':
            escaped = "\\n";
            break;
        case '\r':
            escaped = "\\r";
            break;
        default:
            continue;
        }
        m_text.append(data + from, i - from);
        m_text += escaped;
        // The escaped byte itself is skipped, since its escape sequence replaces it.
        from = i + 1;
    }
    m_text.append(data + from, utf8.size() - from);
}

void CopyText::Value(const QVariant &value)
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

QByteArray CopyText::Take()
{
    QByteArray text;
    text.swap(m_text);
    // A new chunk starts its first value without a tab, even if Take() came in the middle of a
    // row.
    m_rowStarted = false;
    return text;
}

} // namespace vrd::statistic
