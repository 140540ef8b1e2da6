/*
 * Builds the Qt chart of summary rows. Each row becomes one stacked bar at x = its index: results
 * below the threshold, results above it, and stopped plus interrupted tests. A line series plots
 * the share above in per cent at the same x positions. The bottom axis labels only every n-th bar
 * so that about 24 labels fit. The left axis counts tests, and a right axis holds the per-cent
 * line. The labels and series names come from ChartLabel and ChartSeriesNames, which other code
 * reuses, so bars and legends read the same everywhere.
 */
#include "summarychart.h"

#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QLineSeries>
#include <QPen>
#include <QStackedBarSeries>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace vrd::statistic {

namespace {

// About this many keys fit under the bars in a window or on a page.
constexpr int kMostLabels = 24;

// These are the colours of the below, above and no-result sets and of the share line, in the order
// of ChartSeriesNames.
const QColor kBelow(0x4c, 0xaf, 0x50);
const QColor kAbove(0xe5, 0x39, 0x35);
const QColor kStopped(0x9e, 0x9e, 0x9e);
const QColor kShare(0x1e, 0x4f, 0xb4);

// The border takes the fill colour and the pen is off, so the stacked segments meet without
// outlines. The set has no owner until a series takes it.
QBarSet *NewSet(const QString &name, const QColor &colour)
{
    auto *set = new QBarSet(name);
    set->setColor(colour);
    set->setBorderColor(colour);
    set->setPen(Qt::NoPen);
    return set;
}

} // namespace

QStringList ChartSeriesNames()
{
    // The order matters: NewSummaryChart takes names[0] to names[3] for below, above, no result
    // and share.
    return {QStringLiteral("Ниже порога"), QStringLiteral("Выше порога"), QStringLiteral("Без результата"),
            QStringLiteral("Выше порога, %")};
}

QString ChartLabel(const SummaryRow &row, SummaryGrouping grouping, bool withYear)
{
    switch (grouping) {
    case SummaryGrouping::Day:
    case SummaryGrouping::Week:
        if (!row.From.isValid())
            return row.Key;
        return row.From.toString(withYear ? QStringLiteral("dd.MM.yy") : QStringLiteral("dd.MM"));
    case SummaryGrouping::Month:
        return row.From.isValid() ? row.From.toString(QStringLiteral("MM.yyyy")) : row.Key;
    case SummaryGrouping::Hour:
        // An hour's key gets ":00", so the key "08" is written "08:00".
        return row.Key + QStringLiteral(":00");
    case SummaryGrouping::Terminal:
    case SummaryGrouping::Card:
        break;
    }
    return row.Key;
}

QChart *NewSummaryChart(const QList<SummaryRow> &rows, SummaryGrouping grouping)
{
    const QStringList names = ChartSeriesNames();
    auto *chart = new QChart;
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->setMargins(QMargins(4, 4, 4, 4));
    chart->setBackgroundRoundness(0);

    QBarSet *below = NewSet(names[0], kBelow);
    QBarSet *above = NewSet(names[1], kAbove);
    QBarSet *stopped = NewSet(names[2], kStopped);
    auto *share = new QLineSeries;
    share->setName(names[3]);
    share->setPen(QPen(kShare, 2));
    share->setColor(kShare);
    // A period without tests has no point: the marks show which have one.
    share->setPointsVisible(rows.size() <= 62);
    QList<qreal> belowValues, aboveValues, stoppedValues;
    QList<QPointF> sharePoints;
    qint64 highest = 0;
    double highestShare = 0;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const SummaryRow &row = rows[i];
        belowValues << qreal(row.Below);
        aboveValues << qreal(row.Above);
        // An interrupted breath counts with the stopped tests in the one grey-free no-result set.
        stoppedValues << qreal(row.Stopped + row.Interrupted);
        // highest is the tallest whole bar, which the count axis must reach.
        highest = std::max(highest, row.Below + row.Above + row.Stopped + row.Interrupted);
        // A row with no share gets no point, and the line joins its neighbours across the gap. The
        // point's x equals the bar's index i, so point and bar line up.
        if (const std::optional<double> part = row.ShareAbove()) {
            sharePoints << QPointF(qreal(i), *part * 100);
            highestShare = std::max(highestShare, *part * 100);
        }
    }
    below->append(belowValues);
    above->append(aboveValues);
    stopped->append(stoppedValues);
    share->replace(sharePoints);
    auto *bars = new QStackedBarSeries;
    bars->append({below, above, stopped});
    bars->setBarWidth(0.8);
    chart->addSeries(bars);
    chart->addSeries(share);

    // The bars stand at 0, 1, 2…; a value axis with chosen labels rather
    // than a category axis, which would crowd 365 days into one smudge.
    auto *keys = new QCategoryAxis;
    keys->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    // Each bar is centred on its index with half a slot on either side. With no rows, the 0.5
    // floor keeps the range at -0.5 to 0.5 rather than empty.
    keys->setRange(-0.5, std::max<qreal>(0.5, qreal(rows.size()) - 0.5));
    keys->setGridLineVisible(false);
    // The axis takes each label once: days of two years need theirs.
    const bool years = !rows.isEmpty() && rows.constFirst().From.year() != rows.constLast().From.year();
    // Example: 365 rows / 24 = 15.2, which rounds up to 16, so there are labels at 0, 16, 32… With
    // 10 rows the step is 1 and every bar is labelled.
    const int step = std::max(1, int(std::ceil(double(rows.size()) / kMostLabels)));
    for (qsizetype i = 0; i < rows.size(); i += step)
        keys->append(ChartLabel(rows[i], grouping, years), qreal(i));
    // Beyond 12 labels the text is tilted so neighbours do not overlap.
    if (rows.size() > 12)
        keys->setLabelsAngle(-45);
    chart->addAxis(keys, Qt::AlignBottom);
    bars->attachAxis(keys);
    share->attachAxis(keys);

    auto *counts = new QValueAxis;
    // A floor of 1 gives an all-zero summary a usable range.
    counts->setRange(0, std::max<qint64>(highest, 1));
    counts->setLabelFormat(QStringLiteral("%d"));
    counts->setTitleText(QStringLiteral("Измерений"));
    counts->applyNiceNumbers();
    chart->addAxis(counts, Qt::AlignLeft);
    bars->attachAxis(counts);

    auto *percent = new QValueAxis;
    // A few per cent above the threshold is the usual case: the axis goes as
    // high as the line does, not always to 100 %.
    percent->setRange(0, std::clamp(highestShare * 1.1, 5.0, 100.0));
    percent->setTickCount(6);
    percent->applyNiceNumbers();
    // Rounding to nice numbers can push the top past 100, so it is set back.
    if (percent->max() > 100)
        percent->setMax(100);
    // In this printf-style format, %% writes a literal per-cent sign after the value.
    percent->setLabelFormat(QStringLiteral("%d %%"));
    percent->setTitleText(QStringLiteral("Выше порога, %"));
    percent->setLinePenColor(kShare);
    percent->setGridLineVisible(false);
    chart->addAxis(percent, Qt::AlignRight);
    share->attachAxis(percent);
    return chart;
}

} // namespace vrd::statistic
