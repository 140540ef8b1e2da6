// The supervisor's questions to the store, on both engines: the tests summed
// up by period, hour, terminal and card, and every row of one card.

#include "storetestfixture.h"

#include "statistic/core/eventtexts.h"
#include "statistic/core/summary.h"

#include <QTime>

using namespace storetest;
using vrd::statistic::BuildEventTexts;
using vrd::statistic::SummaryGrouping;
using vrd::statistic::SummaryRow;
using vrd::statistic::VRDRecord;

namespace {

class StoreSummary : public StoreContract
{
protected:
    // A row as the download stores the terminal's entry.
    static TestRow Entry(const QString &device, qint64 serial, const QDateTime &at, int code, int kind = 0,
                         quint32 card = 0)
    {
        VRDRecord record;
        record.Number = static_cast<std::int32_t>(serial);
        record.DateTime = ToOleDate(at);
        record.Code = static_cast<std::uint8_t>(code);
        record.Kind = static_cast<std::uint8_t>(kind);
        record.Value = card;
        const vrd::statistic::EventTexts texts = BuildEventTexts(record);
        TestRow row = Row(device, serial, record.DateTime, texts.Event, texts.EventCode);
        row.Info = texts.Info;
        row.Result = texts.Result;
        return row;
    }

    static QDateTime At(int month, int day, int hour, int minute, int second = 0)
    {
        return QDateTime(QDate(2025, month, day), QTime(hour, minute, second));
    }

    static constexpr quint32 Card(quint32 high, quint32 low) { return high << 16 | low; }

    // A week that starts in January and ends in February; the serial names the row.
    void StoreWeek()
    {
        const QString one = QStringLiteral("000001"), two = QStringLiteral("000002");
        TestRow noResult = Row(QStringLiteral("000003"), 9, ToOleDate(At(1, 28, 7, 30)),
                               QStringLiteral("Результат ниже порога."), 4);   // a result with no value
        Store({
            Entry(one, 1, At(1, 31, 23, 59, 59), 5, 45, Card(142, 20109)),
            Entry(one, 2, At(2, 1, 0, 0), 4, 12, Card(142, 20109)),   // the next day's midnight
            Entry(two, 3, At(2, 1, 8, 30), 6, 0, Card(7, 1)),
            Entry(two, 4, At(2, 2, 8, 10), 10, 0, Card(142, 20109)),
            Entry(one, 5, At(2, 3, 9, 0), 2, 0, 3),
            Entry(two, 6, At(2, 3, 9, 15), 5, 80, Card(7, 1)),
            Entry(two, 7, At(2, 3, 10, 0), 9, 1, Card(142, 20109)),   // half of a long code: no test
            Entry(one, 8, At(1, 28, 7, 0), 4, 0, 0),                  // no card
            noResult,
            Entry(one, 10, At(2, 4, 6, 0), 1),                        // switched on: no test
            Entry(one, 11, At(2, 3, 8, 0), 5, 30, Card(1142, 20109)),
        });
    }

    // "key tests/above/below/stopped/interrupted/faults/highest; ..."
    std::string Summary(SummaryGrouping grouping, const ViewFilter &filter)
    {
        QList<SummaryRow> rows;
        QString error;
        EXPECT_TRUE(m_store->Summary(filter, grouping, &rows, &error)) << error.toStdString();
        std::string text;
        for (const SummaryRow &row : rows) {
            text += QStringLiteral("%1 %2/%3/%4/%5/%6/%7/%8; ")
                        .arg(row.Key)
                        .arg(row.Tests)
                        .arg(row.Above)
                        .arg(row.Below)
                        .arg(row.Stopped)
                        .arg(row.Interrupted)
                        .arg(row.Faults)
                        .arg(row.Highest ? QString::number(*row.Highest, 'f', 2) : QStringLiteral("-"))
                        .toStdString();
        }
        return text;
    }
};

INSTANTIATE_TEST_SUITE_P(Engines, StoreSummary, ::testing::Values(Engine::Sqlite, Engine::Postgres), EngineName);

ViewFilter Dates(int fromMonth, int fromDay, int toMonth, int toDay)
{
    return {{}, true, QDate(2025, fromMonth, fromDay), QDate(2025, toMonth, toDay), false};
}

TEST_P(StoreSummary, GroupingsAndFiltersGiveTheFiguresOfTheirRows)
{
    StoreWeek();
    ViewFilter device;
    device.DeviceID = QStringLiteral("000002");
    ViewFilter card;
    card.Card = QStringLiteral("142-20109");
    ViewFilter results;
    results.ResultsOnly = true;
    struct Case {
        const char *name;
        SummaryGrouping grouping;
        ViewFilter filter;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"by day", SummaryGrouping::Day, {},
         "2025-01-28 2/0/2/0/0/0/0.00; 2025-01-31 1/1/0/0/0/0/0.45; 2025-02-01 1/0/1/1/0/0/0.12; "
         "2025-02-02 0/0/0/0/1/0/-; 2025-02-03 2/2/0/0/0/1/0.80; "},
        {"a week across the month's end, from Monday", SummaryGrouping::Week, {},
         "2025-01-27 4/1/3/1/1/0/0.45; 2025-02-03 2/2/0/0/0/1/0.80; "},
        {"by month", SummaryGrouping::Month, {}, "2025-01 3/1/2/0/0/0/0.45; 2025-02 3/2/1/1/1/1/0.80; "},
        {"by hour", SummaryGrouping::Hour, {},
         "00 1/0/1/0/0/0/0.12; 07 2/0/2/0/0/0/0.00; 08 1/1/0/1/1/0/0.30; 09 1/1/0/0/0/1/0.80; 23 1/1/0/0/0/0/0.45; "},
        {"by terminal, a result without a value", SummaryGrouping::Terminal, {},
         "000001 4/2/2/0/0/1/0.45; 000002 1/1/0/1/1/0/0.80; 000003 1/0/1/0/0/0/-; "},
        {"cards ranked by results above", SummaryGrouping::Card, {},
         "142-20109 2/1/1/0/1/0/0.45; 1142-20109 1/1/0/0/0/0/0.30; 7-1 1/1/0/1/0/0/0.80; "},
        {"one terminal by day", SummaryGrouping::Day, device,
         "2025-02-01 0/0/0/1/0/0/-; 2025-02-02 0/0/0/0/1/0/-; 2025-02-03 1/1/0/0/0/0/0.80; "},
        {"the day boundary: the range takes the midnight after it", SummaryGrouping::Day, Dates(1, 31, 1, 31),
         "2025-01-31 1/1/0/0/0/0/0.45; 2025-02-01 1/0/1/0/0/0/0.12; "},
        {"part of a week", SummaryGrouping::Week, Dates(2, 1, 2, 2), "2025-01-27 1/0/1/1/1/0/0.12; "},
        {"one card by terminal", SummaryGrouping::Terminal, card,
         "000001 2/1/1/0/0/0/0.45; 000002 0/0/0/0/1/0/-; "},
        {"results only", SummaryGrouping::Month, results, "2025-01 3/1/2/0/0/0/0.45; 2025-02 3/2/1/0/0/0/0.80; "},
        {"an empty range", SummaryGrouping::Day, Dates(3, 1, 3, 31), ""},
        {"an empty range by card", SummaryGrouping::Card, Dates(3, 1, 3, 31), ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Summary(c.grouping, c.filter), c.expected) << c.name;
}

TEST_P(StoreSummary, CardFilterFindsEveryRowOfOneCardAndNoOther)
{
    StoreWeek();
    struct Case {
        const char *name;
        QString device, card;
        std::string expected;   // serials
    };
    const std::vector<Case> cases = {
        {"results, interrupted and a half code", {}, QStringLiteral("142-20109"), "1 2 4 7 "},
        {"a longer code is another card", {}, QStringLiteral("1142-20109"), "11 "},
        {"with the terminal", QStringLiteral("000002"), QStringLiteral("142-20109"), "4 7 "},
        {"left before a result", {}, QStringLiteral("7-1"), "3 6 "},
        {"a code nobody used", {}, QStringLiteral("142-2010"), ""},
        {"like's wildcards are plain text", {}, QStringLiteral("142-2010_"), ""},
    };
    for (const Case &c : cases) {
        ViewFilter filter;
        filter.DeviceID = c.device;
        filter.Card = c.card;
        std::string serials;
        for (const TestRow &row : AllRows(*m_store, filter))
            serials += std::to_string(row.SerialNo) + " ";
        EXPECT_EQ(serials, c.expected) << c.name;
        qint64 count = -1;
        QString error;
        EXPECT_TRUE(m_store->CountRows(filter, &count, &error)) << error.toStdString();
        EXPECT_EQ(count, std::count(c.expected.begin(), c.expected.end(), ' ')) << c.name;
    }
}

} // namespace
