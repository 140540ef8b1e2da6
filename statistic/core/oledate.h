#pragma once

#include <QDate>
#include <QDateTime>
#include <QTime>

namespace vrd::statistic {

// Date-times are kept as days since 30 December 1899, the time of day as the
// fraction (the terminal's clock, no time zone). 0 is 30.12.1899 00:00:00.
inline constexpr double kSecondsPerDay = 86400.0;

inline QDate OleEpoch()
{
    return QDate(1899, 12, 30);
}

inline double ToOleDate(const QDate &date, const QTime &time = QTime(0, 0))
{
    const double days = static_cast<double>(OleEpoch().daysTo(date));
    return days + time.msecsSinceStartOfDay() / (kSecondsPerDay * 1000.0);
}

inline double ToOleDate(const QDateTime &dt)
{
    return ToOleDate(dt.date(), dt.time());
}

// The date-times the program can show: years 100 to 9999, written with four
// digits. A stored value outside (an edited or foreign file) is never
// converted: casting it to whole days would overflow.
inline constexpr double kOleDateMin = -657434.0;   // 01.01.0100 00:00:00
inline constexpr double kOleDateEnd = 2958466.0;   // 01.01.10000 00:00:00, not included

inline bool IsShowableOleDate(double value)
{
    return value >= kOleDateMin && value < kOleDateEnd;   // false for NaN as well
}

// Rounded to the millisecond, so that a value written from a whole second reads
// back as that second. Invalid for a value the program cannot show.
inline QDateTime FromOleDate(double value)
{
    if (!IsShowableOleDate(value))
        return {};
    double whole = value < 0 ? -static_cast<double>(static_cast<qint64>(-value))
                             : static_cast<double>(static_cast<qint64>(value));
    const double fraction = value < 0 ? whole - value : value - whole;
    qint64 ms = static_cast<qint64>(fraction * kSecondsPerDay * 1000.0 + 0.5);
    if (ms >= 86400000) {
        ms -= 86400000;
        whole += value < 0 ? -1 : 1;
    }
    return QDateTime(OleEpoch().addDays(static_cast<qint64>(whole)),
                     QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)));
}

} // namespace vrd::statistic
