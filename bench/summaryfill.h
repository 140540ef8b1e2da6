/*
 * Holds the day number the fill starts from and two INSERT statements, one for SQLite and one for
 * PostgreSQL, that write the same rows into Tests for the summary benchmarks. Each statement takes
 * two bound values, the first day and the number of rows. It turns a counter n into one row: the
 * device from n % 4, the time one minute per row, the event from n % 10 and the card from n %
 * 5000.
 */
#pragma once

// The large test database of the summary benchmarks.

#include <QString>

namespace vrd::bench {

// A day number counted from OleEpoch, as the benches add it to OleEpoch(); row n lies n / 1440
// days after it, so each day holds 1440 rows.
constexpr double kFirstDay = 45000.0;   // 15.03.2023; one row a minute from there

// A terminal's log of four terminals taking turns: mostly results, a fault,
// a stopped test; 5000 cards.
const QString kSqliteFill = QStringLiteral(
    "INSERT INTO Tests (DeviceID, SerialNo, DateTime, Event, EventCode, Info, Result, Counter)"
    " WITH RECURSIVE s(n, first) AS (SELECT 0, ? UNION ALL SELECT n + 1, first FROM s WHERE n + 1 < ?)"
    " SELECT printf('%06d', 100000 + n % 4), n / 4, first + n / 1440.0,"
    "  CASE n % 10 WHEN 0 THEN 'Включение газоанализатора.' WHEN 3 THEN 'Ошибка газоанализатора.'"
    "   WHEN 6 THEN 'Выход из измерения до получения результата.' WHEN 7 THEN 'Результат выше порога.'"
    "   ELSE 'Результат ниже порога.' END,"
    "  CASE n % 10 WHEN 0 THEN 1 WHEN 3 THEN 2 WHEN 6 THEN 6 WHEN 7 THEN 5 ELSE 4 END,"
    "  CASE n % 10 WHEN 0 THEN NULL WHEN 3 THEN 'Неверное время.'"
    "   WHEN 6 THEN printf('Код карты: %d-%d.', n % 5000 / 100, 10000 + n % 5000)"
    "   ELSE printf('Концентрация: 0.%02d мг/л. Код карты: %d-%d.', n % 90, n % 5000 / 100, 10000 + n % 5000) END,"
    "  CASE WHEN n % 10 IN (0, 3, 6) THEN NULL ELSE (n % 90) / 100.0 END,"
    "  n + 1"
    " FROM s");

// Writes the same rows as the SQLite statement, using lpad and format where that one uses printf,
// and generate_series where it uses a recursive count. For example, n = 7 gives device 100003,
// SerialNo 1, event code 5, Info 'Концентрация: 0.07 мг/л. Код карты: 0-10007.', Result 0.07 and
// Counter 8.
const QString kPgFill = QStringLiteral(
    "INSERT INTO Tests (DeviceID, SerialNo, DateTime, Event, EventCode, Info, Result, Counter)"
    " SELECT lpad((100000 + n % 4)::text, 6, '0'), n / 4, ?::float8 + n::float8 / 1440.0::float8,"
    "  CASE n % 10 WHEN 0 THEN 'Включение газоанализатора.' WHEN 3 THEN 'Ошибка газоанализатора.'"
    "   WHEN 6 THEN 'Выход из измерения до получения результата.' WHEN 7 THEN 'Результат выше порога.'"
    "   ELSE 'Результат ниже порога.' END,"
    "  CASE n % 10 WHEN 0 THEN 1 WHEN 3 THEN 2 WHEN 6 THEN 6 WHEN 7 THEN 5 ELSE 4 END,"
    "  CASE n % 10 WHEN 0 THEN NULL WHEN 3 THEN 'Неверное время.'"
    "   WHEN 6 THEN format('Код карты: %s-%s.', n % 5000 / 100, 10000 + n % 5000)"
    "   ELSE format('Концентрация: 0.%s мг/л. Код карты: %s-%s.', lpad((n % 90)::text, 2, '0'),"
    "               n % 5000 / 100, 10000 + n % 5000) END,"
    "  CASE WHEN n % 10 IN (0, 3, 6) THEN NULL ELSE (n % 90)::float8 / 100.0::float8 END,"
    "  n + 1"
    " FROM generate_series(0::bigint, ?::bigint - 1) AS s(n)");

} // namespace vrd::bench
