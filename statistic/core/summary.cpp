/*
 * Names, folds, formats and ranks summary rows. A store yields one SummaryRow per day, hour,
 * terminal or card, and FoldDays merges the day rows into weeks or months through SummaryRow::Add.
 * SummaryTitles and SummaryCells build matching header and cell lists in the same column order,
 * and RankCards orders card rows. kGroupingNames is the one table behind both FindGrouping and
 * GroupingName, so a word always maps back to the same grouping.
 */
#include "summary.h"

#include <algorithm>

namespace vrd::statistic {

namespace {

struct NamedGrouping {
    SummaryGrouping grouping;
    const char *name;
};

constexpr NamedGrouping kGroupingNames[] = {
    {SummaryGrouping::Day, "day"},           {SummaryGrouping::Week, "week"},
    {SummaryGrouping::Month, "month"},       {SummaryGrouping::Hour, "hour"},
    {SummaryGrouping::Terminal, "terminal"}, {SummaryGrouping::Card, "card"},
};

} // namespace

std::optional<SummaryGrouping> FindGrouping(const QString &name)
{
    // The match is exact and case-sensitive, so "Day" finds nothing.
    for (const NamedGrouping &entry : kGroupingNames)
        if (name == QLatin1String(entry.name))
            return entry.grouping;
    return std::nullopt;
}

QString GroupingName(SummaryGrouping grouping)
{
    for (const NamedGrouping &entry : kGroupingNames)
        if (entry.grouping == grouping)
            return QLatin1String(entry.name);
    return {};
}

std::optional<double> SummaryRow::ShareAbove() const
{
    // Zero tests gives nullopt instead of a division by zero, and the share cell then stays empty.
    if (Tests <= 0)
        return std::nullopt;
    return static_cast<double>(Above) / static_cast<double>(Tests);
}

void SummaryRow::Add(const SummaryRow &other)
{
    Tests += other.Tests;
    Above += other.Above;
    Below += other.Below;
    Stopped += other.Stopped;
    Interrupted += other.Interrupted;
    Faults += other.Faults;
    // Only a row that has a result can raise the maximum. An empty Highest never replaces a set
    // one, so folding in a day without results keeps the week's highest.
    if (other.Highest && (!Highest || *other.Highest > *Highest))
        Highest = other.Highest;
}

QList<SummaryRow> FoldDays(const QList<SummaryRow> &days, SummaryGrouping grouping)
{
    if (grouping != SummaryGrouping::Week && grouping != SummaryGrouping::Month)
        return days;
    QList<SummaryRow> folded;
    for (const SummaryRow &day : days) {
        QDate from, to;
        QString key;
        if (grouping == SummaryGrouping::Week) {
            // This is the Monday of the day's week, since dayOfWeek is 1 for Monday. Friday
            // 2025-03-07 (5) goes back 4 days to 2025-03-03, and the week ends on Sunday
            // 2025-03-09.
            from = day.From.addDays(1 - day.From.dayOfWeek());
            to = from.addDays(6);
            key = from.toString(Qt::ISODate);
        } else {
            from = QDate(day.From.year(), day.From.month(), 1);
            // The last day is the next month's first day minus one: March 2025 ends on 2025-03-31
            // and February 2024 on 2024-02-29.
            to = from.addMonths(1).addDays(-1);
            key = from.toString(QStringLiteral("yyyy-MM"));
        }
        // A new row starts only when the period differs from the previous row's. The days must
        // therefore arrive in day order; otherwise the same week or month would appear more than
        // once.
        if (folded.isEmpty() || folded.constLast().From != from) {
            SummaryRow row;
            row.Key = key;
            row.From = from;
            row.To = to;
            folded.append(row);
        }
        folded.last().Add(day);
    }
    return folded;
}

QString SummaryKeyTitle(SummaryGrouping grouping)
{
    switch (grouping) {
    case SummaryGrouping::Day: return QStringLiteral("День");
    case SummaryGrouping::Week: return QStringLiteral("Неделя с");
    case SummaryGrouping::Month: return QStringLiteral("Месяц");
    case SummaryGrouping::Hour: return QStringLiteral("Час");
    case SummaryGrouping::Terminal: return QStringLiteral("Прибор");
    case SummaryGrouping::Card: return QStringLiteral("Карта");
    }
    return {};
}

QStringList SummaryTitles(SummaryGrouping grouping)
{
    return {SummaryKeyTitle(grouping),           QStringLiteral("Тестов"),
            QStringLiteral("Выше порога"),       QStringLiteral("Ниже порога"),
            QStringLiteral("Выше порога, %"),    QStringLiteral("Выход до результата"),
            QStringLiteral("Прерван выдох"),     QStringLiteral("Ошибки"),
            QStringLiteral("Наибольшая, мг/л")};
}

QStringList SummaryCells(const SummaryRow &row)
{
    // The share is multiplied by 100 and shown with one decimal: 3 above out of 8 tests gives
    // 37.5.
    const std::optional<double> share = row.ShareAbove();
    return {row.Key,
            QString::number(row.Tests),
            QString::number(row.Above),
            QString::number(row.Below),
            share ? QString::number(*share * 100, 'f', 1) : QString(),
            QString::number(row.Stopped),
            QString::number(row.Interrupted),
            QString::number(row.Faults),
            row.Highest ? QString::number(*row.Highest, 'f', 2) : QString()};
}

void RankCards(QList<SummaryRow> *rows)
{
    // Example: card A with 2 above and 10 tests comes before card B with 2 above and 5 tests.
    // stable_sort keeps the incoming order of rows that are equal on all three keys.
    std::stable_sort(rows->begin(), rows->end(), [](const SummaryRow &a, const SummaryRow &b) {
        if (a.Above != b.Above)
            return a.Above > b.Above;
        if (a.Tests != b.Tests)
            return a.Tests > b.Tests;
        return a.Key < b.Key;
    });
}

} // namespace vrd::statistic
