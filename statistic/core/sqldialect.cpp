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
    for (QString &term : terms) {
        const bool down = term.endsWith(QStringLiteral(" DESC"));
        const std::optional<TestColumn> column = FindColumn(term.section(QLatin1Char(' '), 0, 0));
        if (column)
            view.terms.append({*column, down});
        // Only where a column may hold NULL: the others keep their indexes
        // usable for the order.
        if (nullsPlaced && column && InfoOf(*column).nullable)
            term += down ? QStringLiteral(" NULLS LAST") : QStringLiteral(" NULLS FIRST");
    }
    view.order = terms.join(QStringLiteral(", "));
    const bool down = !view.terms.isEmpty() && view.terms.constLast().second;
    view.keyOrder = view.order + QStringLiteral(", ") + rowId + (down ? QStringLiteral(" DESC") : QString());
    return view;
}

SqlDialect::View SqlDialect::CountedView(const ViewFilter &filter) const
{
    return Conditions(filter, QStringLiteral("EventCode"));
}

QList<SqlDialect::Part> SqlDialect::Beside(const View &view, const QVariantList &orderValues, qint64 key,
                                           bool before) const
{
    // Lexicographic: a row differs first in one of the terms, all earlier
    // ones equal, or in none and then by its id. NULL comes first going up
    // and last going down, on either engine.
    QList<Part> parts;
    Part equal;
    for (qsizetype i = 0; i < view.terms.size() && i < orderValues.size(); ++i) {
        const auto [column, down] = view.terms.at(i);
        const QString name = NameOf(column);
        const QVariant &value = orderValues.at(i);
        const bool none = value.isNull();
        const auto add = [&](const QString &condition, const QVariantList &values = {}) {
            Part part = equal;
            part.conditions << condition;
            part.values << values;
            parts << part;
        };
        // Rows before the row's value when going up, after it going down.
        if (before != down) {
            if (!none) {
                if (InfoOf(column).nullable)
                    add(name + QStringLiteral(" IS NULL"));
                add(name + QStringLiteral(" < ?"), {value});
            }
        } else {
            if (none)
                add(name + QStringLiteral(" IS NOT NULL"));
            else
                add(name + QStringLiteral(" > ?"), {value});
        }
        if (none) {
            equal.conditions << name + QStringLiteral(" IS NULL");
        } else {
            equal.conditions << name + QStringLiteral(" = ?");
            equal.values << value;
        }
    }
    const bool down = !view.terms.isEmpty() && view.terms.constLast().second;
    equal.conditions << rowId + (before != down ? QStringLiteral(" < ") : QStringLiteral(" > ")) + keyMark;
    equal.values << key;
    parts << equal;
    return parts;
}

QString SqlDialect::OrderIndexSql(TestColumn column) const
{
    const QString name = NameOf(column);
    QString key = name;
    if (nullsPlaced && InfoOf(column).nullable)
        key += QStringLiteral(" NULLS FIRST");
    if (!indexTail.isEmpty())
        key += QStringLiteral(", ") + indexTail;
    return QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON Tests (%2)").arg(OrderIndexName(column), key);
}

QString SqlDialect::OrderIndexName(TestColumn column)
{
    return QStringLiteral("Tests_Order") + NameOf(column);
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

// Jumps from one value to the next in the column's index instead of reading
// every row, as SELECT DISTINCT would.
QString SqlDialect::DistinctSql(TestColumn column, bool limited)
{
    return QStringLiteral("WITH RECURSIVE d(v) AS ("
                          " SELECT MIN(%1) FROM Tests"
                          " UNION ALL"
                          " SELECT (SELECT MIN(%1) FROM Tests WHERE %1 > d.v)"
                          " FROM d WHERE d.v IS NOT NULL)"
                          " SELECT v FROM d WHERE v IS NOT NULL")
               .arg(NameOf(column))
           + (limited ? QStringLiteral(" LIMIT ?") : QString());
}

QString SqlDialect::DeviceIdsSql()
{
    return DistinctSql(TestColumn::DeviceID, false);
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
