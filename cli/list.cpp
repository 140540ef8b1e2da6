/*
 * Prints the stored test rows, narrowed by the shared filter options, as a fixed-width table or as
 * CSV with CRLF line ends. The store hands rows to a callback one at a time. Each row is formatted
 * either by TableLine, which pads to fixed widths, or by CsvField for each text column. Dates are
 * converted from OLE dates to day.month.year time text.
 */
#include "common.h"

#include "statistic/core/oledate.h"
#include "statistic/core/sqliteteststore.h"

namespace vrd::cli {

using namespace vrd::statistic;

namespace {

// Quotes only when the text holds a comma, a quote, CR or LF, and doubles inner quotes: a"b
// becomes "a""b", while plain text passes unchanged.
QString CsvField(const QString &text)
{
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"'))
        && !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// Left-aligned for a negative width, right-aligned for a positive one.
QString Pad(const QString &text, int width)
{
    // Text longer than the width is not cut, so a long cell pushes the later columns to the right.
    return width < 0 ? text.leftJustified(-width) : text.rightJustified(width);
}

QString TableLine(const QStringList &cells)
{
    // Widths follow the header order. A negative width left-aligns, a positive one right-aligns,
    // and 0 leaves the last cell unpadded; e.g. serial 42 at width 8 gives six spaces then "42".
    // Callers pass exactly six cells, one per width.
    static const int widths[] = {-7, 8, -19, 9, -45, 0};
    QStringList padded;
    for (int i = 0; i < cells.size(); ++i)
        padded.append(widths[i] == 0 ? cells[i] : Pad(cells[i], widths[i]));
    return padded.join(QStringLiteral("  ")) + QLatin1Char('\n');
}

} // namespace

int List(const QStringList &args)
{
    QCommandLineParser parser;
    parser.addOption(DbOption());
    const QCommandLineOption csv({QStringLiteral("csv")}, QStringLiteral("CSV (RFC 4180, UTF-8) instead of a table."));
    AddFilterOptions(parser);
    parser.addOption(csv);
    int code = 0;
    if (!Parse(parser, args, QStringLiteral("Prints the stored rows in the order of the program's view."), &code))
        return code;

    // The filter is read before the store is opened, so a bad filter option exits 2 without
    // touching the database; a store that fails to open exits 1.
    ViewFilter filter;
    if (!ReadFilter(parser, &filter))
        return 2;
    SqliteTestStore store;
    if (!OpenStore(store, parser))
        return 1;

    const bool asCsv = parser.isSet(csv);
    if (asCsv)
        Out() << "DeviceID,SerialNo,DateTime,Event,EventCode,Info,Result\r\n";
    else
        Out() << TableLine({QStringLiteral("Зав. №"), QStringLiteral("№ записи"), QStringLiteral("Дата/Время"),
                            QStringLiteral("Результат"), QStringLiteral("Событие"), QStringLiteral("Информация")});
    QString error;
    const bool ok = store.ForEachRow(filter, [&](const TestRow &row) {
        const QString when = FromOleDate(row.DateTime).toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
        // An absent Result is an empty cell; a present one keeps two decimals, e.g. 0.5 prints as
        // "0.50".
        const QString result = row.Result ? QString::number(*row.Result, 'f', 2) : QString();
        if (asCsv) {
            Out() << CsvField(row.DeviceID) << ',' << row.SerialNo << ',' << when << ','
                  << CsvField(row.Event) << ',' << row.EventCode << ',' << CsvField(row.Info.value_or(QString()))
                  << ',' << result << "\r\n";
        } else {
            Out() << TableLine({row.DeviceID, QString::number(row.SerialNo), when, result, row.Event,
                                row.Info.value_or(QString())});
        }
        return true;
    }, &error);
    // The rows printed so far are flushed before any error message, so they appear on the console
    // ahead of it.
    Out().flush();
    if (!ok) {
        Err() << error << "\n";
        return 1;
    }
    return 0;
}

} // namespace vrd::cli
