#include "statcommon.h"

#include "statistic/core/messages.h"
#include "statistic/core/sqliteteststore.h"
#include "statistic/core/testcolumns.h"

namespace vrd::cli {

using namespace vrd::statistic;

namespace {

// A spreadsheet runs a cell that begins with one of these as a formula (a
// tab or a carriage return first hides one from some of them): a text
// stored from a terminal or imported from someone's file must not.
bool LooksLikeFormula(const QString &text)
{
    static const QString kStarts = QStringLiteral("=+-@\t\r");
    return !text.isEmpty() && kStarts.contains(text.front());
}

// A text column's cell in CSV: one that would run as a formula starts with
// an apostrophe, which a spreadsheet shows the rest as text for.
QString CsvText(const QString &text)
{
    return LooksLikeFormula(text) ? QLatin1Char('\'') + text : text;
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
        if (asCsv) {
            Out() << CsvLine([&text](TestColumn column) {
                const bool isText = InfoOf(column).type == TestColumnInfo::Type::Text;
                return CsvField(isText ? CsvText(text(column)) : text(column));
            });
        } else {
            // A stored text reaches the terminal with its control characters
            // written out: an escape sequence in it never acts.
            Out() << TableLine([&text](TestColumn column) { return EscapedText(text(column)); });
        }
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
