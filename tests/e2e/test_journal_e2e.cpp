// vrd-stat status and history against vrd-sim: the journal a download leaves,
// and the exit status a monitoring system reads.

#include "tests/support/processes.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Fixture that gives each test its own temporary directory holding a freshly initialised database
// file and a path where the simulator opens its port.
struct JournalE2E : ::testing::Test {
    QTemporaryDir dir;
    QString db;
    QString port;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        db = dir.filePath(QStringLiteral("stat.mdb"));
        port = dir.filePath(QStringLiteral("ttyVRD"));
        // An ASSERT in SetUp ends the test before its body runs, so every test starts from a
        // database that init-db accepted.
        ASSERT_EQ(VrdStat({QStringLiteral("init-db"), db}).exitCode, 0);
    }

    ProgramRun Stat(const QString &command, const QStringList &extra = {})
    {
        // The command comes first, then --db with the fixture's file, then the extra options:
        // Stat("status", {"--csv"}) runs status --db <dir>/stat.mdb --csv.
        return VrdStat(QStringList{command, QStringLiteral("--db"), db} + extra);
    }

    // Runs `sql` on the file beside the programs.
    void Exec(const QString &sql, const QVariantList &values = {})
    {
        const QString name = QStringLiteral("journal-e2e-side");
        {
            QSqlDatabase side = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            side.setDatabaseName(db);
            ASSERT_TRUE(side.open());
            QSqlQuery query(side);
            ASSERT_TRUE(query.prepare(sql)) << query.lastError().text().toStdString();
            // Values bind by position, so their order must match the ? placeholders in `sql`.
            for (int i = 0; i < values.size(); ++i)
                query.bindValue(i, values.at(i));
            ASSERT_TRUE(query.exec()) << query.lastError().text().toStdString();
        }
        QSqlDatabase::removeDatabase(name);
    }

    // A terminal last collected `days` ago on another PC.
    void CollectedDaysAgo(const QString &device, int days)
    {
        // Started and Finished get the same moment, `days` before now in UTC;
        // CollectedDaysAgo(device, 10) sets both to ten days back.
        const QString when =
            QDateTime::currentDateTimeUtc().addDays(-days).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"));
        Exec(QStringLiteral("INSERT INTO Downloads (Started, Finished, DeviceID, Host, StoredRows, Outcome)"
                            " VALUES (?, ?, ?, 'other-pc', 5, 'stored')"),
             {when, when, device});
    }
};

} // namespace

TEST_F(JournalE2E, StatusExitsOneExactlyWhileATerminalIsOverdue)
{
    // The scenario gives terminal 004711 entries numbered from 100, 40 of them, so a download
    // stores records 100 to 139.
    SimProcess sim(port, Scenario(QStringLiteral("004711"), 100, 40));
    ASSERT_TRUE(sim.Ready());
    const ProgramRun download = Stat(QStringLiteral("download"), {QStringLiteral("--port"), port});
    ASSERT_EQ(download.exitCode, 0) << download.err.toStdString();

    ProgramRun status = Stat(QStringLiteral("status"), {QStringLiteral("--csv")});
    EXPECT_EQ(status.exitCode, 0) << status.out.toStdString() << status.err.toStdString();
    // Lines end in CRLF, and SkipEmptyParts drops the empty piece after the last one, so a header
    // plus one terminal makes two lines.
    QStringList lines = status.out.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << status.out.toStdString();
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("004711,"))) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].contains(QStringLiteral(",40,"))) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(",stored,,0,0"))) << lines[1].toStdString();

    // Another terminal, last collected ten days ago: overdue at 7 days, not at 11.
    CollectedDaysAgo(QStringLiteral("000777"), 10);
    // Terminal 000777 is ten days old, so limits of 7 days or fewer give exit status 1, limits of
    // 11 and 30 give 0, and a non-numeric --max-age gives 2.
    struct Case {
        QStringList options;
        int exitCode;
    };
    const QString config = dir.filePath(QStringLiteral("collect.conf"));
    const Case cases[] = {
        {{}, 1},   // the default of 7 days
        {{QStringLiteral("--max-age"), QStringLiteral("7")}, 1},
        {{QStringLiteral("--max-age"), QStringLiteral("11")}, 0},
        {{QStringLiteral("--config"), config}, 0},   // MaxAgeDays=30
        {{QStringLiteral("--max-age"), QStringLiteral("many")}, 2},
    };
    {
        // The config file must exist before the loop reaches its case; the table holds only its
        // path, and the file names the same database that --db names.
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Collect]\nDatabase=" + db.toUtf8() + "\nMaxAgeDays=30\n");
    }
    for (const Case &c : cases) {
        status = Stat(QStringLiteral("status"), c.options);
        EXPECT_EQ(status.exitCode, c.exitCode) << c.options.join(u' ').toStdString() << "\n"
                                               << status.out.toStdString() << status.err.toStdString();
    }
    // Without --csv, the plain listing marks the overdue terminal and shows the host recorded for
    // it.
    status = Stat(QStringLiteral("status"));
    EXPECT_TRUE(status.out.contains(QStringLiteral("ПРОСРОЧЕН"))) << status.out.toStdString();
    EXPECT_TRUE(status.out.contains(QStringLiteral("other-pc"))) << status.out.toStdString();
}

TEST_F(JournalE2E, HistoryListsEveryAttemptAndAJournalFailureIsSaid)
{
    {
        // The scope closes the simulator before history is read; the first download stores all 40
        // entries and the second finds nothing new.
        SimProcess sim(port, Scenario(QStringLiteral("004711"), 100, 40));
        ASSERT_TRUE(sim.Ready());
        ASSERT_EQ(Stat(QStringLiteral("download"), {QStringLiteral("--port"), port}).exitCode, 0);
        ASSERT_EQ(Stat(QStringLiteral("download"), {QStringLiteral("--port"), port}).exitCode, 0);
    }
    const ProgramRun history = Stat(QStringLiteral("history"), {QStringLiteral("--csv")});
    ASSERT_EQ(history.exitCode, 0) << history.err.toStdString();
    const QStringList lines = history.out.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // A header plus one line for each of the two attempts.
    ASSERT_EQ(lines.size(), 3) << history.out.toStdString();
    EXPECT_TRUE(lines[1].contains(QStringLiteral(",004711,3.05,"))) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(",40,100,139,stored,"))) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].contains(port)) << lines[1].toStdString();
    // The second attempt stored 0 rows, has empty first and last numbers, and its outcome is
    // nothing-new.
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral(",0,,,nothing-new,"))) << lines[2].toStdString();
    // A device with no attempts leaves only the header, so exactly one CRLF.
    EXPECT_EQ(Stat(QStringLiteral("history"), {QStringLiteral("--device"), QStringLiteral("999999"),
                                               QStringLiteral("--csv")}).out.count(QStringLiteral("\r\n")), 1);

    // A journal the database refuses: the rows are stored all the same.
    Exec(QStringLiteral("CREATE TABLE gone (x)"));
    Exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON Downloads BEGIN INSERT INTO gone VALUES (1); END"));
    Exec(QStringLiteral("DROP TABLE gone"));
    // Entries 100 to 146 against the 100 to 139 already stored leave 7 new, which is the count the
    // download must report.
    SimProcess sim(port, Scenario(QStringLiteral("004711"), 100, 47));
    ASSERT_TRUE(sim.Ready());
    const ProgramRun download = Stat(QStringLiteral("download"), {QStringLiteral("--port"), port});
    EXPECT_EQ(download.exitCode, 0) << download.err.toStdString();
    EXPECT_TRUE(download.err.contains(QStringLiteral("Журнал загрузок не записан"))) << download.err.toStdString();
    EXPECT_TRUE(download.out.contains(QStringLiteral("сохранено записей: 7"))) << download.out.toStdString();
}
