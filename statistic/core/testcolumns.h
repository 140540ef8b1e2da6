#pragma once

#include <QString>
#include <QStringView>
#include <QVariant>

#include <array>
#include <cstddef>
#include <optional>

namespace vrd::statistic {

struct TestRow;

// The columns of `Tests`, in the table's order.
enum class TestColumn { DeviceID, SerialNo, DateTime, Event, EventCode, Info, Result, Counter };

// One column: its name in SQL, exchange files and report templates, what it
// holds, and how the grid and vrd-stat list show it.
struct TestColumnInfo {
    enum class Type {
        Text,
        Integer,
        Real,
        DateTime,   // days since 30.12.1899, the time of day as the fraction
    };
    TestColumn id;
    const char *name;
    Type type;
    bool identity;       // one of the four that identify a row: never stored twice
    bool nullable;       // NULL when unassigned; the others never are
    bool alignRight;     // numbers, right-aligned where shown
    const char *title;   // UTF-8; empty: never shown
    int gridWidth;       // the grid's least width, pixels
    const char *widest;  // the widest value the grid must fit
    int listWidth;       // characters in vrd-stat list; 0: not padded
};

inline constexpr std::array<TestColumnInfo, 8> kTestColumns = {{
    {TestColumn::DeviceID, "DeviceID", TestColumnInfo::Type::Text, true, false, false, "Зав. №", 75, "000000", 7},
    {TestColumn::SerialNo, "SerialNo", TestColumnInfo::Type::Integer, true, false, true, "№ записи", 67, "000000", 8},
    {TestColumn::DateTime, "DateTime", TestColumnInfo::Type::DateTime, true, false, false, "Дата/Время", 85,
     "00.00.0000 00:00:00", 19},
    {TestColumn::Event, "Event", TestColumnInfo::Type::Text, true, false, false, "Событие", 180, "", 45},
    {TestColumn::EventCode, "EventCode", TestColumnInfo::Type::Integer, false, false, true, "", 0, "", 0},
    {TestColumn::Info, "Info", TestColumnInfo::Type::Text, false, true, false, "Информация", 98, "", 0},
    {TestColumn::Result, "Result", TestColumnInfo::Type::Real, false, true, true, "Результат", 73, "00.00", 9},
    {TestColumn::Counter, "Counter", TestColumnInfo::Type::Integer, false, false, true, "", 0, "", 0},
}};

constexpr std::size_t IndexOf(TestColumn column)
{
    return static_cast<std::size_t>(column);
}

constexpr const TestColumnInfo &InfoOf(TestColumn column)
{
    return kTestColumns[IndexOf(column)];
}

namespace detail {
constexpr bool InTableOrder()
{
    for (std::size_t i = 0; i < kTestColumns.size(); ++i)
        if (IndexOf(kTestColumns[i].id) != i)
            return false;
    return IndexOf(TestColumn::Counter) + 1 == kTestColumns.size();
}
} // namespace detail
static_assert(detail::InTableOrder(), "kTestColumns holds every TestColumn once, in the enum's order");

QString NameOf(TestColumn column);
QString TitleOf(TestColumn column);
// The column named so, in any case.
std::optional<TestColumn> FindColumn(QStringView name);
// "DeviceID, SerialNo, ...": every column in the table's order.
QString ColumnList();

// The row's value: a QDateTime for DateTime, null for an unassigned Info or Result.
QVariant ValueOf(const TestRow &row, TestColumn column);
// The value as text, as the grid and vrd-stat show it.
QString TextOf(const TestRow &row, TestColumn column);

} // namespace vrd::statistic
