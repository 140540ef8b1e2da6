/*
 * Turns field values into the text a report memo prints. FormatValue picks a path by the format's
 * kind. Numbers go through FormatNumber, a printf-like picture reader. Dates go through
 * FormatDateTime, which uses Russian month and day names. Booleans split the picture at a comma.
 * Any other kind, or a value the kind cannot read, goes through DefaultText. Both picture readers
 * copy characters they do not know unchanged, so a mistyped picture still prints something.
 */
#include "reportformat.h"

#include "statistic/core/oledate.h"

#include <QLocale>

#include <cmath>

namespace vrd::report {

namespace {

QString DefaultText(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        return dt.time() == QTime(0, 0) ? dt.toString(QStringLiteral("dd.MM.yyyy"))
                                         : dt.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    }
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    case QMetaType::QTime:
        return value.toTime().toString(QStringLiteral("HH:mm:ss"));
    case QMetaType::Double:
    case QMetaType::Float:
        return QString::number(value.toDouble(), 'g', 15);
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default:
        return value.toString();
    }
}

// Only the listed numeric types count; a numeric string does not, and FormatValue parses strings
// separately.
bool IsNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Double: case QMetaType::Float: case QMetaType::Int: case QMetaType::UInt:
    case QMetaType::LongLong: case QMetaType::ULongLong: case QMetaType::Short: case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

// Inserts a space every three digits from the right: 1234567 becomes 1 234 567. The loop stops
// before position 0, so no leading space appears.
QString Grouped(QString digits)
{
    // digits: an unsigned integer part
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, QChar(u' '));
    return digits;
}

} // namespace

// Scans the picture once, copying plain text and replacing each conversion with the text of the
// same single value.
QString FormatNumber(double value, const QString &picture, QChar decimalSeparator)
{
    QString out;
    qsizetype i = 0;
    while (i < picture.size()) {
        const QChar c = picture[i];
        if (c != u'%') {
            out += c;
            ++i;
            continue;
        }
        // "%%" gives one percent sign before any flags are read.
        if (i + 1 < picture.size() && picture[i + 1] == u'%') {
            out += u'%';
            i += 2;
            continue;
        }
        // %[-][width][.precision]type
        qsizetype j = i + 1;
        const bool leftAlign = j < picture.size() && picture[j] == u'-';
        if (leftAlign)
            ++j;
        int width = 0;
        while (j < picture.size() && picture[j].isDigit())
            width = qMin(width * 10 + picture[j++].digitValue(), 100);
        int precision = -1;
        if (j < picture.size() && picture[j] == u'.') {
            precision = 0;
            ++j;
            while (j < picture.size() && picture[j].isDigit())
                precision = qMin(precision * 10 + picture[j++].digitValue(), 18);
        }
        // A picture that ends inside a conversion, such as "%5", is copied from the percent sign
        // on, and the scan ends.
        if (j >= picture.size()) {
            out += picture.mid(i);
            break;
        }
        const QChar type = picture[j].toLower();
        QString text;
        // Infinity and NaN skip every conversion and print as Qt writes them; width still applies.
        if (!std::isfinite(value)) {
            text = QString::number(value);
        } else if (type == u'f' || type == u'm' || type == u'n') {
            // f, m and n default to 2 decimals. 1234.5 under "%n" gives "1 234.50", and the
            // separator is swapped in afterwards.
            text = QString::number(value, 'f', precision < 0 ? 2 : precision);
            if (type == u'n') {
                const bool negative = text.startsWith(u'-');
                const qsizetype dot = text.indexOf(u'.');
                // The sign is split off before grouping, so no space follows it: -1234 gives whole
                // "1234" and then "-1 234".
                QString whole = text.mid(negative ? 1 : 0, (dot < 0 ? text.size() : dot) - (negative ? 1 : 0));
                text = (negative ? QStringLiteral("-") : QString()) + Grouped(whole) + (dot < 0 ? QString() : text.mid(dot));
            }
        } else if (type == u'd' || type == u'u' || type == u'x') {
            // d, u and x round to the nearest integer. A precision pads with zeros, so 7 under
            // "%.3d" gives 007.
            const qint64 whole = std::llround(value);
            text = type == u'x' ? QString::number(whole, 16).toUpper() : QString::number(whole);
            if (precision > 0)
                text = text.rightJustified(precision, u'0');
        } else if (type == u'e') {
            // e defaults to 15 decimals and writes an upper-case E.
            text = QString::number(value, 'E', precision < 0 ? 15 : precision);
        } else if (type == u'g') {
            // For g, precision 0 means 1 significant digit.
            text = QString::number(value, 'g', precision < 0 ? 15 : qMax(precision, 1));
        } else if (type == u's') {
            // s ignores precision and prints 15 significant digits.
            text = QString::number(value, 'g', 15);
        } else {
            out += picture.mid(i, j - i + 1);   // not a conversion we know: printed as written
            i = j + 1;
            continue;
        }
        // The separator is swapped on the finished text, so grouping spaces are left alone; s
        // keeps Qt's dot.
        if (type != u's' && type != u'x')
            text.replace(u'.', decimalSeparator);
        // The - flag picks the side padded with spaces; text longer than the width is not cut.
        out += leftAlign ? text.leftJustified(width) : text.rightJustified(width);
        i = j + 1;
    }
    return out;
}

// Reads the picture in runs of one letter, ignoring case, so "DD" and "dd" both print the day; the
// run length picks the form.
QString FormatDateTime(const QDateTime &value, const QString &picture)
{
    static const QLocale russian(QLocale::Russian, QLocale::Russia);
    const QDate date = value.date();
    const QTime time = value.time();
    QString out;
    bool afterHour = false;   // "mm" right after an hour means minutes
    qsizetype i = 0;
    while (i < picture.size()) {
        const QChar c = picture[i];
        if (c == u'\'' || c == u'"') {
            // An unclosed quote copies the rest of the picture, without the quote.
            const qsizetype end = picture.indexOf(c, i + 1);
            out += picture.mid(i + 1, (end < 0 ? picture.size() : end) - i - 1);
            i = end < 0 ? picture.size() : end + 1;
            continue;
        }
        const QChar lower = c.toLower();
        qsizetype run = 1;
        while (i + run < picture.size() && picture[i + run].toLower() == lower)
            ++run;
        auto two = [](int n) { return QString::number(n).rightJustified(2, u'0'); };
        switch (lower.unicode()) {
        case 'y':
            // More than two y print the full year padded to four digits; one or two print the last
            // two digits, so 2005 gives 05.
            out += run > 2 ? QString::number(date.year()).rightJustified(4, u'0') : two(date.year() % 100);
            afterHour = false;
            break;
        // Separators such as ':' leave afterHour set, so "hh:mm" prints minutes, while any other
        // letter clears it. Three or more m always print the month name.
        case 'm':
            if (afterHour && run <= 2)
                out += run == 2 ? two(time.minute()) : QString::number(time.minute());
            else if (run >= 4)
                out += russian.standaloneMonthName(date.month(), QLocale::LongFormat);
            else if (run == 3)
                out += russian.standaloneMonthName(date.month(), QLocale::ShortFormat);
            else
                out += run == 2 ? two(date.month()) : QString::number(date.month());
            afterHour = false;
            break;
        case 'd':
            // ddd and dddd give the Russian short and long day names.
            if (run >= 4)
                out += russian.dayName(date.dayOfWeek(), QLocale::LongFormat);
            else if (run == 3)
                out += russian.dayName(date.dayOfWeek(), QLocale::ShortFormat);
            else
                out += run == 2 ? two(date.day()) : QString::number(date.day());
            afterHour = false;
            break;
        case 'h':
            out += run >= 2 ? two(time.hour()) : QString::number(time.hour());
            afterHour = true;
            break;
        case 'n':
            out += run >= 2 ? two(time.minute()) : QString::number(time.minute());
            afterHour = false;
            break;
        case 's':
            out += run >= 2 ? two(time.second()) : QString::number(time.second());
            afterHour = false;
            break;
        case 'z':
            // Three or more z pad the milliseconds to three digits: 5 gives 005.
            out += run >= 3 ? QString::number(time.msec()).rightJustified(3, u'0') : QString::number(time.msec());
            afterHour = false;
            break;
        // A run of c prints the whole value once, in one fixed form, and leaves afterHour as it
        // was.
        case 'c':
            out += value.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
            break;
        // Each slash prints as a dot.
        case '/':
            out += QString(run, u'.');
            break;
        default:
            // Other characters, ':' included, are copied as they stand, the whole run at once.
            out += picture.mid(i, run);
            break;
        }
        i += run;
    }
    return out;
}

QString FormatValue(const QVariant &value, const DisplayFormat &format)
{
    if (!value.isValid() || value.isNull())
        return {};
    // An empty picture always falls back to DefaultText, whatever the kind.
    if (format.formatStr.isEmpty())
        return DefaultText(value);
    switch (format.kind) {
    case DisplayFormat::Kind::Numeric: {
        bool ok = IsNumber(value);
        // Numeric types convert directly; other values are parsed from their trimmed text, and
        // text that is not a number prints unformatted.
        double number = ok ? value.toDouble() : value.toString().trimmed().toDouble(&ok);
        return ok ? FormatNumber(number, format.formatStr, format.decimalSeparator) : DefaultText(value);
    }
    case DisplayFormat::Kind::DateTime: {
        QDateTime dt;
        // A bare time is placed on the OleEpoch() day, and a number is read as OLE days. Anything
        // else leaves dt invalid and prints unformatted.
        if (value.typeId() == QMetaType::QDateTime)
            dt = value.toDateTime();
        else if (value.typeId() == QMetaType::QDate)
            dt = QDateTime(value.toDate(), QTime(0, 0));
        else if (value.typeId() == QMetaType::QTime)
            dt = QDateTime(statistic::OleEpoch(), value.toTime());
        else if (IsNumber(value))
            dt = statistic::FromOleDate(value.toDouble());
        return dt.isValid() ? FormatDateTime(dt, format.formatStr) : DefaultText(value);
    }
    case DisplayFormat::Kind::Boolean: {
        // "False text,True text"
        const qsizetype comma = format.formatStr.indexOf(u',');
        const bool truth = value.toBool();
        if (comma < 0)
            return truth ? format.formatStr : QString();
        return truth ? format.formatStr.mid(comma + 1) : format.formatStr.left(comma);
    }
    case DisplayFormat::Kind::Text:
        break;
    }
    return DefaultText(value);
}

} // namespace vrd::report
