#pragma once

#include "testcolumns.h"
#include "teststore.h"

#include <QSqlQuery>
#include <QString>
#include <QVariantList>

#include <utility>

class QSqlError;

namespace vrd::statistic {

// Where the SQL of the SQLite and the PostgreSQL store differs: everything
// else they write alike (SqlTestStore). A value each engine fills in whole.
struct SqlDialect {
    using EngineTextOf = QString (*)(const QSqlError &);

    // The filtered view as SQL: its WHERE clause and the values bound to it,
    // and its order.
    struct Statement {
        QString sql;
        QVariantList values;
    };

    struct View {
        QString where;        // " WHERE ..." (with its leading blank), or empty
        QVariantList values;  // bound to `where`, in order
        QString order;        // "Column, Column DESC, ...", never empty
        // The order's columns, each going down or not.
        QList<std::pair<TestColumn, bool>> terms;
        // `order` with ties broken by row id, in the direction of the last
        // column: one index then serves either direction.
        QString keyOrder;
    };

    // Conditions that hold for some rows only, each with its bound values.
    struct Part {
        QStringList conditions;
        QVariantList values;
    };

    // The column that keys a row for the grid: not one the program shows.
    QString rowId;
    // A bound row id as the engine must read it in a list of them.
    QString keyMark;
    // How the view's results-only condition names EventCode: an engine may
    // want a planner hint there. Counting always names the plain column.
    QString viewEventCode;
    // Whether order terms say where NULL goes: first going up, as SQLite
    // puts it by itself.
    bool nullsPlaced;
    // What the newest-row look-up adds to its conditions (a record number
    // the download can take, where the column's type does not see to it).
    QString lastRowCondition;
    // How many rows `Tests` holds, when the engine keeps the number; empty:
    // they are counted.
    QString keptRowCount;
    // Whether the statements a store runs again and again stay prepared on
    // its connection between calls (a server connection that is lost and
    // opened again would lose them).
    bool keepsStatements;
    // The engine's own word on a failure, one line, never empty.
    EngineTextOf engineText;
    // Whether a failure was a write that found the disk of the database's
    // own file full; none where the engine says so in its own words (a
    // server's disk).
    bool (*diskFull)(const QSqlError &) = nullptr;
    // A number cut to its whole part toward zero, as a whole number ("%1" is
    // the number): the day of a date-time, as the program reads it.
    QString wholeOf;
    // Where text %2 first starts in %1, from 1; 0 when it does not.
    QString findText;
    // The first column of the view's order as named when a condition leaves
    // few rows to a scan (one card's): an engine may want a hint there not
    // to walk its index of that order and read every row from it.
    QString scannedOrder;

    // How the search looks at the texts the grid shows ("%1" is an
    // expression): whether it holds the bound text...
    QString holdsText;
    // ...a text as compared ignoring case, against QString::toCaseFolded()...
    QString foldedText;
    // ...and the date-time and the result as the grid writes them.
    QString dateTimeText;
    QString resultText;
    // What an index for a column's order lists after the column (the row
    // id, where the engine does not add it by itself).
    QString indexTail;

    // `orderBy` as TestStore::ForEachRow takes it; anything but a list of
    // `Tests` columns falls back to the view's own order.
    View ViewOf(const ViewFilter &filter, const QString &orderBy = {}) const;
    // The view's conditions as counting them takes them (no planner hint).
    View CountedView(const ViewFilter &filter) const;

    // Where the row whose order values are `orderValues` (the view's terms,
    // as stored) and whose id is `key` stands in the view: the rows before it
    // (`before`) or after it, as parts that never share a row.
    QList<Part> Beside(const View &view, const QVariantList &orderValues, qint64 key, bool before) const;
    // An index for the grid's order by `column`, and its name.
    QString OrderIndexSql(TestColumn column) const;
    static QString OrderIndexName(TestColumn column);
    // The index that finds one card's rows (the view's card filter and the
    // summary by card): the card code at the end of Info, for the events
    // that name a card only.
    static QString CardIndexSql();
    static QString CardIndexName();

    // The statements of the reads both stores run.
    QString ViewSql(const View &view) const;   // the view's rows, in its order
    QString LastRowSql() const;
    static QString DeviceIdsSql();
    // The column's distinct values going up, read along its index; with
    // `limited`, as many as the bound value says at most.
    static QString DistinctSql(TestColumn column, bool limited);
    // The summary of the view's tests by `grouping` (a day for weeks and
    // months too): rows of the key, then tests, above, below, stopped,
    // interrupted, faults and the highest result, in the key's order. Day
    // and hour are whole numbers (days since 30.12.1899, 0..23).
    Statement SummarySql(const ViewFilter &filter, SummaryGrouping grouping) const;

    // Runs `sql`, prepared with `values` bound when there are any; on a
    // failure `engineText` (when given) says why.
    bool Exec(QSqlQuery &query, const QString &sql, QString *engineText, const QVariantList &values = {}) const;
};

} // namespace vrd::statistic
