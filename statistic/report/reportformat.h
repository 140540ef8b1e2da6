#pragma once

#include "reporttemplate.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

namespace vrd::report {

// A value as a memo prints it. Null prints empty; a number under a date-time
// format is taken as days since 30.12.1899.
QString FormatValue(const QVariant &value, const DisplayFormat &format);

// The platform's date-time pictures: d dd ddd dddd, m mm mmm mmmm, yy yyyy,
// h hh, n nn (m after h is minutes too), s ss, z zzz, c, '/' and ':', 'quoted'.
QString FormatDateTime(const QDateTime &value, const QString &picture);

// The platform's Format() with one number: "%2.2f", "%.3n", "%d", "%g", "%e",
// "%m", with text around it; "%%" is a percent sign.
QString FormatNumber(double value, const QString &picture, QChar decimalSeparator);

} // namespace vrd::report
