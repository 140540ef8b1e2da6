#include "statcommon.h"

#include "statistic/core/sqliteteststore.h"
#include "statistic/core/testcolumns.h"

namespace vrd::cli {

using namespace vrd::statistic;

namespace {

QString CsvField(const QString &text)
{
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"'))
        && !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// The table's columns, the result before the event text.
constexpr TestColumn kTableColumns[] = {TestColumn::DeviceID, TestColumn::SerialNo, TestColumn::DateTime,
                                        TestColumn::Result,   TestColumn::Event,    TestColumn::Info};

// One line of the table: `cell` gives each column's text.
template <typename Cell>
QString TableLine(Cell cell)
{
    QStringList padded;
    for (TestColumn column : kTableColumns) {
        const TestColumnInfo &info = InfoOf(column);
        const QString text = cell(column);
        padded.append(info.alignRight ? text.rightJustified(info.listWidth) : text.leftJustified(info.listWidth));
    }
    return padded.join(QStringLiteral("  ")) + QLatin1Char('\n');
}

// CSV carries every column but the counter, in the table's order.
template <typename Cell>
QString CsvLine(Cell cell)
{
    QStringList fields;
    for (const TestColumnInfo &info : kTestColumns)
        if (info.id != TestColumn::Counter)
            fields.append(cell(info.id));
    return fields.join(QLatin1Char(',')) + QStringLiteral("\r\n");
}

} // namespace

int List(const QStringList &args)
{
    QCommandLineParser parser;
    parser.addOption(DbOption());
    const QCommandLineOption csv({QStringLiteral("csv")}, QStringLiteral("CSV (RFC 4180, UTF-8) instead of a table."));
    AddFilterOptions(parser);
    AddCardOption(parser);
    parser.addOption(csv);
    int code = 0;
    if (!Parse(parser, args, QStringLiteral("Prints the stored rows in the order of the program's view."), &code))
        return code;

    ViewFilter filter;
    if (!ReadFilter(parser, &filter) || !ReadCard(parser, &filter))
        return 2;
    const std::unique_ptr<TestStore> opened = OpenStore(parser);
    if (!opened)
        return 1;
    TestStore &store = *opened;

    const bool asCsv = parser.isSet(csv);
    if (asCsv)
        Out() << CsvLine(NameOf);
    else
        Out() << TableLine(TitleOf);
    QString error;
    const bool ok = store.ForEachRow(filter, [&](const TestRow &row) {
        const auto text = [&row](TestColumn column) { return TextOf(row, column); };
        if (asCsv)
            Out() << CsvLine([&text](TestColumn column) { return CsvField(text(column)); });
        else
            Out() << TableLine(text);
        return true;
    }, &error);
    Out().flush();
    if (!ok) {
        Err() << error << "\n";
        return 1;
    }
    return 0;
}

} // namespace vrd::cli
