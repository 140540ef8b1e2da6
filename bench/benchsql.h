#pragma once

// Filling and dropping the benches' own `Tests` with one statement, on an
// SQLite file or on a PostgreSQL server.

#include "statistic/core/pglocation.h"
#include "statistic/core/pgteststore.h"
#include "statistic/core/sqliteteststore.h"
#include "statistic/core/storefactory.h"

#include <QSqlError>
#include <QSqlQuery>

#include <QStringList>

#include <cstdio>
#include <cstring>
#include <memory>

namespace vrd::bench {

// Runs `sql` with `values` bound; says on stderr why it failed.
inline bool RunSql(QSqlQuery &query, const QString &sql, const QVariantList &values = {})
{
    bool ok = values.isEmpty() ? query.exec(sql) : query.prepare(sql);
    if (ok && !values.isEmpty()) {
        for (int i = 0; i < values.size(); ++i)
            query.bindValue(i, values.at(i));
        ok = query.exec();
    }
    if (!ok)
        std::fprintf(stderr, "%s: %s\n", qPrintable(sql.left(60)), qPrintable(query.lastError().text()));
    query.finish();
    return ok;
}

// Makes `Tests` hold what the engine's fill statement inserts and nothing else.
inline bool FillTests(statistic::TestStore &store, const QString &sqliteFill, const QString &pgFill,
                      const QVariantList &values)
{
    if (auto *pg = dynamic_cast<statistic::PgTestStore *>(&store)) {
        QSqlQuery query(pg->Database());
        // Stored counters go above the filled ones, as after an import; the
        // table is analysed as the server's autovacuum would have done.
        return RunSql(query, QStringLiteral("TRUNCATE Tests RESTART IDENTITY")) && RunSql(query, pgFill, values)
            && RunSql(query, QStringLiteral("SELECT setval('tests_counter_seq', (SELECT MAX(Counter) FROM Tests))"))
            && RunSql(query, QStringLiteral("VACUUM ANALYZE Tests"));
    }
    auto *sqlite = dynamic_cast<statistic::SqliteTestStore *>(&store);
    if (!sqlite)
        return false;
    QSqlQuery query(sqlite->Database());
    return RunSql(query, QStringLiteral("BEGIN")) && RunSql(query, QStringLiteral("DELETE FROM Tests"))
        && RunSql(query, sqliteFill, values) && RunSql(query, QStringLiteral("COMMIT"));
}

// The bench's own Tests on the server goes away with its sequence.
inline void DropServerTests(const QString &uri)
{
    std::unique_ptr<statistic::TestStore> store = statistic::OpenTestStore(uri, nullptr);
    if (auto *pg = dynamic_cast<statistic::PgTestStore *>(store.get())) {
        QSqlQuery query(pg->Database());
        RunSql(query, QStringLiteral("DROP TABLE Tests"));
    }
}

// The server of `--pg URI` (else VRD_BENCH_PG) among the arguments; the
// others go to `rest`. The password never stays in the process list.
inline QString ServerArgument(int argc, char *argv[], QStringList *rest)
{
    QString uri = qEnvironmentVariable("VRD_BENCH_PG");
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--pg") == 0 && i + 1 < argc) {
            uri = QString::fromLocal8Bit(argv[++i]);
            statistic::PgLocation::MaskPassword(argv[i]);
        } else {
            rest->append(QString::fromLocal8Bit(argv[i]));
        }
    }
    return uri;
}

} // namespace vrd::bench
