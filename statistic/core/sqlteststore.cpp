/*
 * Serves the shared reads of a test store over a named Qt SQL connection, with every SQL text
 * taken from the engine's SqlDialect and every value bound. Each public call runs inside
 * Recovering, fails when the store is not open, and steps forward-only queries, reading lastError
 * only after the rows are through. Paging and positions use the view's order terms: OrderValues
 * reads a row's values of those terms, and the dialect's Beside turns them into parts of an index
 * range before or after that row. A search goes MatchOf, then RowsHolding, then one or two FindIn
 * passes, and the grid's own texts confirm each candidate. Statements the dialect keeps are
 * prepared once per SQL text in m_kept and must be forgotten before the connection closes.
 */
#include "sqlteststore.h"

#include "messages.h"
#include "oledate.h"
#include "storesql.h"
#include "testcolumns.h"

#include <QSqlError>
#include <QSqlQuery>

namespace vrd::statistic {

namespace {

// A row id selected with the columns follows them.
constexpr int kRowIdField = static_cast<int>(kTestColumns.size());

// A text column with no more distinct values than this is searched by the
// values that hold the text, read along the column's index; one with more
// (free texts), value by value.
constexpr int kFewValues = 256;

// A search whose text no more rows than this hold puts those rows in the
// view's order by their ids; with more, the first of them in that order is
// near.
constexpr int kFewRows = 1000;

// `where` (as SqlDialect::View has it) with more conditions.
QString WhereWith(const QString &where, const QStringList &more)
{
    // No more conditions leave `where` as it is, empty included.
    if (more.isEmpty())
        return where;
    const QString joined = more.join(QStringLiteral(" AND "));
    // `where` is either empty or starts with " WHERE", because it follows "FROM Tests" directly:
    // "" with {a, b} gives " WHERE a AND b", and " WHERE x" gives " WHERE x AND a AND b".
    return where.isEmpty() ? QStringLiteral(" WHERE ") + joined : where + QStringLiteral(" AND ") + joined;
}

// One condition that holds where any of the parts does.
SqlDialect::Part AnyOf(const QList<SqlDialect::Part> &parts)
{
    SqlDialect::Part any;
    QStringList each;
    for (const SqlDialect::Part &part : parts) {
        // Each part's conditions are joined with AND, and its values are appended in the same
        // order, so the bound marks line up. Parts [a, b] and [c] give "((a AND b) OR (c))".
        each << QLatin1Char('(') + part.conditions.join(QStringLiteral(" AND ")) + QLatin1Char(')');
        any.values << part.values;
    }
    // With no parts the result has no condition, and adding it to a where clause restricts
    // nothing.
    if (!each.isEmpty())
        any.conditions << QLatin1Char('(') + each.join(QStringLiteral(" OR ")) + QLatin1Char(')');
    return any;
}

// The columns the grid shows.
bool Shown(TestColumn column)
{
    // A column whose title is empty is not on the grid, so no search looks at it.
    return InfoOf(column).title[0] != '\0';
}

// Whether every character of `text` is one of `chars`: a number or a date
// shows no other.
bool OnlyOf(const QString &text, QLatin1StringView chars)
{
    // An empty text passes, because no character fails.
    for (const QChar c : text)
        if (!chars.contains(c))
            return false;
    return true;
}

// Up to three characters of `text`, each as the one or two characters any
// text holding `text` (ignoring case) must hold one of: a sign, a digit, or
// a Russian or Latin letter in both cases. Letters that other characters
// fold into as well (the Kelvin sign into k, the long s into s, ...) are
// left out.
QList<QString> FewCharacters(const QString &text)
{
    // A text may hold the other character in place of one of these letters and still match when
    // folded. Requiring the letter could therefore drop rows that match, so these letters are
    // skipped.
    static const QString folded = QStringLiteral("kKsSiIвВдДоОсСтТъЪ");
    QList<QString> chosen;
    for (const QChar c : text) {
        // At most three character conditions, whatever the text's length.
        if (chosen.size() == 3)
            break;
        QString variants;
        const ushort u = c.unicode();
        // ASCII digits, signs and spaces have no case, so each one stands alone.
        if (u < 0x80 && !c.isLetter()) {
            variants = QString(c);
        } else if (folded.contains(c)) {
            continue;
        } else if ((u < 0x80 && c.isLetter()) || (u >= 0x410 && u <= 0x44f) || u == 0x401 || u == 0x451) {
            variants = QString(c.toLower()) + c.toUpper();
        } else {
            // Other characters put no condition on the text.
            continue;
        }
        // A repeated character would repeat its condition, so "aa" gives "aA" only once.
        if (!chosen.contains(variants))
            chosen << variants;
    }
    return chosen;
}

// The error text for a search that keepGoing or the watch stopped.
QString SearchStoppedText()
{
    return QStringLiteral("Поиск остановлен.");
}

} // namespace

SqlTestStore::SqlTestStore(const QString &connectionName, const SqlDialect &dialect)
    : m_connectionName(connectionName), m_dialect(dialect)
{
}

QSqlDatabase SqlTestStore::Database() const
{
    // Passing false returns the named connection as it is, without opening it.
    return QSqlDatabase::database(m_connectionName, false);
}

bool SqlTestStore::Fail(QString *error, const QString &text)
{
    // The error pointer may be null, and the return is always false, so a caller can write `return
    // Fail(...)`.
    if (error)
        *error = text;
    return false;
}

// Here the call runs once and the error pointer is left to it. An engine that reconnects overrides
// this.
bool SqlTestStore::Recovering(QString *, const std::function<bool()> &call)
{
    return call();
}

// Here nothing watches, so `*stopped` keeps the value the caller gave it.
void SqlTestStore::WatchStatements(const std::function<bool()> *, bool *)
{
}

void SqlTestStore::ForgetStatements()
{
    // Each kept query is destroyed with its map entry.
    m_kept.clear();
}

bool SqlTestStore::PrepareKept(QString *engineText)
{
    // If the first statement fails, the second is not prepared, and engineText holds the first
    // one's error.
    return Kept(m_dialect.LastRowSql(), engineText) && Kept(SqlDialect::DeviceIdsSql(), engineText);
}

QSqlQuery *SqlTestStore::Kept(const QString &sql, QString *engineText)
{
    // operator[] inserts an empty slot for a new text. A failed prepare erases it again, so the
    // next call retries and the map never holds a null query.
    std::unique_ptr<QSqlQuery> &kept = m_kept[sql];
    if (!kept) {
        auto prepared = std::make_unique<QSqlQuery>(Database());
        if (!prepared->prepare(sql)) {
            *engineText = m_dialect.engineText(prepared->lastError());
            m_kept.erase(sql);
            return nullptr;
        }
        // The map keeps ownership: the returned pointer stays valid until ForgetStatements clears
        // the map.
        kept = std::move(prepared);
    }
    return kept.get();
}

bool SqlTestStore::ExecKept(const QString &sql, const QVariantList &values, QSqlQuery *&query, QString *engineText)
{
    // Without kept statements the caller's own query runs the SQL, and `query` keeps pointing to
    // it.
    if (!m_dialect.keepsStatements)
        return m_dialect.Exec(*query, sql, engineText, values);
    query = Kept(sql, engineText);
    if (!query)
        return false;
    // Values are bound by position, in the order of the statement's marks.
    for (int i = 0; i < values.size(); ++i)
        query->bindValue(i, values.at(i));
    if (query->exec())
        return true;
    *engineText = m_dialect.engineText(query->lastError());
    return false;
}

bool SqlTestStore::ReadValue(const QString &sql, const QVariantList &values, QVariant *value, QString *error)
{
    QSqlQuery query(Database());
    QString engineText;
    // engineText stays empty when the statement ran but gave no row. A statement that reads
    // nothing then counts as a read error, with the query's own lastError as its text.
    if (!m_dialect.Exec(query, sql, &engineText, values) || !query.next())
        return Fail(error, DatabaseReadErrorText(engineText.isEmpty() ? m_dialect.engineText(query.lastError())
                                                                      : engineText));
    *value = query.value(0);
    return true;
}

bool SqlTestStore::LastRow(const QString &deviceId, qint64 *serialNo, double *dateTime, bool *found, QString *error)
{
    return Recovering(error, [&] {
        // Every output is reset first, so a missing row or a failure leaves found false and zeros,
        // and a second run starts clean.
        if (found)
            *found = false;
        if (serialNo)
            *serialNo = 0;
        if (dateTime)
            *dateTime = 0;
        if (!IsOpen())
            return Fail(error, DatabaseNotOpenText());
        QSqlQuery own(Database());
        // `query` points to the local query until ExecKept may point it at the kept one.
        QSqlQuery *query = &own;
        QString engineText;
        // The device id is bound with the two bounds kOleDateMin and kOleDateEnd, in the order
        // LastRowSql marks them.
        if (!ExecKept(m_dialect.LastRowSql(), {deviceId, kOleDateMin, kOleDateEnd}, query, &engineText))
            return Fail(error, QStringLiteral("Ошибка чтения последней записи прибора %1: %2").arg(deviceId, engineText));
        // Only the first row the statement gives is read.
        if (query->next()) {
            if (found)
                *found = true;
            if (serialNo)
                *serialNo = query->value(0).toLongLong();
            if (dateTime)
                *dateTime = query->value(1).toDouble();
        }
        query->finish();   // no read lock left behind
        return true;
    });
}

bool SqlTestStore::DeviceIds(QStringList *ids, QString *error)
{
    return Recovering(error, [&] {
        // A null list is allowed: the statement still runs and its rows are stepped, then dropped.
        if (ids)
            ids->clear();
        if (!IsOpen())
            return Fail(error, DatabaseNotOpenText());
        QSqlQuery own(Database());
        QSqlQuery *query = &own;
        QString engineText;
        if (!ExecKept(SqlDialect::DeviceIdsSql(), {}, query, &engineText))
            return Fail(error, QStringLiteral("Ошибка чтения списка приборов: %1").arg(engineText));
        while (query->next())
            if (ids)
                ids->append(query->value(0).toString());
        // The kept query is reused on the next call, so it is finished here.
        query->finish();
        return true;
    });
}

bool SqlTestStore::ForEachRow(const ViewFilter &filter, const QString &orderBy,
                              const std::function<bool(const TestRow &)> &each, QString *error)
{
    // Rows handed over are not handed over again: the first failure stands.
    bool delivered = false;
    return Recovering(error, [&] {
        // When Recovering runs the call again after `each` has seen rows, it returns false without
        // reading, and `error` keeps what the first run set.
        if (delivered)
            return false;
        if (!IsOpen())
            return Fail(error, DatabaseNotOpenText());
        const SqlDialect::View view = m_dialect.ViewOf(filter, orderBy);
        QSqlQuery query(Database());
        query.setForwardOnly(true);   // rows are stepped from the engine, never all held here
        QString engineText;
        if (!m_dialect.Exec(query, m_dialect.ViewSql(view), &engineText, view.values))
            return Fail(error, DatabaseReadErrorText(engineText));
        while (query.next()) {
            // Set before `each` runs, so a row that `each` is handling counts as delivered even if
            // the read then fails.
            delivered = true;
            // `each` returning false ends the walk early, and the call still succeeds unless
            // stepping had failed.
            if (!each(ReadTestRow(query)))
                break;
        }
        const QSqlError last = query.lastError();
        query.finish();
        if (last.isValid())
            return Fail(error, DatabaseReadErrorText(m_dialect.engineText(last)));
        return true;
    });
}

bool SqlTestStore::HasRows(const ViewFilter &filter, bool *hasRows, QString *error)
{
    return Recovering(error, [&] {
        *hasRows = false;
        if (!IsOpen())
            return Fail(error, DatabaseNotOpenText());
        const SqlDialect::View view = m_dialect.ViewOf(filter);
        QVariant value;
        // EXISTS stops at the first matching row. With no conditions it tells whether Tests holds
        // any row at all.
        if (!ReadValue(QStringLiteral("SELECT EXISTS (SELECT 1 FROM Tests") + view.where + QLatin1Char(')'), view.values,
                       &value, error))
            return false;
        *hasRows = value.toBool();
        return true;
    });
}

bool SqlTestStore::CountRows(const ViewFilter &filter, qint64 *count, QString *error)
{
    return Recovering(error, [&] {
        *count = 0;
        if (!IsOpen())
            return Fail(error, DatabaseNotOpenText());
        const SqlDialect::View view = m_dialect.CountedView(filter);
        // The dialect's own count statement is used only for a view with no conditions. Otherwise
        // a COUNT(*) runs over the counted view's conditions.
        const QString sql = view.where.isEmpty() && !m_dialect.keptRowCount.isEmpty()
                                ? m_dialect.keptRowCount
                                : QStringLiteral("SELECT COUNT(*) FROM Tests") + view.where;
        QVariant value;
        if (!ReadValue(sql, view.values, &value, error))
            return false;
        *count = value.toLongLong();
        return true;
    });
}

bool SqlTestStore::ViewKeys(const ViewFilter &filter, const QString &orderBy, qint64 offset, int limit,
                            QList<qint64> *keys, QString *error)
{
    return Recovering(error, [&] {
        if (keys)
            keys->clear();
        if (!IsOpen())
            return Fail(error, DatabaseNotOpenText());
        // Same conditions and order as the view, ids only: answered from the
        // index for the view's own order, without touching the rows.
        SqlDialect::View view = m_dialect.ViewOf(filter, orderBy);
        // LIMIT and OFFSET are bound after the view's values, in the order their marks follow the
        // where clause. Negatives become 0: offset 200 with limit 100 gives the view's 201st to
        // 300th ids.
        view.values << qint64(qMax(0, limit)) << qMax<qint64>(0, offset);
        QSqlQuery query(Database());
        query.setForwardOnly(true);
        QString engineText;
        // keyOrder is the view's order as the dialect writes it for ids. It is not the caller's
        // orderBy text.
        const QString sql = QStringLiteral("SELECT %1 FROM Tests%2 ORDER BY %3 LIMIT ? OFFSET ?")
                                .arg(m_dialect.rowId, view.where, view.keyOrder);
        if (!m_dialect.Exec(query, sql, &engineText, view.values))
            return Fail(error, DatabaseReadErrorText(engineText));
        while (query.next())
            if (keys)
                keys->append(query.value(0).toLongLong());
        const QSqlError last = query.lastError();
        query.finish();   // no statement left running between two pages
        if (last.isValid())
            return Fail(error, DatabaseReadErrorText(m_dialect.engineText(last)));
        return true;
    });
}

bool SqlTestStore::OrderValues(const SqlDialect::View &view, qint64 key, QVariantList *values, bool *found,
                               QString *error)
{
    values->clear();
    *found = false;
    QStringList columns;
    // One column per order term, in the terms' order, so the values read line up with what Beside
    // expects.
    for (const auto &[column, down] : view.terms)
        columns << NameOf(column);
    QSqlQuery query(Database());
    query.setForwardOnly(true);
    QString engineText;
    const QString sql = QStringLiteral("SELECT %1 FROM Tests").arg(columns.join(QStringLiteral(", ")))
                        + WhereWith(view.where, {m_dialect.rowId + QStringLiteral(" = ") + m_dialect.keyMark});
    // The key is bound last because its mark comes after every condition of the view.
    if (!m_dialect.Exec(query, sql, &engineText, QVariantList(view.values) << key))
        return Fail(error, DatabaseReadErrorText(engineText));
    // A row id names one row, so at most one row is read.
    if (query.next()) {
        *found = true;
        // As stored: compared again by the engine, never converted here.
        for (int i = 0; i < columns.size(); ++i)
            values->append(query.value(i));
    }
    const QSqlError last = query.lastError();
    query.finish();
    if (last.isValid())
        return Fail(error, DatabaseReadErrorText(m_dialect.engineText(last)));
    return true;
}

bool SqlTestStore::KeyPosition(const ViewFilter &filter, const QString &orderBy, qint64 key, qint64 *position,
                               bool *found, QString *error)
{
    return Recovering(error, [&] {
        *position = 0;
        *found = false;
        if (!IsOpen())
            return Fail(error, DatabaseNotOpenText());
        const SqlDialect::View view = m_dialect.ViewOf(filter, orderBy);
        QVariantList orderValues;
        bool held = false;
        if (!OrderValues(view, key, &orderValues, &held, error))
            return false;
        // A row outside the view is not an error: the call succeeds with found false and position
        // 0.
        if (!held)
            return true;
        // The rows before it, counted part by part: each part is a range of
        // an index, never a walk through the view.
        QStringList counts;
        QVariantList values;
        // Beside with true gives the parts that hold the rows ordered before the key. Each part is
        // counted on its own and the counts are added: parts of 40 and 2 rows give position 42,
        // the row's zero-based place.
        for (const SqlDialect::Part &part : m_dialect.Beside(view, orderValues, key, true)) {
            counts << QStringLiteral("(SELECT COUNT(*) FROM Tests") + WhereWith(view.where, part.conditions)
                          + QLatin1Char(')');
            // Every subquery repeats the view's where clause, so the view's values are bound again
            // for each, followed by that part's values.
            values << view.values << part.values;
        }
        QVariant value;
        if (!ReadValue(QStringLiteral("SELECT ") + counts.join(QStringLiteral(" + ")), values, &value, error))
            return false;
        *position = value.toLongLong();
        *found = true;
        return true;
    });
}

bool SqlTestStore::MatchOf(const Search &search, SqlDialect::Part *match, QString *error)
{
    *match = {};
    const QString &text = search.text;
    // A column is searched when the grid shows it and the search names no column or names this
    // one.
    const auto searched = [&](TestColumn column) {
        return Shown(column) && (!search.column || *search.column == column);
    };
    QStringList any;
    for (const TestColumn column : {TestColumn::DeviceID, TestColumn::Event, TestColumn::Info}) {
        if (!searched(column))
            continue;
        const QString name = NameOf(column);
        QSqlQuery query(Database());
        query.setForwardOnly(true);
        QString engineText;
        // One more value than kFewValues is asked for, so that 257 values read tells the column
        // has too many without reading them all.
        if (!m_dialect.Exec(query, SqlDialect::DistinctSql(column, true), &engineText, {kFewValues + 1}))
            return Fail(error, DatabaseReadErrorText(engineText));
        QStringList values;
        while (query.next())
            values << query.value(0).toString();
        query.finish();
        // Over 256 distinct values, the column is searched row by row instead of by a list of
        // matching values.
        if (values.size() > kFewValues) {
            // Folding every text costs the engine far more than looking for
            // a character: a few of the text's characters, in either case,
            // come first and leave most rows out.
            QStringList conditions;
            for (const QString &variants : FewCharacters(text)) {
                QStringList either;
                for (const QChar c : variants) {
                    // One holdsText condition per case of the character, with the character bound
                    // in the same order. "Ab" gives (a OR A) AND (b OR B) on the column.
                    either << m_dialect.holdsText.arg(name);
                    match->values << QString(c);
                }
                conditions << QLatin1Char('(') + either.join(QStringLiteral(" OR ")) + QLatin1Char(')');
            }
            // The folded column's text is compared with the case-folded search text. Its value is
            // bound after every character value, matching where its mark falls in the CASE.
            const QString folded = m_dialect.holdsText.arg(m_dialect.foldedText.arg(name));
            match->values << text.toCaseFolded();
            // CASE, so that the engine cannot fold before it looks.
            any << (conditions.isEmpty() ? folded
                                         : QStringLiteral("(CASE WHEN %1 THEN %2 ELSE FALSE END)")
                                               .arg(conditions.join(QStringLiteral(" AND ")), folded));
            continue;
        }
        QStringList marks;
        // With few values, Qt compares them here without case, and the column matches the listed
        // values through IN. A column where no value matches adds nothing.
        for (const QString &value : std::as_const(values)) {
            if (value.contains(text, Qt::CaseInsensitive)) {
                marks << QStringLiteral("?");
                match->values << value;
            }
        }
        if (!marks.isEmpty())
            any << QStringLiteral("%1 IN (%2)").arg(name, marks.join(QStringLiteral(", ")));
    }
    // Numbers and dates are written in digits and a few signs only.
    const struct {
        TestColumn column;
        QLatin1StringView chars;
        QString shown;
    } numbers[] = {
        {TestColumn::SerialNo, QLatin1StringView("-0123456789"), QStringLiteral("CAST(SerialNo AS TEXT)")},
        {TestColumn::DateTime, QLatin1StringView("0123456789.: "), m_dialect.dateTimeText.arg(QStringLiteral("DateTime"))},
        {TestColumn::Result, QLatin1StringView("-0123456789."), m_dialect.resultText.arg(QStringLiteral("Result"))},
    };
    // A number column is searched only when the text uses nothing but its characters: "12.5"
    // reaches DateTime and Result but not SerialNo, and "-3" reaches SerialNo and Result.
    for (const auto &number : numbers) {
        if (searched(number.column) && OnlyOf(text, number.chars)) {
            any << m_dialect.holdsText.arg(number.shown);
            match->values << text;
        }
    }
    // All alternatives become one OR condition. With none, match stays empty and FindRow reports
    // nothing found.
    if (!any.isEmpty())
        match->conditions << QLatin1Char('(') + any.join(QStringLiteral(" OR ")) + QLatin1Char(')');
    return true;
}

bool SqlTestStore::FindIn(const SqlDialect::View &view, const SqlDialect::Part &match, SqlDialect::Part bounds,
                          const Search &search, qint64 *key, bool *stopped, QString *error)
{
    *key = -1;
    // The row id comes first and the order terms follow, so value(0) is the candidate and the rest
    // are its order values.
    QStringList columns{m_dialect.rowId};
    for (const auto &[column, down] : view.terms)
        columns << NameOf(column);
    for (;;) {
        if (search.keepGoing && !search.keepGoing()) {
            *stopped = true;
            return Fail(error, SearchStoppedText());
        }
        const QString sql = QStringLiteral("SELECT %1 FROM Tests").arg(columns.join(QStringLiteral(", ")))
                            + WhereWith(view.where, match.conditions + bounds.conditions)
                            + QStringLiteral(" ORDER BY ") + view.keyOrder + QStringLiteral(" LIMIT 1");
        QSqlQuery query(Database());
        query.setForwardOnly(true);
        QString engineText;
        // The watch is on only while the statement runs and its first row is fetched.
        WatchStatements(search.keepGoing ? &search.keepGoing : nullptr, stopped);
        const bool ran = m_dialect.Exec(query, sql, &engineText, view.values + match.values + bounds.values);
        const bool hit = ran && query.next();
        WatchStatements(nullptr, nullptr);
        // Checked before `ran`, because a stopped statement also fails to run, and stopping must
        // be reported as stopped.
        if (*stopped) {
            query.finish();
            return Fail(error, SearchStoppedText());
        }
        if (!ran)
            return Fail(error, DatabaseReadErrorText(engineText));
        if (!hit) {
            const QSqlError last = query.lastError();
            query.finish();
            // No row and no error ends the pass with key -1 and success: nothing here holds the
            // text.
            return !last.isValid() || Fail(error, DatabaseReadErrorText(m_dialect.engineText(last)));
        }
        const qint64 candidate = query.value(0).toLongLong();
        QVariantList orderValues;
        for (int i = 1; i < columns.size(); ++i)
            orderValues << query.value(i);
        query.finish();

        // The engine's texts of numbers and dates may differ from the grid's
        // in a last digit: the grid's own text decides.
        QHash<qint64, TestRow> rows;
        // The candidate is read as a full TestRow so that TextOf, the grid's text, decides the
        // match.
        if (!RowsByKey({candidate}, &rows, error))
            return false;
        // A candidate the read no longer finds, for instance one deleted in between, is passed
        // over like a row that does not match.
        if (const auto row = rows.constFind(candidate); row != rows.cend()) {
            for (const TestColumnInfo &column : kTestColumns) {
                if (Shown(column.id) && (!search.column || *search.column == column.id)
                    && TextOf(*row, column.id).contains(search.text, Qt::CaseInsensitive)) {
                    *key = candidate;
                    return true;
                }
            }
        }
        // Beside with false gives the rows after the candidate. Adding it to the bounds makes the
        // next pass start after it, and the loop ends when a pass finds no row. The bounds are
        // this call's own copy.
        const SqlDialect::Part past = AnyOf(m_dialect.Beside(view, orderValues, candidate, false));
        bounds.conditions << past.conditions;
        bounds.values << past.values;
    }
}

bool SqlTestStore::RowsHolding(const SqlDialect::View &view, const SqlDialect::Part &match, const Search &search,
                               QList<qint64> *keys, bool *stopped, QString *error)
{
    keys->clear();
    if (search.keepGoing && !search.keepGoing()) {
        *stopped = true;
        return Fail(error, SearchStoppedText());
    }
    const QString sql = QStringLiteral("SELECT %1 FROM Tests").arg(m_dialect.rowId)
                        + WhereWith(view.where, match.conditions) + QStringLiteral(" LIMIT ?");
    QSqlQuery query(Database());
    query.setForwardOnly(true);
    QString engineText;
    WatchStatements(search.keepGoing ? &search.keepGoing : nullptr, stopped);
    const bool ran = m_dialect.Exec(query, sql, &engineText, view.values + match.values + QVariantList{kFewRows + 1});
    while (ran && query.next())
        keys->append(query.value(0).toLongLong());
    WatchStatements(nullptr, nullptr);
    const QSqlError last = query.lastError();
    query.finish();
    // A stop is reported first, since it also makes the run or the stepping fail.
    if (*stopped)
        return Fail(error, SearchStoppedText());
    if (!ran)
        return Fail(error, DatabaseReadErrorText(engineText));
    if (last.isValid())
        return Fail(error, DatabaseReadErrorText(m_dialect.engineText(last)));
    return true;
}

bool SqlTestStore::FindRow(const ViewFilter &filter, const QString &orderBy, qint64 from, const Search &search,
                           qint64 *key, bool *stopped, QString *error)
{
    *stopped = false;
    return Recovering(error, [&] {
        *key = -1;
        if (*stopped)
            return false;
        if (!IsOpen())
            return Fail(error, DatabaseNotOpenText());
        // An empty text finds nothing: key stays -1 and the call succeeds.
        if (search.text.isEmpty())
            return true;
        SqlDialect::Part match;
        if (!MatchOf(search, &match, error))
            return false;
        if (match.conditions.isEmpty())
            return true;   // no column shows such a text
        const SqlDialect::View view = m_dialect.ViewOf(filter, orderBy);
        // The rows that hold the text, read in the table's own order: a text
        // no row holds costs one pass over the table, not a walk along the
        // view's order. Few of them are then put in that order by themselves.
        QList<qint64> holding;
        if (!RowsHolding(view, match, search, &holding, stopped, error))
            return false;
        if (holding.isEmpty())
            return true;
        // Up to 1000 ids, the match is narrowed to those ids, so FindIn only puts them in order.
        // With 1001 the list is not used, and FindIn walks the view's order with the text
        // conditions alone.
        if (holding.size() <= kFewRows) {
            match.conditions << QStringLiteral("%1 IN (%2)").arg(
                m_dialect.rowId, QStringList(holding.size(), m_dialect.keyMark).join(QStringLiteral(", ")));
            for (const qint64 key : std::as_const(holding))
                match.values << key;
        }
        QVariantList start;
        bool held = false;
        // A negative `from`, or a start row outside the view, leaves held false, and the search is
        // one pass from the top.
        if (from >= 0 && !OrderValues(view, from, &start, &held, error))
            return false;
        if (!held)
            return FindIn(view, match, {}, search, key, stopped, error);
        // First pass: only rows after the start row in the view's order.
        if (!FindIn(view, match, AnyOf(m_dialect.Beside(view, start, from, false)), search, key, stopped, error))
            return false;
        if (*key >= 0)
            return true;
        // From the top again, the starting row last.
        QList<SqlDialect::Part> upToStart = m_dialect.Beside(view, start, from, true);
        upToStart << SqlDialect::Part{{m_dialect.rowId + QStringLiteral(" = ") + m_dialect.keyMark}, {from}};
        return FindIn(view, match, AnyOf(upToStart), search, key, stopped, error);
    });
}

bool SqlTestStore::RowsByKey(const QList<qint64> &keys, QHash<qint64, TestRow> *rows, QString *error)
{
    return Recovering(error, [&] {
        if (rows)
            rows->clear();
        if (!IsOpen())
            return Fail(error, DatabaseNotOpenText());
        constexpr qsizetype kChunk = 500;   // well below the engines' limits of bound values
        for (qsizetype first = 0; first < keys.size(); first += kChunk) {
            // 1200 keys run as chunks of 500, 500 and 200.
            const qsizetype count = qMin(kChunk, keys.size() - first);
            QVariantList values;
            values.reserve(count);
            for (qsizetype i = 0; i < count; ++i)
                values << keys.at(first + i);
            QSqlQuery query(Database());
            query.setForwardOnly(true);
            QString engineText;
            // The row id comes after ColumnList's columns, which puts it at kRowIdField.
            const QString sql = QStringLiteral("SELECT %1, %2 FROM Tests WHERE %2 IN (%3)")
                                    .arg(ColumnList(), m_dialect.rowId,
                                         QStringList(count, m_dialect.keyMark).join(QLatin1Char(',')));
            if (!m_dialect.Exec(query, sql, &engineText, values))
                return Fail(error, DatabaseReadErrorText(engineText));
            while (query.next())
                if (rows)
                    rows->insert(query.value(kRowIdField).toLongLong(), ReadTestRow(query));
            query.finish();
        }
        return true;
    });
}

bool SqlTestStore::DeleteRow(qint64 key, bool *deleted, QString *error)
{
    return Recovering(error, [&] {
        if (deleted)
            *deleted = false;
        if (!IsOpen())
            return Fail(error, DatabaseNotOpenText());
        QSqlQuery query(Database());
        QString engineText;
        if (!m_dialect.Exec(query, QStringLiteral("DELETE FROM Tests WHERE %1 = ?").arg(m_dialect.rowId), &engineText,
                            {key}))
            return Fail(error, QStringLiteral("Ошибка удаления записи: %1").arg(engineText));
        if (deleted)
            *deleted = query.numRowsAffected() > 0;
        return true;
    });
}

} // namespace vrd::statistic
