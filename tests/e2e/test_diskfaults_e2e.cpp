// The database file misbehaving under a download: read-only, held locked by
// someone else, truncated, corrupted, or the disk filling up. Each gives a
// clear message, never a crash, and no row stored before is lost.

#include "tests/support/processes.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace {

struct DiskFaults : ::testing::Test {
    QTemporaryDir dir;
    QString db;
    QString port;
    std::unique_ptr<SimProcess> sim;

    void SetUp() override
    {
        db = dir.filePath(QStringLiteral("stat.mdb"));
        port = dir.filePath(QStringLiteral("tty"));
        ASSERT_EQ(VrdStat({QStringLiteral("init-db"), db}).exitCode, 0);
        sim = std::make_unique<SimProcess>(port, Scenario(QStringLiteral("000321"), 0, 600, 5, QStringLiteral("4,5")));
        ASSERT_TRUE(sim->Ready());
    }

    QStringList DownloadArgs() const
    {
        return {QStringLiteral("download"), QStringLiteral("--port"), port, QStringLiteral("--db"), db};
    }

    int Rows()
    {
        const ProgramRun list = VrdStat({QStringLiteral("list"), QStringLiteral("--csv"), QStringLiteral("--db"), db});
        EXPECT_EQ(list.exitCode, 0) << list.err.toStdString();
        return static_cast<int>(list.out.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts).size()) - 1;
    }
};

} // namespace

TEST_F(DiskFaults, ReadOnlyDatabaseIsRefusedClearly)
{
    ASSERT_TRUE(QFile::setPermissions(db, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    const ProgramRun run = VrdStat(DownloadArgs());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(db)) << run.err.toStdString();
}

TEST_F(DiskFaults, DatabaseLockedLongerThanAMoment)
{
    // Another program holds the write lock for longer than our patience.
    {
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
        other.setDatabaseName(db);
        ASSERT_TRUE(other.open());
        QSqlQuery lock(other);
        ASSERT_TRUE(lock.exec(QStringLiteral("BEGIN EXCLUSIVE")));
        QElapsedTimer timer;
        timer.start();
        const ProgramRun run = VrdStat(DownloadArgs());
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.err.contains(QStringLiteral("locked"), Qt::CaseInsensitive)) << run.err.toStdString();
        EXPECT_GE(timer.elapsed(), 4000);   // it waited a while before giving up
        EXPECT_LT(timer.elapsed(), 30000);  // and did give up
        lock.exec(QStringLiteral("ROLLBACK"));
        other.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("other"));
    // Once the other program lets go, the download works.
    EXPECT_EQ(VrdStat(DownloadArgs()).exitCode, 0);
    EXPECT_EQ(Rows(), 600);
}

TEST_F(DiskFaults, TruncatedOrCorruptedFileGivesAMessage)
{
    ASSERT_EQ(VrdStat(DownloadArgs()).exitCode, 0);
    QFile file(db);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray good = file.readAll();
    file.close();
    ASSERT_GT(good.size(), 8192);

    struct Damage { const char *name; QByteArray bytes; };
    QByteArray corrupted = good;
    for (qsizetype i = 4096; i < corrupted.size(); i += 97)
        corrupted[i] = static_cast<char>(corrupted[i] ^ 0x5A);
    const std::vector<Damage> cases = {
        {"truncated to its header", good.left(100)},
        {"truncated in the middle", good.left(good.size() / 2)},
        {"pages scrambled", corrupted},
    };
    for (const Damage &d : cases) {
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(d.bytes);
        file.close();
        const ProgramRun list = VrdStat({QStringLiteral("list"), QStringLiteral("--db"), db});
        const ProgramRun download = VrdStat(DownloadArgs());
        // Either refused at once or failing on the first damaged page read:
        // a message and status 1, not a crash.
        for (const ProgramRun &run : {list, download}) {
            EXPECT_TRUE(run.exitCode == 0 || run.exitCode == 1) << d.name << " " << run.exitCode;
            if (run.exitCode != 0) {
                EXPECT_FALSE(run.err.trimmed().isEmpty()) << d.name;
            }
        }
        EXPECT_NE(list.exitCode, 0) << d.name;
    }
}

TEST_F(DiskFaults, DiskFullWhileStoringKeepsEarlierBlocks)
{
    // The database may grow by a little only: the writes after that fail like
    // on a full disk (the size limit's signal is ignored, so writes see EFBIG).
    QFile file(db);
    const qint64 limit = file.size() + 64 * 1024;
    QProcess process;
    process.setChildProcessModifier([limit] {
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit rl{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
        ::setrlimit(RLIMIT_FSIZE, &rl);
    });
    process.start(VrdStatPath(), DownloadArgs());
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 1);
    const QString err = QString::fromUtf8(process.readAllStandardError());
    // The Russian message once, the engine's own (English) words after it on the same line.
    const QString prefix = QStringLiteral("Ошибка записи в базу данных: ");
    EXPECT_EQ(err.count(QStringLiteral("Ошибка записи в базу данных")), 1) << err.toStdString();
    const qsizetype at = err.indexOf(prefix);
    ASSERT_GE(at, 0) << err.toStdString();
    const QString engine = err.mid(at + prefix.size()).section(QLatin1Char('\n'), 0, 0);
    EXPECT_TRUE(engine.contains(QStringLiteral("full"), Qt::CaseInsensitive)
                || engine.contains(QStringLiteral("I/O"), Qt::CaseInsensitive))
        << err.toStdString();

    const int kept = Rows();
    EXPECT_GT(kept, 0);
    EXPECT_LT(kept, 600);
    EXPECT_EQ(kept % 15, 0);
    // Room again: the rest comes with no gap and no duplicate.
    EXPECT_EQ(VrdStat(DownloadArgs()).exitCode, 0);
    EXPECT_EQ(Rows(), 600);
}

// Rows stored twice by another program: every command still opens the file,
// the first one says once that nothing is lost, and downloads go on.
TEST_F(DiskFaults, RepeatedRowsAreKeptAndToldOnce)
{
    ASSERT_EQ(VrdStat(DownloadArgs()).exitCode, 0);
    {
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("repeats"));
        other.setDatabaseName(db);
        ASSERT_TRUE(other.open());
        QSqlQuery query(other);
        ASSERT_TRUE(query.exec(QStringLiteral("DROP INDEX Tests_Identity")));
        ASSERT_TRUE(query.exec(QStringLiteral("INSERT INTO Tests SELECT * FROM Tests WHERE rowid <= 5")));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("repeats"));

    const QString note = QStringLiteral("повторяющиеся записи");
    const ProgramRun first = VrdStat({QStringLiteral("list"), QStringLiteral("--db"), db});
    EXPECT_EQ(first.exitCode, 0) << first.err.toStdString();
    EXPECT_EQ(first.err.count(note), 1) << first.err.toStdString();
    EXPECT_EQ(Rows(), 605);
    const ProgramRun again = VrdStat({QStringLiteral("list"), QStringLiteral("--db"), db});
    EXPECT_FALSE(again.err.contains(note)) << again.err.toStdString();
    EXPECT_EQ(VrdStat(DownloadArgs()).exitCode, 0);
    EXPECT_EQ(Rows(), 605);
}

// A disk that fills up under the file being written: every command names the
// folder without room, leaves no partial file behind and keeps what the
// database held before.
TEST_F(DiskFaults, FullDiskNamesTheFolderAndLeavesNothingHalfWritten)
{
    if (DiskFullAfter(dir.path(), 0).isEmpty())
        GTEST_SKIP() << "the full-disk library cannot be preloaded in this build";
    ASSERT_EQ(VrdStat(DownloadArgs()).exitCode, 0);
    const QString exchange = dir.filePath(QStringLiteral("rows.mdb"));
    ASSERT_EQ(VrdStat({QStringLiteral("export"), exchange, QStringLiteral("--db"), db}).exitCode, 0);

    struct Case {
        const char *name;
        QStringList args;   // FULL stands for the folder that fills up, DB for its database
        qint64 room;        // bytes that still fit
        bool databaseInFolder;
    };
    const std::vector<Case> cases = {
        {"download", {"download", "--port", port, "--db", "DB"}, 96 * 1024, true},
        {"import", {"import", exchange, "--db", "DB"}, 16 * 1024, true},
        {"export", {"export", "FULL/rows.mdb", "--db", db}, 16 * 1024, false},
        {"report pdf", {"report", "--pdf", "FULL/report.pdf", "--db", db}, 16 * 1024, false},
        {"report xlsx", {"report", "--xlsx", "FULL/report.xlsx", "--db", db}, 16 * 1024, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir full;
        const QString folderDb = full.filePath(QStringLiteral("stat.mdb"));
        if (c.databaseInFolder) {
            ASSERT_EQ(VrdStat({QStringLiteral("init-db"), folderDb}).exitCode, 0);
        }
        QStringList args = c.args;
        args.replaceInStrings(QStringLiteral("FULL"), full.path());
        args.replaceInStrings(QRegularExpression(QStringLiteral("^DB$")), folderDb);
        const QStringList before = QDir(full.path()).entryList(QDir::Files | QDir::Hidden);

        const ProgramRun run = RunProgram(VrdStatPath(), args, DiskFullAfter(full.path(), c.room));
        EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QStringLiteral("Недостаточно места на диске: ") + full.path()))
            << run.err.toStdString();
        // Neither the engine's nor the spreadsheet library's words for it in
        // our messages (the library also prints its own "[ERROR]" lines).
        for (const QString &line : run.err.split(QLatin1Char('\n'))) {
            if (line.startsWith(QStringLiteral("[ERROR]")))
                continue;
            for (const char *foreign : {"full", "Unable", "Zip", "Невозможно получить строку"})
                EXPECT_FALSE(line.contains(QString::fromUtf8(foreign), Qt::CaseInsensitive)) << line.toStdString();
        }
        if (c.databaseInFolder) {
            // The engine's own files may stay beside the database; nothing else comes.
            QStringList after = QDir(full.path()).entryList(QDir::Files | QDir::Hidden);
            for (const char *own : {"stat.mdb-journal", "stat.mdb-wal", "stat.mdb-shm"})
                after.removeAll(QString::fromLatin1(own));
            EXPECT_EQ(after, before);
            const ProgramRun list = VrdStat({QStringLiteral("list"), QStringLiteral("--csv"), QStringLiteral("--db"), folderDb});
            ASSERT_EQ(list.exitCode, 0) << list.err.toStdString();
            const qsizetype kept = list.out.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts).size() - 1;
            // A download keeps the blocks stored before the disk filled; an import is all or nothing.
            if (QLatin1String(c.name) == QLatin1String("download"))
                EXPECT_GT(kept, 0);
            else
                EXPECT_EQ(kept, 0);
            EXPECT_LT(kept, 600);
        } else {
            EXPECT_EQ(QDir(full.path()).entryList(QDir::Files | QDir::Hidden), before);
        }
    }
}
