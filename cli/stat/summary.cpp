/*
 * Runs one summary query: the options are read and checked, the store is opened,
 * TestStore::Summary fills one SummaryRow per group, and a header line is printed followed by each
 * row's cells. Grouping, filter and card are all validated before the database is opened, so a
 * usage mistake exits 2 without touching it, while database failures exit 1. Only --db is
 * registered, so without it OpenStore falls back to its own search.
 */
#include "statcommon.h"

#include "statistic/core/summary.h"

namespace vrd::cli {

using namespace vrd::statistic;

int Summary(const QStringList &args)
{
    QCommandLineParser parser;
    parser.addOption(DbOption());
    // The default value makes a bare "summary" group by day.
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
    // Tab-separated cells for the table, commas and CRLF for CSV; the cells come from SummaryCells
    // in both cases.
    const QString separator = asCsv ? QStringLiteral(",") : QStringLiteral("\t");
    const QString end = asCsv ? QStringLiteral("\r\n") : QStringLiteral("\n");
    // CSV names its columns for scripts; the table for people.
    const QStringList header =
        asCsv ? QStringList{GroupingName(*grouping), QStringLiteral("tests"), QStringLiteral("above"),
                            QStringLiteral("below"), QStringLiteral("above_percent"), QStringLiteral("stopped"),
                            QStringLiteral("interrupted"), QStringLiteral("faults"), QStringLiteral("highest")}
              : SummaryTitles(*grouping);
    Out() << header.join(separator) << end;
    for (const SummaryRow &row : rows)
        Out() << SummaryCells(row).join(separator) << end;
    Out().flush();
    return 0;
}

} // namespace vrd::cli
