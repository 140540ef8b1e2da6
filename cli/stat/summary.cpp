#include "statcommon.h"

#include "statistic/core/summary.h"

namespace vrd::cli {

using namespace vrd::statistic;

namespace {

// The first column's title in the table, by grouping.
QString KeyTitle(SummaryGrouping grouping)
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

QStringList Fields(const SummaryRow &row)
{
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

} // namespace

int Summary(const QStringList &args)
{
    QCommandLineParser parser;
    parser.addOption(DbOption());
    const QCommandLineOption by({QStringLiteral("by")}, QStringLiteral("day, week, month, hour, terminal or card."),
                                QStringLiteral("GROUPING"), QStringLiteral("day"));
    const QCommandLineOption csv({QStringLiteral("csv")}, QStringLiteral("CSV (RFC 4180, UTF-8) instead of a table."));
    parser.addOption(by);
    AddFilterOptions(parser);
    AddCardOption(parser);
    parser.addOption(csv);
    int code = 0;
    if (!Parse(parser, args,
               QStringLiteral("Prints the tests of the filtered rows summed up by day, week (from Monday), month,\n"
                              "hour of day, terminal, or card (the most results above the threshold first)."),
               &code))
        return code;

    const std::optional<SummaryGrouping> grouping = FindGrouping(parser.value(by));
    if (!grouping) {
        Err() << "Группировка: day, week, month, hour, terminal или card\n";
        return 2;
    }
    ViewFilter filter;
    if (!ReadFilter(parser, &filter) || !ReadCard(parser, &filter))
        return 2;
    const std::unique_ptr<TestStore> store = OpenStore(parser);
    if (!store)
        return 1;
    QList<SummaryRow> rows;
    QString error;
    if (!store->Summary(filter, *grouping, &rows, &error)) {
        Err() << error << "\n";
        return 1;
    }

    const bool asCsv = parser.isSet(csv);
    const QString separator = asCsv ? QStringLiteral(",") : QStringLiteral("\t");
    const QString end = asCsv ? QStringLiteral("\r\n") : QStringLiteral("\n");
    // CSV names its columns for scripts; the table for people.
    const QStringList header =
        asCsv ? QStringList{GroupingName(*grouping), QStringLiteral("tests"), QStringLiteral("above"),
                            QStringLiteral("below"), QStringLiteral("above_percent"), QStringLiteral("stopped"),
                            QStringLiteral("interrupted"), QStringLiteral("faults"), QStringLiteral("highest")}
              : QStringList{KeyTitle(*grouping), QStringLiteral("Тестов"), QStringLiteral("Выше порога"),
                            QStringLiteral("Ниже порога"), QStringLiteral("Выше порога, %"),
                            QStringLiteral("Выход до результата"), QStringLiteral("Прерван выдох"),
                            QStringLiteral("Ошибки"), QStringLiteral("Наибольшая, мг/л")};
    Out() << header.join(separator) << end;
    for (const SummaryRow &row : rows)
        Out() << Fields(row).join(separator) << end;
    Out().flush();
    return 0;
}

} // namespace vrd::cli
