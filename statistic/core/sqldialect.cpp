#include "sqldialect.h"

#include "oledate.h"
#include "testcolumns.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QStringList>

namespace vrd::statistic {

namespace {

const QStringList kViewOrder = {QStringLiteral("DeviceID"), QStringLiteral("Counter"), QStringLiteral("DateTime"),
                                QStringLiteral("SerialNo")};

QStringList OrderTerms(const QString &orderBy)
{
    static const QRegularExpression term(QStringLiteral("^(\\w+)(?:\\s+(ASC|DESC))?$"),
                                         QRegularExpression::CaseInsensitiveOption);
    if (orderBy.trimmed().isEmpty())
        return kViewOrder;
    QStringList terms;
    for (const QString &piece : orderBy.split(QLatin1Char(','))) {
        const QRegularExpressionMatch match = term.match(piece.trimmed());
        const std::optional<TestColumn> column = match.hasMatch() ? FindColumn(match.captured(1)) : std::nullopt;
        if (!column)
            return kViewOrder;
        QString part = NameOf(*column);
        if (!match.captured(2).isEmpty())
            part += QLatin1Char(' ') + match.captured(2).toUpper();
        terms << part;
    }
    return terms;
}

// The view's conditions; `eventCode` names the column of the results-only one.
SqlDialect::View Conditions(const ViewFilter &filter, const QString &eventCode)
{
    SqlDialect::View view;
    QStringList conditions;
    if (filter.UseDates) {
        // From midnight of the first day up to and including midnight after the last.
        if (filter.From.isValid()) {
            conditions << QStringLiteral("DateTime >= ?");
            view.values << ToOleDate(filter.From);
        }
        if (filter.To.isValid()) {
            conditions << QStringLiteral("DateTime <= ?");
            view.values << ToOleDate(filter.To.addDays(1));
        }
    }
    if (!filter.DeviceID.isEmpty()) {
        conditions << QStringLiteral("DeviceID = ?");
        view.values << filter.DeviceID;
    }
    if (filter.ResultsOnly)
        conditions << eventCode + QStringLiteral(" IN (4, 5)");   // below and above the threshold
    if (!conditions.isEmpty())
        view.where = QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    return view;
}

} // namespace

SqlDialect::View SqlDialect::ViewOf(const ViewFilter &filter, const QString &orderBy) const
{
    View view = Conditions(filter, viewEventCode);
    QStringList terms = OrderTerms(orderBy);
    // Only where a column may hold NULL: the others keep their indexes usable
    // for the order.
    if (nullsPlaced) {
        for (QString &term : terms) {
            const std::optional<TestColumn> column = FindColumn(term.section(QLatin1Char(' '), 0, 0));
            if (column && InfoOf(*column).nullable)
                term += term.endsWith(QStringLiteral(" DESC")) ? QStringLiteral(" NULLS LAST")
                                                               : QStringLiteral(" NULLS FIRST");
        }
    }
    view.order = terms.join(QStringLiteral(", "));
    return view;
}

SqlDialect::View SqlDialect::CountedView(const ViewFilter &filter) const
{
    return Conditions(filter, QStringLiteral("EventCode"));
}

QString SqlDialect::ViewSql(const View &view) const
{
    return QStringLiteral("SELECT ") + ColumnList() + QStringLiteral(" FROM Tests") + view.where
           + QStringLiteral(" ORDER BY ") + view.order;
}

// Only a row the download can take as its starting point: a date-time the
// program can show (a row edited by hand or from a foreign file may hold
// 1e300 there).
QString SqlDialect::LastRowSql() const
{
    return QStringLiteral("SELECT SerialNo, DateTime FROM Tests WHERE DeviceID = ?") + lastRowCondition
           + QStringLiteral(" AND DateTime >= ? AND DateTime < ?"
                            " ORDER BY Counter DESC, DateTime DESC, SerialNo DESC LIMIT 1");
}

// Jumps from one terminal to the next in the index instead of reading every
// row, as SELECT DISTINCT would.
QString SqlDialect::DeviceIdsSql()
{
    return QStringLiteral("WITH RECURSIVE d(id) AS ("
                          " SELECT MIN(DeviceID) FROM Tests"
                          " UNION ALL"
                          " SELECT (SELECT MIN(DeviceID) FROM Tests WHERE DeviceID > d.id)"
                          " FROM d WHERE d.id IS NOT NULL)"
                          " SELECT id FROM d WHERE id IS NOT NULL");
}

bool SqlDialect::Exec(QSqlQuery &query, const QString &sql, QString *engineTextOut, const QVariantList &values) const
{
    bool ok = false;
    if (values.isEmpty()) {
        ok = query.exec(sql);
    } else if (query.prepare(sql)) {
        for (int i = 0; i < values.size(); ++i)
            query.bindValue(i, values.at(i));
        ok = query.exec();
    }
    if (!ok && engineTextOut)
        *engineTextOut = engineText(query.lastError());
    return ok;
}

} // namespace vrd::statistic
