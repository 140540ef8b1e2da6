// The engine's side files of a database (rollback journal, write-ahead log
// and its index) hold rows too: they take the database's mode whatever the
// umask, so a private or a group's database leaks nothing through them.

#include "tests/support/filemodes.h"
#include "statistic/core/sqliteteststore.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

using vrd::statistic::SqliteTestStore;
using vrd::statistic::TestRow;

namespace {

using vrd::testing::ModeOf;
using vrd::testing::ScopedUmask;

} // namespace

TEST(DatabaseSideFiles, TakeTheDatabasesModeWhateverTheUmask)
{
    const struct group *primary = ::getgrgid(::getegid());
    ASSERT_NE(primary, nullptr);
    const struct {
        const char *name;
        mode_t mask;
        QString group;
        const char *mode;
    } cases[] = {
        {"private database, umask 000", 0, {}, "600"},
        {"group's database, umask 077", 077, QString::fromLocal8Bit(primary->gr_name), "660"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("stat.mdb"));
        const ScopedUmask umask(c.mask);
        QString error;
        ASSERT_TRUE(SqliteTestStore::CreateDatabase(path, &error, c.group)) << error.toStdString();
        EXPECT_EQ(ModeOf(path), c.mode);
        {
            // The store keeps its write-ahead log while it is open.
            SqliteTestStore store;
            ASSERT_TRUE(store.Open(path, &error)) << error.toStdString();
            TestRow row;
            row.DeviceID = QStringLiteral("012345");
            row.SerialNo = 1;
            row.DateTime = 46082.5;
            row.Event = QStringLiteral("Включение.");
            int stored = 0;
            ASSERT_TRUE(store.StoreBlock({row}, &stored, &error)) << error.toStdString();
            EXPECT_EQ(ModeOf(path + QStringLiteral("-wal")), c.mode);
            EXPECT_EQ(ModeOf(path + QStringLiteral("-shm")), c.mode);
        }
        // A rollback journal exists while a transaction writes.
        const QString name = QStringLiteral("side-files");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(path);
            ASSERT_TRUE(db.open());
            QSqlQuery query(db);
            ASSERT_TRUE(query.exec(QStringLiteral("PRAGMA journal_mode = DELETE")));
            query.finish();
            ASSERT_TRUE(query.exec(QStringLiteral("BEGIN")));
            ASSERT_TRUE(query.exec(QStringLiteral("DELETE FROM Tests"))) << query.lastError().text().toStdString();
            EXPECT_EQ(ModeOf(path + QStringLiteral("-journal")), c.mode);
            query.exec(QStringLiteral("ROLLBACK"));
        }
        QSqlDatabase::removeDatabase(name);
        EXPECT_EQ(ModeOf(path), c.mode);
    }
}
