#pragma once

#include <QString>
#include <QVariant>

#include <array>

namespace vrd::statistic {

// One column of rows in the PostgreSQL server's array syntax,
// {"text","a\"b",NULL,1.5}: the whole array is a single bound value, so
// nothing in it is ever read as SQL; inside it every text is quoted, with '"'
// and '\' escaped, and NULL is the only unquoted word.
class ArrayText
{
public:
    void Null()
    {
        Next();
        m_text += QLatin1String("NULL");
    }

    void Integer(qint64 value);
    void Double(double value);
    void Text(const QString &text);
    // A value as it is: numbers as numbers, anything else as its text, which
    // the server then takes or refuses for the column's type.
    void Value(const QVariant &value);

    // The array so far, closed; the next value starts a new one.
    QString Take();

private:
    void Next()
    {
        m_text += m_text.isEmpty() ? QLatin1Char('{') : QLatin1Char(',');
    }

    QString m_text;
    std::array<char, 32> m_buffer;
};

} // namespace vrd::statistic
