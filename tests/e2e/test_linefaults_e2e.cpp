// Faults on the line during a download: each ends with the right message (or
// none, for a failing block), within the link's time limits, keeps the rows of
// the blocks before it, and the next download completes the log with no gap
// and no duplicate.

#include "tests/support/processes.h"

#include <QTemporaryDir>
#include <QProcess>
#include <QSet>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

struct LineFault {
    const char *name;
    QStringList simOptions;   // faults for the first simulator
    int killSimAfterMs;       // > 0: the simulator dies during the download
    const char *message;      // on standard error of the failed download
    const char *reason;       // a line of its own that says why (null: the reason varies)
    int rowsKept;             // after the failed download; -1: some whole blocks
    bool sameSimulatorAfter;  // the next download talks to the same, now healthy, simulator
};

int Count(const QString &csv)
{
    return static_cast<int>(csv.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts).size()) - 1;
}

} // namespace

TEST(LineFaultsE2E, EachFaultKeepsEarlierBlocksAndTheNextDownloadCompletes)
{
    // 60 entries of equal length come in four blocks of 15 (requests E6 #1..#4).
    const int total = 60;
    const QString log = Scenario(QStringLiteral("000555"), 500, total, 4, QStringLiteral("4,5"));
    const std::vector<LineFault> cases = {
        {"no answer to the third block", {QStringLiteral("--fault"), QStringLiteral("none@E6#3")}, 0,
         "Блок записей не получен", "\nНет ответа от терминала\n", 30, false},
        {"wrong sum on the third block", {QStringLiteral("--fault"), QStringLiteral("sum@E6#3")}, 0,
         "Блок записей не получен", "\nНеверная контрольная сумма ответа\n", 30, false},
        {"third block cut short", {QStringLiteral("--fault"), QStringLiteral("cut:20@E6#3")}, 0,
         "Блок записей не получен", "\nОтвет оборван: получено ", 30, false},
        {"noise before the second block", {QStringLiteral("--fault"), QStringLiteral("noise:3@E6#2")}, 0,
         "Блок записей не получен", nullptr, 15, false},
        {"noise before the serial number", {QStringLiteral("--fault"), QStringLiteral("noise:3@C2#1")}, 0,
         "Ошибка получения параметров подключенного устройства!", nullptr, 0, true},
        {"wrong marker on the range", {QStringLiteral("--fault"), QStringLiteral("marker@E2#1")}, 0,
         "Ошибка получения параметров БД устройства!", "\nНеверный ответ: ", 0, true},
        // The late answer lands in the queue after the client gave up; the
        // next download on the same port must not take it for its own.
        {"late answer left in the queue", {QStringLiteral("--fault"), QStringLiteral("late:10600@E6#2")}, 0,
         "Блок записей не получен", "\nНет ответа от терминала\n", 15, true},
        {"simulator killed mid-download", {QStringLiteral("--baud"), QStringLiteral("38400")}, 150,
         nullptr, nullptr, -1, false},
    };

    for (const LineFault &c : cases) {
        QTemporaryDir dir;
        const QString db = dir.filePath(QStringLiteral("stat.mdb"));
        const QString port = dir.filePath(QStringLiteral("tty"));
        ASSERT_EQ(VrdStat({QStringLiteral("init-db"), db}).exitCode, 0);
        const QStringList download{QStringLiteral("download"), QStringLiteral("--port"), port,
                                   QStringLiteral("--db"), db};
        const QStringList list{QStringLiteral("list"), QStringLiteral("--csv"), QStringLiteral("--db"), db};

        auto faulty = std::make_unique<SimProcess>(port, log, c.simOptions);
        ASSERT_TRUE(faulty->Ready()) << c.name;
        ProgramRun failed;
        if (c.killSimAfterMs > 0) {
            QProcess process;
            process.start(VrdStatPath(), download);
            ASSERT_TRUE(process.waitForStarted());
            QThread::msleep(c.killSimAfterMs);
            faulty->Kill();
            ASSERT_TRUE(process.waitForFinished(25000)) << c.name;
            failed.exitCode = process.exitCode();
            failed.err = QString::fromUtf8(process.readAllStandardError());
        } else {
            failed = VrdStat(download);
        }
        EXPECT_EQ(failed.exitCode, 1) << c.name << failed.err.toStdString();
        if (c.message) {
            EXPECT_TRUE(failed.err.contains(QString::fromUtf8(c.message))) << c.name << ": " << failed.err.toStdString();
        }
        if (c.reason) {
            EXPECT_TRUE(failed.err.contains(QString::fromUtf8(c.reason))) << c.name << ": " << failed.err.toStdString();
        }
        const int kept = Count(VrdStat(list).out);
        if (c.rowsKept >= 0)
            EXPECT_EQ(kept, c.rowsKept) << c.name;
        else
            EXPECT_EQ(kept % 15, 0) << c.name;

        std::unique_ptr<SimProcess> healthy;
        if (c.sameSimulatorAfter) {
            QThread::msleep(1000);  // the late answer, if any, arrives meanwhile
        } else {
            faulty.reset();
            healthy = std::make_unique<SimProcess>(port, log);
            ASSERT_TRUE(healthy->Ready()) << c.name;
        }
        const ProgramRun next = VrdStat(download);
        EXPECT_EQ(next.exitCode, 0) << c.name << ": " << next.err.toStdString();
        const QStringList rows = VrdStat(list).out.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts).mid(1);
        EXPECT_EQ(rows.size(), total) << c.name;
        QSet<QString> entries;
        for (const QString &row : rows)
            entries.insert(row.section(QLatin1Char(','), 0, 1));
        EXPECT_EQ(entries.size(), total) << c.name;
    }
}
