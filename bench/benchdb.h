/*
 * Fills the `Tests` table with a synthetic minute-by-minute log, on an SQLite file or on a
 * PostgreSQL server. Each function sends a single INSERT … SELECT, so the database engine
 * generates every row itself. Both bind the row count, the terminal count and the current time as
 * an OLE date, and produce rows of the same shape. The SQLite variant only opens the store and
 * inserts. The server variant drops and recreates the table, then moves the counter sequence past
 * the rows and analyses the table. Any failure is printed on stderr and returns false.
 */
#pragma once

// A large test database for the benchmarks of the window and of printing.

#include "statistic/core/oledate.h"
#include "statistic/core/pglocation.h"
#include "statistic/core/sqliteteststore.h"
#include "statistic/core/storefactory.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>

#include <cstdio>

namespace vrd::bench {

// Fills the SQLite file `path` with `rows` rows of `devices` terminals, one
// row a minute up to now, the terminals taking turns; mostly results.
inline bool FillMinuteLog(const QString &path, qint64 rows, int devices)
{
    statistic::SqliteTestStore store;
    QString error;
    if (!store.Open(path, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return false;
    }
    QSqlQuery query(store.Database());
    // The six placeholders are filled in order: rows (recursion limit), devices (i % ?), devices
    // (i / ?), now, rows ((? - 1 - i)), devices (k). With 20 devices, row i = 45 goes to terminal
    // 100005 with SerialNo 2 and k = 2, which gives an ordinary result event. The last row, i =
    // rows - 1, is stamped exactly now, and each earlier row one minute (1/1440 day) before the
    // next. For k % 10 of 0, 3 or 5, Info and Result stay NULL, so six entries in ten carry a
    // result.
    const bool ok = query.prepare(QStringLiteral(
        "INSERT INTO Tests (DeviceID, SerialNo, DateTime, Event, EventCode, Info, Result, Counter)"
        " WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < ?)"
        " SELECT printf('%06d', 100000 + i % ?), i / ?, ? - (? - 1 - i) / 1440.0,"
        // each terminal's own log: k is its entry number
        "  CASE k % 10 WHEN 0 THEN 'Включение.' WHEN 3 THEN 'Неисправность датчика.'"
        "   WHEN 5 THEN 'Изменение настроек.' WHEN 7 THEN 'Результат выше порога.'"
        "   ELSE 'Результат ниже порога.' END,"
        "  CASE k % 10 WHEN 0 THEN 0 WHEN 3 THEN 2 WHEN 5 THEN 3 WHEN 7 THEN 5 ELSE 4 END,"
        "  CASE WHEN k % 10 IN (0, 3, 5) THEN NULL ELSE printf('0.%02d мг/л; карта %d', i % 90, 100000 + i % 900000) END,"
        "  CASE WHEN k % 10 IN (0, 3, 5) THEN NULL ELSE (i % 90) / 100.0 END,"
        "  i + 1"
        " FROM (SELECT i, i / ? AS k FROM n)"));
    if (!ok) {
        std::fprintf(stderr, "%s\n", qPrintable(query.lastError().text()));
        return false;
    }
    // addBindValue is positional, so these calls must keep the order of the `?` in the statement
    // above.
    query.addBindValue(rows);
    query.addBindValue(devices);
    query.addBindValue(devices);
    // OLE dates count days, which is why the statement divides minutes by 1440.0.
    query.addBindValue(statistic::ToOleDate(QDateTime::currentDateTime()));
    query.addBindValue(rows);
    query.addBindValue(devices);
    if (!query.exec()) {
        std::fprintf(stderr, "%s\n", qPrintable(query.lastError().text()));
        return false;
    }
    return true;
}

// The same rows in the PostgreSQL database `uri`, filled by the server
// itself; its `Tests` is made anew.
inline bool FillServerMinuteLog(const QString &uri, qint64 rows, int devices)
{
    statistic::PgLocation location;
    QString error;
    if (!statistic::PgLocation::Parse(uri, &location, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return false;
    }
    const QString name = QStringLiteral("bench-fill");
    bool ok = false;
    {
        QSqlDatabase db = location.AddConnection(name);
        if (!db.open()) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(location.Shown()), qPrintable(db.lastError().text()));
        } else {
            QSqlQuery query(db);
            ok = query.exec(QStringLiteral("DROP TABLE IF EXISTS Tests CASCADE"));
            // The table is dropped first so that CreateTestDatabase builds it anew from the URI.
            // Its error goes through `error`, not through the query.
            if (ok && !(ok = statistic::CreateTestDatabase(uri, &error)))
                std::fprintf(stderr, "%s\n", qPrintable(error));
            if (ok) {
                // The same rows as the SQLite statement, with generate_series in place of the
                // recursive CTE and lpad/format in place of printf. Each parameter is cast to fix
                // its type. The bind order here is devices, devices, now, rows, devices, rows.
                ok = query.prepare(QStringLiteral(
                    "INSERT INTO Tests (DeviceID, SerialNo, DateTime, Event, EventCode, Info, Result, Counter)"
                    " SELECT lpad((100000 + i % ?::int)::text, 6, '0'), i / ?::int,"
                    "  ?::double precision - (?::bigint - 1 - i) / 1440.0,"
                    "  CASE k % 10 WHEN 0 THEN 'Включение.' WHEN 3 THEN 'Неисправность датчика.'"
                    "   WHEN 5 THEN 'Изменение настроек.' WHEN 7 THEN 'Результат выше порога.'"
                    "   ELSE 'Результат ниже порога.' END,"
                    "  CASE k % 10 WHEN 0 THEN 0 WHEN 3 THEN 2 WHEN 5 THEN 3 WHEN 7 THEN 5 ELSE 4 END,"
                    "  CASE WHEN k % 10 IN (0, 3, 5) THEN NULL"
                    "   ELSE format('0.%s мг/л; карта %s', lpad((i % 90)::text, 2, '0'), 100000 + i % 900000) END,"
                    "  CASE WHEN k % 10 IN (0, 3, 5) THEN NULL ELSE (i % 90) / 100.0 END,"
                    "  i + 1"
                    " FROM (SELECT i, i / ?::int AS k FROM generate_series(0::bigint, ?::bigint - 1) AS i) AS n"
                    " ORDER BY i"));
                query.addBindValue(devices);
                query.addBindValue(devices);
                query.addBindValue(statistic::ToOleDate(QDateTime::currentDateTime()));
                query.addBindValue(rows);
                query.addBindValue(devices);
                query.addBindValue(rows);
                // Each later step runs only while everything before it succeeded, so a failed
                // prepare skips the insert, setval and VACUUM.
                ok = ok && query.exec();
                // The sequence above the rows, and the planner's statistics and
                // visibility map as autovacuum leaves them after a bulk load.
                ok = ok && query.exec(QStringLiteral("SELECT setval('tests_counter_seq', GREATEST(1, (SELECT MAX(Counter) FROM Tests)))"))
                     && query.exec(QStringLiteral("VACUUM ANALYZE Tests"));
            }
            if (!ok)
                std::fprintf(stderr, "%s\n", qPrintable(query.lastError().text()));
        }
    }
    // Runs after the scope closed, once no QSqlDatabase or QSqlQuery still refers to "bench-fill".
    QSqlDatabase::removeDatabase(name);
    return ok;
}

} // namespace vrd::bench
