#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace vrd::statistic {

// How a summary groups the tests: by the PC's local day of DateTime, by the
// week starting on Monday, by month, by hour of day, by terminal, by card.
enum class SummaryGrouping { Day, Week, Month, Hour, Terminal, Card };

// "day", "week", "month", "hour", "terminal", "card"; nullopt for any other word.
std::optional<SummaryGrouping> FindGrouping(const QString &name);
QString GroupingName(SummaryGrouping grouping);

// The figures of one period, terminal or card.
struct SummaryRow {
    // 2025-03-07 for a day, its Monday for a week, 2025-03 for a month, 08
    // for an hour, the terminal's number, the card code.
    QString Key;
    QDate From, To;                // a day, week or month: its first and last day
    qint64 Tests = 0;              // results below or above the threshold
    qint64 Above = 0;
    qint64 Below = 0;
    qint64 Stopped = 0;            // left before a result
    qint64 Interrupted = 0;        // left for an interrupted breath
    qint64 Faults = 0;
    std::optional<double> Highest; // the highest concentration of a result, mg/l

    // Above / Tests; nullopt without tests.
    std::optional<double> ShareAbove() const;
    // Adds the figures of `other` (the key and the days stay).
    void Add(const SummaryRow &other);
};

// Day rows in day order folded into weeks or months (`grouping`); other
// groupings leave them as they are.
QList<SummaryRow> FoldDays(const QList<SummaryRow> &days, SummaryGrouping grouping);

// The titles of a summary table for people: the key's column (День,
// Неделя с, Месяц, Час, Прибор, Карта), then the figures in the order of
// SummaryCells().
QString SummaryKeyTitle(SummaryGrouping grouping);
QStringList SummaryTitles(SummaryGrouping grouping);
// One row's cells: the key, the counts, the share above in per cent with one
// decimal and the highest concentration with two (a point, empty when none).
QStringList SummaryCells(const SummaryRow &row);

// Cards first that have the most results above the threshold, then the most
// tests, then by code.
void RankCards(QList<SummaryRow> *rows);

} // namespace vrd::statistic
