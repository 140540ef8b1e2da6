// A report is written under a temporary name and takes the file's place only
// when complete: a rendering that fails or is cancelled on the way leaves an
// earlier report of that name exactly as it was, and nothing else behind.

#include "statistic/report/reportrenderer.h"
#include "tests/support/otheraccount.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>

using namespace vrd::report;
using vrd::statistic::TestRow;

namespace {

// Gives a few rows, then fails as a store that lost its file would.
class FailingRows : public ReportRows
{
public:
    bool ForEach(const std::function<bool(const TestRow &)> &each, QString *error) override
    {
        for (int i = 1; i <= 3; ++i) {
            TestRow row;
            row.DeviceID = QStringLiteral("012345");
            row.SerialNo = i;
            row.DateTime = 46082.5 + i;
            row.Event = QStringLiteral("Включение.");
            if (!each(row))
                return true;
        }
        if (++m_walks < m_failingWalk)
            return true;
        *error = QStringLiteral("база данных недоступна");
        return false;
    }

    explicit FailingRows(int failingWalk) : m_failingWalk(failingWalk) {}

private:
    int m_walks = 0;
    int m_failingWalk;
};

} // namespace

using Write = RenderResult (*)(const ReportRenderer &, const QString &, ReportRows &, QString *, const Progress &);
const Write pdf = [](const ReportRenderer &r, const QString &path, ReportRows &rows, QString *e,
                     const Progress &progress) { return r.WritePdf(path, rows, {}, e, nullptr, progress); };
const Write xlsx = [](const ReportRenderer &r, const QString &path, ReportRows &rows, QString *e,
                      const Progress &progress) { return r.WriteXlsx(path, rows, {}, e, nullptr, progress); };

class ReportFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString error;
        m_report = ReportTemplate::Load(QStringLiteral(VRD_SOURCE_DIR "/resources/report.fr3"), &error);
        ASSERT_TRUE(m_report) << error.toStdString();
    }

    std::optional<ReportTemplate> m_report;
};

TEST_F(ReportFiles, FailedOrCancelledRenderingKeepsTheEarlierFile)
{
    QString error;
    const ReportRenderer renderer(*m_report);
    const struct {
        const char *name;
        int failingWalk;   // the PDF walks the rows twice: counting the pages, then painting
        bool cancel;       // the progress asks to stop instead
        Write write;
    } cases[] = {
        {"pdf, failing while counting pages", 1, false, pdf},
        {"pdf, failing while painting", 2, false, pdf},
        {"pdf, cancelled", 99, true, pdf},
        {"xlsx, failing", 1, false, xlsx},
        {"xlsx, cancelled", 99, true, xlsx},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("week.out"));
        {
            QFile old(path);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("an earlier report");
        }
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);

        FailingRows rows(c.failingWalk);
        error.clear();
        const Progress stop = [](qint64, qint64) { return false; };
        if (c.cancel) {
            EXPECT_EQ(c.write(renderer, path, rows, &error, stop), RenderResult::Cancelled);
        } else {
            EXPECT_EQ(c.write(renderer, path, rows, &error, {}), RenderResult::Failed);
            EXPECT_TRUE(error.contains(QStringLiteral("база данных недоступна"))) << error.toStdString();
        }

        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        EXPECT_EQ(old.readAll(), QByteArray("an earlier report"));
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, mode_t(0640));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("week.out")});
    }
}

// A shared exchange folder, writable by every account and not sticky:
// another account, watching it, swaps each temporary a report makes for a
// link to a file of its own. The rows never go into that file, and a report
// the swap spoiled says so instead of reporting success.
TEST_F(ReportFiles, ReportsIntoAFolderOthersWriteCannotBeTakenOver)
{
    if (!vrd::testing::CanActAsAnotherAccount())
        GTEST_SKIP() << "acting as a second account needs root";
    QString error;
    const ReportRenderer renderer(*m_report);

    const struct {
        const char *name;
        Write write;
    } cases[] = {{"pdf", pdf}, {"xlsx", xlsx}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString shared = vrd::testing::MakeSharedFolder(dir.path());
        ASSERT_FALSE(shared.isEmpty());
        const vrd::testing::TemporarySwapper other(shared, "week.out");
        ASSERT_TRUE(other.Watching());

        const QString path = shared + QStringLiteral("/week.out");
        // The other account wins the race every time: once there is a
        // temporary, the rows are written only after it has been swapped.
        const Progress swapped = [&shared](qint64, qint64) {
            for (int wait = 0; wait < 300; ++wait) {
                bool made = false;
                for (const QFileInfo &entry : QDir(shared).entryInfoList(QDir::Hidden | QDir::System | QDir::Files)) {
                    if (!entry.fileName().startsWith(QStringLiteral(".week.out.")))
                        continue;
                    if (entry.isSymLink())
                        return true;
                    made = true;
                }
                if (!made)
                    return true;
                QThread::msleep(10);
            }
            return true;
        };
        for (int attempt = 0; attempt < 3; ++attempt) {
            SCOPED_TRACE(attempt);
            FailingRows rows(99);
            error.clear();
            const RenderResult result = c.write(renderer, path, rows, &error, swapped);
            EXPECT_EQ(QFileInfo(other.Bait()).size(), 0) << "the rows went into the other account's file";
            if (result == RenderResult::Done) {
                struct stat placed {};
                ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &placed), 0);
                EXPECT_TRUE(S_ISREG(placed.st_mode));
                EXPECT_EQ(placed.st_uid, 0u);
            } else {
                EXPECT_EQ(result, RenderResult::Failed);
                EXPECT_TRUE(error.contains(path)) << error.toStdString();
            }
        }
    }
}

// An export into a shared folder builds its file in a private folder of the
// user's temporary folder first. One that was killed half-way leaves that
// folder; the next export removes it, and leaves alone one an export still
// works in and one made a moment ago.
TEST_F(ReportFiles, AKilledExportsPrivateFolderIsRemovedByTheNextOne)
{
    QTemporaryDir temporary;
    QTemporaryDir dir;
    ASSERT_TRUE(temporary.isValid() && dir.isValid());
    const QByteArray oldTemporary = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(temporary.path()));
    const QString shared = vrd::testing::MakeSharedFolder(dir.path());
    ASSERT_FALSE(shared.isEmpty());

    const auto leave = [&](const QString &name, bool old) {
        const QString folder = temporary.filePath(name);
        EXPECT_TRUE(QDir(temporary.path()).mkdir(name));
        QFile half(folder + QStringLiteral("/week.out"));
        EXPECT_TRUE(half.open(QIODevice::WriteOnly));
        half.write("half a workbook");
        half.close();
        if (old) {
            const struct timeval times[2] = {{1700000000, 0}, {1700000000, 0}};
            EXPECT_EQ(::utimes(QFile::encodeName(folder).constData(), times), 0);
        }
        return folder;
    };
    const QString killed = leave(QStringLiteral("vrd-export-AAAAAA"), true);
    const QString busy = leave(QStringLiteral("vrd-export-BBBBBB"), true);
    const QString fresh = leave(QStringLiteral("vrd-export-CCCCCC"), false);
    const int held = ::open(QFile::encodeName(busy).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);

    const ReportRenderer renderer(*m_report);
    FailingRows rows(99);
    QString error;
    EXPECT_EQ(xlsx(renderer, shared + QStringLiteral("/week.out"), rows, &error, {}), RenderResult::Done)
        << error.toStdString();
    ::close(held);
    qputenv("TMPDIR", oldTemporary);
    EXPECT_FALSE(QFileInfo::exists(killed));
    EXPECT_TRUE(QFileInfo::exists(busy));
    EXPECT_TRUE(QFileInfo::exists(fresh));
    // Its own is gone as well.
    EXPECT_EQ(QDir(temporary.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 2);
}
