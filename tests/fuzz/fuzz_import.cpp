// Arbitrary files offered for import: never a crash, never endless work
// (views, virtual tables and the like are in the seed corpus), and either
// the whole file's new rows go in or Tests stays as it was.

#include "statistic/core/exchangefile.h"
#include "statistic/core/sqliteteststore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

struct Harness {
    QTemporaryDir dir;
    vrd::statistic::SqliteTestStore store;
    QString file;

    Harness()
    {
        QString error;
        const QString db = dir.filePath(QStringLiteral("stat.mdb"));
        if (!vrd::statistic::SqliteTestStore::CreateDatabase(db, &error) || !store.Open(db, &error))
            std::abort();
        file = dir.filePath(QStringLiteral("exchange.mdb"));
    }

    qint64 Rows()
    {
        QSqlQuery query(store.Database());
        if (!query.exec(QStringLiteral("SELECT COUNT(*) FROM Tests")) || !query.next())
            std::abort();
        return query.value(0).toLongLong();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_import";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static Harness harness;

    // Each input alone: no log or journal of an earlier one beside it.
    for (const char *suffix : {"-wal", "-shm", "-journal"})
        QFile::remove(harness.file + QLatin1String(suffix));
    QFile file(harness.file);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    file.write(reinterpret_cast<const char *>(data), static_cast<qint64>(size));
    file.close();

    const vrd::statistic::ExchangeFile::ImportResult result =
        vrd::statistic::ExchangeFile::Import(harness.store, harness.file);
    const qint64 rows = harness.Rows();
    if (!result.ok && rows != 0)
        std::abort();  // a failed import left rows behind
    if (result.ok && (rows != result.added || result.added > result.total))
        std::abort();
    QSqlQuery clear(harness.store.Database());
    clear.exec(QStringLiteral("DELETE FROM Tests"));
    return 0;
}
