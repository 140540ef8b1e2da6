/*
 * Lookups and value rendering over kTestColumns. A column's name and title come from the entry at
 * the enum's index, and FindColumn matches a name in any letter case. ValueOf turns a TestRow
 * field into a QVariant, and TextOf turns it into the text the grid shows.
 */
#include "testcolumns.h"

#include "oledate.h"
#include "teststore.h"

#include <QStringList>

namespace vrd::statistic {

QString NameOf(TestColumn column)
{
    return QString::fromLatin1(InfoOf(column).name);
}

QString TitleOf(TestColumn column)
{
    return QString::fromUtf8(InfoOf(column).title);
}

std::optional<TestColumn> FindColumn(QStringView name)
{
    for (const TestColumnInfo &info : kTestColumns)
        if (name.compare(QLatin1String(info.name), Qt::CaseInsensitive) == 0)
            return info.id;
    return std::nullopt;
}

QString ColumnList()
{
    QStringList names;
    for (const TestColumnInfo &info : kTestColumns)
        names << QString::fromLatin1(info.name);
    return names.join(QStringLiteral(", "));
}

QVariant ValueOf(const TestRow &row, TestColumn column)
{
    switch (column) {
    case TestColumn::DeviceID:
        return row.DeviceID;
    case TestColumn::SerialNo:
        return row.SerialNo;
    case TestColumn::DateTime:
        // The stored day count becomes a date-time, so callers see a date instead of the raw
        // double.
        return FromOleDate(row.DateTime);
    case TestColumn::Event:
        return row.Event;
    case TestColumn::EventCode:
        return row.EventCode;
    case TestColumn::Info:
        return row.Info ? QVariant(*row.Info) : QVariant();
    case TestColumn::Result:
        return row.Result ? QVariant(*row.Result) : QVariant();
    case TestColumn::Counter:
        return row.Counter;
    }
    return {};
}

QString TextOf(const TestRow &row, TestColumn column)
{
    switch (column) {
    case TestColumn::DateTime:
        // An explicit pattern is used instead of the locale, so the text does not depend on the
        // user's regional settings.
        return FromOleDate(row.DateTime).toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    case TestColumn::Result:
        return row.Result ? QString::number(*row.Result, 'f', 2) : QString();
    case TestColumn::Info:
        // An unassigned Info shows as empty text.
        return row.Info.value_or(QString());
    case TestColumn::DeviceID:
    case TestColumn::SerialNo:
    case TestColumn::Event:
    case TestColumn::EventCode:
    case TestColumn::Counter:
        // The remaining columns reuse ValueOf's QVariant and convert it to text: a SerialNo of 42
        // gives "42".
        return ValueOf(row, column).toString();
    }
    return {};
}

} // namespace vrd::statistic
