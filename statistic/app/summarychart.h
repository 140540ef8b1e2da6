#pragma once

#include "statistic/core/summary.h"

#include <QList>
#include <QString>

QT_BEGIN_NAMESPACE
class QChart;
QT_END_NAMESPACE

namespace vrd::statistic {

// The chart of a summary: per period, terminal or card a stacked bar of the
// results below the threshold, above it and the tests left without a result
// (stopped or an interrupted breath), and a line of the share above in per
// cent on a second axis. Only some keys are written under the bars when
// there are too many for all of them to be read.
QChart *NewSummaryChart(const QList<SummaryRow> &rows, SummaryGrouping grouping);

// A key as the chart writes it under its bar: 07.03 for a day or a week's
// Monday (07.03.25 `withYear`), 03.2025 for a month, 08:00 for an hour, else
// the key itself.
QString ChartLabel(const SummaryRow &row, SummaryGrouping grouping, bool withYear = false);

// The names of the chart's series, in the legend's order.
QStringList ChartSeriesNames();

} // namespace vrd::statistic
