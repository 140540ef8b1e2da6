/*
 * Reads the per-group totals of the test summary from the engine and turns each result row into a
 * SummaryRow. Summary runs the dialect's summary statement, steps it forward-only into a local
 * list, ranks cards when grouped by card and hands the list to FoldDays before it reaches the
 * caller.
 */
#include "messages.h"
#include "oledate.h"
#include "sqlteststore.h"

#include <QSqlError>
#include <QSqlQuery>

namespace vrd::statistic {

namespace {

// One row of SqlDialect::SummarySql.
SummaryRow ReadSummaryRow(const QSqlQuery &query, SummaryGrouping grouping)
{
    SummaryRow row;
    const QVariant key = query.value(0);
    switch (grouping) {
    case SummaryGrouping::Day:
    case SummaryGrouping::Week:
    case SummaryGrouping::Month:
        // The key counts days from OleEpoch, and From and To start out as that same day: a key of
        // 3 gives the day three days after the epoch, shown in ISO form.
        row.From = row.To = OleEpoch().addDays(key.toLongLong());
        row.Key = row.From.toString(Qt::ISODate);
        break;
    case SummaryGrouping::Hour:
        // Hours are padded to two digits, so 7 becomes "07" and keys sort as text in hour order.
        row.Key = QStringLiteral("%1").arg(key.toInt(), 2, 10, QLatin1Char('0'));
        break;
    case SummaryGrouping::Terminal:
    case SummaryGrouping::Card:
        row.Key = key.toString();
        break;
    }
    row.Tests = query.value(1).toLongLong();
    row.Above = query.value(2).toLongLong();
    row.Below = query.value(3).toLongLong();
    row.Stopped = query.value(4).toLongLong();
    row.Interrupted = query.value(5).toLongLong();
    row.Faults = query.value(6).toLongLong();
    // A null highest value leaves Highest as SummaryRow has it by default.
    if (const QVariant highest = query.value(7); !highest.isNull())
        row.Highest = highest.toDouble();
    return row;
}

} // namespace

bool SqlTestStore::Summary(const ViewFilter &filter, SummaryGrouping grouping, QList<SummaryRow> *rows,
                           QString *error)
{
    return Recovering(error, [&] {
        // The list is cleared before anything can fail, so a failed call leaves it empty, and a
        // second run by Recovering starts from nothing.
        rows->clear();
        if (!IsOpen())
            return Fail(error, DatabaseNotOpenText());
        const Statement statement = m_dialect.SummarySql(filter, grouping);
        QSqlQuery query(Database());
        query.setForwardOnly(true);
        QString engineText;
        if (!m_dialect.Exec(query, statement.sql, &engineText, statement.values))
            return Fail(error, DatabaseReadErrorText(engineText));
        QList<SummaryRow> read;
        while (query.next())
            read.append(ReadSummaryRow(query, grouping));
        // An error met while stepping the rows shows only in lastError after the loop. It is read
        // before finish and reported after the query lets go.
        const QSqlError last = query.lastError();
        query.finish();
        if (last.isValid())
            return Fail(error, DatabaseReadErrorText(m_dialect.engineText(last)));
        if (grouping == SummaryGrouping::Card)
            RankCards(&read);
        *rows = FoldDays(read, grouping);
        return true;
    });
}

} // namespace vrd::statistic
