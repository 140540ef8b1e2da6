#include "sqldialect.h"

#include "eventtexts.h"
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

// The events that name a card in Info, and the last word of Info (after its
// last blank, all of it when it has none): there the card code stands, with
// its dot, in every such event's text. Both exactly as the card index is
// made, so that the engine finds a card's rows through it.
const QString kCardEvents = QStringLiteral("EventCode IN (4, 5, 6, 9, 10)");
const QString kCardKey = QStringLiteral("substr(Info, length(rtrim(Info, replace(Info, ' ', ''))) + 1)");

// The rows of one card: the code at the end of Info after its label, or the
// whole Info of a half of a long code. The dot after the code keeps 142-2010
// from finding 142-20109. The card index narrows the rows to those whose
// Info ends in the code; the full condition then holds for exactly the rows
// it always did.
QString CardCondition(const QString &card, const QString &findText, QVariantList *values)
{
    QString escaped = card;
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    escaped.replace(QLatin1Char('%'), QLatin1String("\\%"));
    escaped.replace(QLatin1Char('_'), QLatin1String("\\_"));
    const QString labelled = QString::fromUtf16(kCardLabel) + card + QLatin1Char('.');
    *values << card + QLatin1Char('.') << labelled
            << QStringLiteral("%") + QString::fromUtf16(kCardLabel) + escaped + QLatin1Char('.')
            << card + QLatin1Char('.');
    return QStringLiteral("(%1 AND %2 = ?"
                          " AND ((EventCode IN (4, 5, 6, 10) AND %3 > 0 AND Info LIKE ? ESCAPE '\\')"
                          " OR (EventCode = 9 AND Info = ?)))")
        .arg(kCardEvents, kCardKey, findText.arg(QStringLiteral("Info"), QStringLiteral("?")));
}

// The view's conditions; `eventCode` names the column of the results-only one.
SqlDialect::View Conditions(const ViewFilter &filter, const QString &eventCode, const QString &findText)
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
    if (!filter.Card.isEmpty())
        conditions << CardCondition(filter.Card, findText, &view.values);
    if (!conditions.isEmpty())
        view.where = QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    return view;
}

} // namespace

SqlDialect::View SqlDialect::ViewOf(const ViewFilter &filter, const QString &orderBy) const
{
    View view = Conditions(filter, viewEventCode, findText);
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
    // One card's rows are found by reading the table through, not along the
    // order's index (the card is in a text no index holds).
    if (!filter.Card.isEmpty())
        terms.first() = scannedOrder.arg(terms.first());
    view.order = terms.join(QStringLiteral(", "));
    const bool down = !view.terms.isEmpty() && view.terms.constLast().second;
    view.keyOrder = view.order + QStringLiteral(", ") + rowId + (down ? QStringLiteral(" DESC") : QString());
    return view;
}

SqlDialect::View SqlDialect::CountedView(const ViewFilter &filter) const
{
    return Conditions(filter, QStringLiteral("EventCode"), findText);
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

QString SqlDialect::CardIndexSql()
{
    return QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON Tests (%2) WHERE %3")
        .arg(CardIndexName(), kCardKey, kCardEvents);
}

QString SqlDialect::CardIndexName()
{
    return QStringLiteral("Tests_Card");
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

SqlDialect::Statement SqlDialect::SummarySql(const ViewFilter &filter, SummaryGrouping grouping) const
{
    const View view = CountedView(filter);
    Statement statement{{}, view.values};
    // Most rows are tests: the date range or the days are the better index.
    QStringList conditions{viewEventCode + QStringLiteral(" IN (2, 4, 5, 6, 10)")};
    const QString day = wholeOf.arg(QStringLiteral("DateTime"));
    QString key;
    switch (grouping) {
    case SummaryGrouping::Day:
    case SummaryGrouping::Week:
    case SummaryGrouping::Month:
    case SummaryGrouping::Hour:
        // Whole days of a value far out of range would overflow.
        conditions << QStringLiteral("DateTime >= ? AND DateTime < ?");
        statement.values << kOleDateMin << kOleDateEnd;
        // The date range again as whole days (implied by it): an engine with
        // an index of the days reads the range from there, in the days' order.
        if (filter.UseDates && filter.From.isValid()) {
            conditions << day + QStringLiteral(" >= ?");
            statement.values << OleEpoch().daysTo(filter.From);
        }
        if (filter.UseDates && filter.To.isValid()) {
            conditions << day + QStringLiteral(" <= ?");
            statement.values << OleEpoch().daysTo(filter.To) + 1;
        }
        // The hour of the time rounded to the millisecond, as the view shows it.
        key = grouping == SummaryGrouping::Hour
                  ? wholeOf.arg(QStringLiteral("abs(DateTime - %1) * 86400000 + 0.5").arg(day))
                        + QStringLiteral(" / 3600000 % 24")
                  : day;
        break;
    case SummaryGrouping::Terminal:
        key = QStringLiteral("DeviceID");
        break;
    case SummaryGrouping::Card: {
        const QString label = QStringLiteral("'") + QString::fromUtf16(kCardLabel) + QLatin1Char('\'');
        const QString at = findText.arg(QStringLiteral("Info"), label);
        key = QStringLiteral("CASE WHEN EventCode IN (4, 5, 6, 10) AND %1 > 0"
                             " THEN rtrim(substr(Info, %1 + %2), '.') END")
                  .arg(at)
                  .arg(QString::fromUtf16(kCardLabel).size());
        break;
    }
    }
    const auto count = [](const QString &codes) {
        return QStringLiteral("SUM(CASE WHEN EventCode %1 THEN 1 ELSE 0 END)").arg(codes);
    };
    statement.sql = QStringLiteral("SELECT k, %1, %2, %3, %4, %5, %6, MAX(CASE WHEN EventCode IN (4, 5) THEN Result END)"
                                   " FROM (SELECT %7 AS k, EventCode, Result FROM Tests%8%9) AS s"
                                   " WHERE k IS NOT NULL GROUP BY k ORDER BY k")
                        .arg(count(QStringLiteral("IN (4, 5)")), count(QStringLiteral("= 5")),
                             count(QStringLiteral("= 4")), count(QStringLiteral("= 6")), count(QStringLiteral("= 10")),
                             count(QStringLiteral("= 2")), key,
                             view.where.isEmpty() ? QStringLiteral(" WHERE ") : view.where + QStringLiteral(" AND "),
                             conditions.join(QStringLiteral(" AND ")));
    return statement;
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
