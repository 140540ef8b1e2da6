// Test results are personal data: every file vrd-stat writes with rows is
// its owner's only (0600) whatever the umask, a group's database is 0660 and
// the group's, a replaced file keeps its owner, group and mode, and a database
// every account may read is opened with one warning.

#include "tests/support/processes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <grp.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// vrd-stat under the umask `mask` (set in the child only).
ProgramRun VrdStatUnder(const QStringList &args, mode_t mask)
{
    QProcess process;
    process.setChildProcessModifier([mask] { ::umask(mask); });
    process.start(VrdStatPath(), args);
    return FinishProgram(process, 60000);
}

struct stat Stat(const QString &path)
{
    struct stat info {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info;
}

mode_t Mode(const QString &path)
{
    return Stat(path).st_mode & 07777;
}

std::string Octal(mode_t mode)
{
    return QString::number(mode, 8).toStdString();
}

struct Group {
    QString name;
    gid_t gid;
};

std::optional<Group> Named(gid_t gid)
{
    const struct group *entry = ::getgrgid(gid);
    if (!entry)
        return std::nullopt;
    return Group{QString::fromLocal8Bit(entry->gr_name), gid};
}

// A group the user may give files to, other than the one new files get
// anyway when there is one: a supplementary group, any group for root, else
// the primary group.
std::optional<Group> UsableGroup()
{
    gid_t groups[256];
    const int count = ::getgroups(256, groups);
    for (int i = 0; i < count; ++i)
        if (groups[i] != ::getegid())
            if (auto group = Named(groups[i]))
                return group;
    if (::geteuid() == 0)
        for (const char *name : {"users", "adm", "daemon", "nogroup"})
            if (const struct group *entry = ::getgrnam(name))
                return Group{QString::fromLatin1(name), entry->gr_gid};
    return Named(::getegid());
}

// A database holding one row, and the place for the files the commands write.
struct FileModesE2E : ::testing::Test {
    QTemporaryDir dir;
    QString db;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        db = dir.filePath(QStringLiteral("stat.mdb"));
        const ProgramRun init = VrdStatUnder({QStringLiteral("init-db"), db}, 022);
        ASSERT_EQ(init.exitCode, 0) << init.err.toStdString();
        const QString name = QStringLiteral("filemodes-fill");
        {
            QSqlDatabase sql = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            sql.setDatabaseName(db);
            ASSERT_TRUE(sql.open());
            QSqlQuery query(sql);
            ASSERT_TRUE(query.prepare(QStringLiteral("INSERT INTO Tests (DeviceID, SerialNo, DateTime, Event, EventCode,"
                                                     " Info, Result, Counter) VALUES (?, ?, ?, ?, ?, ?, ?, ?)")));
            for (const QVariant &value : QVariantList{QStringLiteral("012345"), 1, 46082.5,
                                                      QStringLiteral("Результат выше порога."), 5,
                                                      QStringLiteral("0.35 мг/л"), 0.35, 1})
                query.addBindValue(value);
            ASSERT_TRUE(query.exec()) << query.lastError().text().toStdString();
        }
        QSqlDatabase::removeDatabase(name);
        ASSERT_EQ(Mode(db), mode_t(0600));
    }

    // Nothing but the named files: no temporary file stays behind.
    void ExpectOnly(const QStringList &names)
    {
        QStringList found = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
        found.sort();
        QStringList expected = names;
        expected.sort();
        EXPECT_EQ(found, expected);
    }
};

// The commands that write rows to a new file; FILE and DB stand for the paths.
struct Creating {
    const char *name;
    QStringList args;
    const char *suffix;
};

const QList<Creating> kCreating = {
    {"init-db", {"init-db", "FILE"}, "mdb"},
    {"export", {"export", "FILE", "--db", "DB"}, "mdb"},
    {"report pdf", {"report", "--pdf", "FILE", "--db", "DB"}, "pdf"},
    {"report xlsx", {"report", "--xlsx", "FILE", "--db", "DB"}, "xlsx"},
};

QStringList Arguments(QStringList args, const QString &file, const QString &db)
{
    args.replaceInStrings(QRegularExpression(QStringLiteral("^FILE$")), file);
    args.replaceInStrings(QRegularExpression(QStringLiteral("^DB$")), db);
    return args;
}

} // namespace

TEST_F(FileModesE2E, NewFilesAreTheOwnersOnlyWhateverTheUmask)
{
    QStringList written = {QStringLiteral("stat.mdb")};
    for (const mode_t mask : {mode_t(0), mode_t(022)}) {
        for (const Creating &c : kCreating) {
            SCOPED_TRACE(std::string(c.name) + ", umask " + Octal(mask));
            const QString name = QStringLiteral("%1-%2.%3")
                                     .arg(QString::fromLatin1(c.name).replace(QLatin1Char(' '), QLatin1Char('-')))
                                     .arg(mask, 3, 8, QLatin1Char('0'))
                                     .arg(QLatin1String(c.suffix));
            const QString file = dir.filePath(name);
            const ProgramRun run = VrdStatUnder(Arguments(c.args, file, db), mask);
            ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
            EXPECT_EQ(Octal(Mode(file)), Octal(0600));
            written << name;
        }
    }
    ExpectOnly(written);
}

TEST_F(FileModesE2E, ReplacedFilesKeepTheirOwnerGroupAndMode)
{
    const std::optional<Group> group = UsableGroup();
    for (const Creating &c : kCreating.mid(1)) {
        SCOPED_TRACE(c.name);
        const QString file = dir.filePath(QStringLiteral("old.") + QLatin1String(c.suffix));
        {
            QFile old(file);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("an earlier file");
        }
        ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0640), 0);
        if (group) {
            ASSERT_EQ(::chown(QFile::encodeName(file).constData(), uid_t(-1), group->gid), 0);
        }
        const struct stat before = Stat(file);

        QStringList args = Arguments(c.args, file, db);
        if (args.first() == QLatin1String("export"))
            args << QStringLiteral("--force");
        const ProgramRun run = VrdStatUnder(args, 077);
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        const struct stat after = Stat(file);
        EXPECT_NE(after.st_ino, before.st_ino) << "written anew";
        EXPECT_EQ(Octal(after.st_mode & 07777), Octal(0640));
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_gid, before.st_gid);
        QFile::remove(file);
    }
    ExpectOnly({QStringLiteral("stat.mdb")});
}

TEST_F(FileModesE2E, GroupDatabaseIsTheGroupsWhateverTheUmask)
{
    const std::optional<Group> group = UsableGroup();
    if (!group)
        GTEST_SKIP() << "the user has no group with a name to give a database to";
    for (const mode_t mask : {mode_t(0), mode_t(022), mode_t(077)}) {
        SCOPED_TRACE("umask " + Octal(mask));
        const QString file = dir.filePath(QStringLiteral("shared-%1.mdb").arg(mask, 3, 8, QLatin1Char('0')));
        const ProgramRun run = VrdStatUnder({QStringLiteral("init-db"), QStringLiteral("--group"), group->name, file}, mask);
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        const struct stat info = Stat(file);
        EXPECT_EQ(Octal(info.st_mode & 07777), Octal(0660));
        EXPECT_EQ(info.st_gid, group->gid);
        // The group may read it; that is no reason for a warning.
        const ProgramRun list = VrdStatUnder({QStringLiteral("list"), QStringLiteral("--db"), file}, mask);
        EXPECT_EQ(list.exitCode, 0) << list.err.toStdString();
        EXPECT_EQ(list.err, QString());
    }
}

TEST_F(FileModesE2E, GroupThatCannotHaveTheDatabaseIsRefused)
{
    struct Case {
        const char *name;
        QString group;
        const char *message;
    };
    QList<Case> cases = {{"no such group", QStringLiteral("no-such-group-vrd"), "Группа no-such-group-vrd не найдена."}};
    // Only root may give a file to a group it is not in.
    if (::geteuid() != 0) {
        gid_t groups[256];
        const int count = ::getgroups(256, groups);
        const gid_t foreign = 0;
        if (::getegid() != foreign && std::find(groups, groups + qMax(count, 0), foreign) == groups + qMax(count, 0))
            if (const auto group = Named(foreign))
                cases.append({"a group the user is not in", group->name, "пользователь не входит в эту группу"});
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = dir.filePath(QStringLiteral("shared.mdb"));
        const ProgramRun run = VrdStatUnder({QStringLiteral("init-db"), QStringLiteral("--group"), c.group, file}, 022);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.message))) << run.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(file));
    }
}

TEST_F(FileModesE2E, DatabaseEveryAccountMayReadIsOpenedWithOneWarning)
{
    const struct {
        mode_t mode;
        bool warned;
    } cases[] = {{0600, false}, {0660, false}, {0644, true}, {0606, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE("mode " + Octal(c.mode));
        ASSERT_EQ(::chmod(QFile::encodeName(db).constData(), c.mode), 0);
        const ProgramRun run = VrdStatUnder({QStringLiteral("list"), QStringLiteral("--db"), db}, 022);
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_TRUE(run.out.contains(QStringLiteral("012345"))) << run.out.toStdString();
        EXPECT_EQ(run.err.count(QStringLiteral("chmod 600")), c.warned ? 1 : 0) << run.err.toStdString();
        if (c.warned) {
            EXPECT_TRUE(run.err.contains(QStringLiteral("могут читать все пользователи")) && run.err.contains(db))
                << run.err.toStdString();
        }
        // Reading never opens a file further.
        EXPECT_EQ(Octal(Mode(db)), Octal(c.mode));
    }
}
