#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

namespace vrd::statistic {

// Rows in the PostgreSQL server's COPY text format: values apart by tabs,
// a row to a line, NULL as \N, and in a text every backslash, tab, line feed
// and carriage return escaped, so that a text arrives exactly as it was and
// never ends a value or a row. A NUL character the server takes in no text:
// the rows are checked for it before they come here.
class CopyText
{
public:
    void Null()
    {
        Next();
        m_text += "\\N";
    }

    void Integer(qint64 value);
    void Double(double value);
    void Text(const QString &text);
    // A value as it is: numbers as numbers, anything else as its text, which
    // the server then takes or refuses for the column's type.
    void Value(const QVariant &value);
    // Ends the row.
    void EndRow()
    {
        m_text += '\n';
        m_rowStarted = false;
    }

    qsizetype Size() const { return m_text.size(); }
    // The rows so far; the next value starts anew.
    QByteArray Take();

private:
    void Next()
    {
        if (m_rowStarted)
            m_text += '\t';
        m_rowStarted = true;
    }

    QByteArray m_text;
    bool m_rowStarted = false;
};

} // namespace vrd::statistic
