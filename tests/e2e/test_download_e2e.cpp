// vrd-stat against vrd-sim on a pseudo-terminal: the download as a service
// engineer runs it, including being interrupted.

#include "tests/support/processes.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

namespace {

struct DownloadE2E : ::testing::Test {
    QTemporaryDir dir;
    QString db;
    QString port;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        db = dir.filePath(QStringLiteral("stat.mdb"));
        port = dir.filePath(QStringLiteral("ttyVRD"));
        const ProgramRun init = VrdStat({QStringLiteral("init-db"), db});
        ASSERT_EQ(init.exitCode, 0) << init.err.toStdString();
    }

    ProgramRun Download(const QStringList &extra = {})
    {
        return VrdStat(QStringList{QStringLiteral("download"), QStringLiteral("--port"), port,
                                   QStringLiteral("--db"), db} + extra);
    }

    // The stored rows as CSV lines, without the header.
    QStringList Rows(const QStringList &extra = {})
    {
        const ProgramRun list = VrdStat(QStringList{QStringLiteral("list"), QStringLiteral("--csv"),
                                             QStringLiteral("--db"), db} + extra);
        EXPECT_EQ(list.exitCode, 0) << list.err.toStdString();
        QStringList lines = list.out.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        if (!lines.isEmpty())
            lines.removeFirst();
        return lines;
    }

    // Terminal number and record number of every row, which must all differ.
    static int DistinctEntries(const QStringList &rows)
    {
        QSet<QString> keys;
        for (const QString &row : rows)
            keys.insert(row.section(QLatin1Char(','), 0, 1));
        return static_cast<int>(keys.size());
    }
};

} // namespace

TEST_F(DownloadE2E, FirstNothingNewThenOnlyTheNew)
{
    {
        SimProcess sim(port, Scenario(QStringLiteral("004711"), 100, 40));
        ASSERT_TRUE(sim.Ready());
        const ProgramRun first = Download();
        EXPECT_EQ(first.exitCode, 0) << first.err.toStdString();
        EXPECT_TRUE(first.out.contains(QStringLiteral("004711"))) << first.out.toStdString();
        EXPECT_TRUE(first.out.contains(QStringLiteral("40"))) << first.out.toStdString();
        EXPECT_EQ(Rows().size(), 40);

        const ProgramRun second = Download();
        EXPECT_EQ(second.exitCode, 0);
        EXPECT_TRUE(second.err.contains(QStringLiteral("Нет новых записей!"))) << second.err.toStdString();
    }
    // The terminal logged seven more entries meanwhile.
    SimProcess sim(port, Scenario(QStringLiteral("004711"), 100, 47));
    ASSERT_TRUE(sim.Ready());
    const ProgramRun third = Download();
    EXPECT_EQ(third.exitCode, 0) << third.err.toStdString();
    const QStringList rows = Rows();
    EXPECT_EQ(rows.size(), 47);
    EXPECT_EQ(DistinctEntries(rows), 47);
    EXPECT_EQ(Rows({QStringLiteral("--device"), QStringLiteral("004711")}).size(), 47);
    EXPECT_TRUE(Rows({QStringLiteral("--device"), QStringLiteral("999999")}).isEmpty());
}

// A block answer that comes twice: the copy still queued when the next block
// is asked for must not be taken for that block's answer, or every later block
// is stored under the wrong record numbers.
TEST_F(DownloadE2E, RepeatedAnswerIsDroppedBeforeTheNextRequest)
{
    QStringList clean;
    {
        SimProcess sim(port, Scenario(QStringLiteral("004712"), 100, 60));
        ASSERT_TRUE(sim.Ready());
        ASSERT_EQ(Download().exitCode, 0);
        clean = Rows();
        ASSERT_EQ(clean.size(), 60);
    }
    QFile::remove(db);
    ASSERT_EQ(VrdStat({QStringLiteral("init-db"), db}).exitCode, 0);
    SimProcess sim(port, Scenario(QStringLiteral("004712"), 100, 60), {QStringLiteral("--fault"), QStringLiteral("repeat@E6#1")});
    ASSERT_TRUE(sim.Ready());
    const ProgramRun download = Download();
    EXPECT_EQ(download.exitCode, 0) << download.err.toStdString();
    const QStringList rows = Rows();
    ASSERT_EQ(rows.size(), clean.size());
    for (qsizetype i = 0; i < rows.size(); ++i)
        ASSERT_EQ(rows[i].toStdString(), clean[i].toStdString()) << "row " << i;
}

TEST_F(DownloadE2E, ListCsvFormat)
{
    SimProcess sim(port, Scenario(QStringLiteral("000123"), 0, 3, 1, QStringLiteral("5")));
    ASSERT_TRUE(sim.Ready());
    ASSERT_EQ(Download().exitCode, 0);
    const ProgramRun list = VrdStat({QStringLiteral("list"), QStringLiteral("--csv"), QStringLiteral("--db"), db});
    const QStringList lines = list.out.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], QStringLiteral("DeviceID,SerialNo,DateTime,Event,EventCode,Info,Result"));
    // 000123,0,01.03.2026 08:00:00,Результат выше порога.,5,"Концентрация: ...",0.37
    const QRegularExpression row(QStringLiteral(
        R"(^000123,0,01\.03\.2026 08:00:00,Результат выше порога\.,5,Концентрация: \d\.\d\d мг/л\.[^,]*,\d\.\d\d$)"));
    EXPECT_TRUE(row.match(lines[1]).hasMatch()) << lines[1].toStdString();
}

TEST_F(DownloadE2E, NoPortNoDatabase)
{
    const ProgramRun noPort = VrdStat({QStringLiteral("download"), QStringLiteral("--port"), dir.filePath(QStringLiteral("none")),
                                QStringLiteral("--db"), db});
    EXPECT_EQ(noPort.exitCode, 1);
    EXPECT_TRUE(noPort.err.contains(QStringLiteral("Ошибка подключения!\nПорт %1: нет такого файла или каталога\n")
                                        .arg(dir.filePath(QStringLiteral("none")))))
        << noPort.err.toStdString();

    const ProgramRun noDb = VrdStat({QStringLiteral("list"), QStringLiteral("--db"), dir.filePath(QStringLiteral("missing.mdb"))});
    EXPECT_EQ(noDb.exitCode, 1);
    EXPECT_FALSE(noDb.err.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("missing.mdb"))));  // never created on the way

    const ProgramRun again = VrdStat({QStringLiteral("init-db"), db});
    EXPECT_EQ(again.exitCode, 1);  // refuses to overwrite
}

// A second program on the adapter is refused at once, told the port is busy,
// and the download that has the port goes on undisturbed.
TEST_F(DownloadE2E, ASecondProgramIsToldThePortIsBusy)
{
    const int total = 90;
    SimProcess sim(port, Scenario(QStringLiteral("000888"), 0, total, 5, QStringLiteral("4,5")),
                   {QStringLiteral("--delay"), QStringLiteral("300")});
    ASSERT_TRUE(sim.Ready());

    QProcess first;
    first.setReadChannel(QProcess::StandardError);
    first.start(VrdStatPath(), {QStringLiteral("download"), QStringLiteral("--port"), port, QStringLiteral("--db"), db});
    ASSERT_TRUE(first.waitForStarted());
    // The identity line comes once the port is open and the terminal has answered.
    QString firstErr;
    while (!firstErr.contains(QStringLiteral("Зав. номер")) && first.waitForReadyRead(15000))
        firstErr += QString::fromUtf8(first.readAllStandardError());
    ASSERT_TRUE(firstErr.contains(QStringLiteral("Зав. номер"))) << firstErr.toStdString();

    const ProgramRun second = VrdStat({QStringLiteral("identity"), QStringLiteral("--port"), port});
    EXPECT_EQ(second.exitCode, 1) << second.out.toStdString();
    EXPECT_TRUE(second.err.contains(QStringLiteral("Ошибка подключения!\nПорт %1 занят другой программой\n").arg(port)))
        << second.err.toStdString();

    ASSERT_TRUE(first.waitForFinished(30000));
    EXPECT_EQ(first.exitCode(), 0) << QString::fromUtf8(first.readAllStandardError()).toStdString();
    EXPECT_EQ(Rows().size(), total);
}

namespace {

struct Interruption {
    const char *name;
    int signal;
    int expectedExit;  // -1: killed
};

} // namespace

// A download stopped half-way keeps whole blocks only, and the next one goes
// on from there with no gap and no duplicate.
TEST_F(DownloadE2E, InterruptedDownloadsResumeWithoutGapOrDuplicate)
{
    const std::vector<Interruption> cases = {
        {"Ctrl+C", SIGINT, 1},
        {"SIGKILL", SIGKILL, -1},
    };
    const int total = 1500;
    for (const Interruption &c : cases) {
        QFile::remove(db);
        ASSERT_EQ(VrdStat({QStringLiteral("init-db"), db}).exitCode, 0);
        // Paced at the wire rate, the whole log takes about 3.5 s.
        SimProcess sim(port, Scenario(QStringLiteral("000777"), 60000, total, 9, QStringLiteral("4,5,1")),
                       {QStringLiteral("--baud"), QStringLiteral("38400")});
        ASSERT_TRUE(sim.Ready());

        QProcess download;
        download.start(VrdStatPath(), {QStringLiteral("download"), QStringLiteral("--port"), port,
                                       QStringLiteral("--db"), db});
        ASSERT_TRUE(download.waitForStarted());
        QThread::msleep(1200);
        ASSERT_EQ(download.state(), QProcess::Running) << c.name;
        ::kill(static_cast<pid_t>(download.processId()), c.signal);
        ASSERT_TRUE(download.waitForFinished(30000)) << c.name;
        if (c.expectedExit >= 0) {
            EXPECT_EQ(download.exitStatus(), QProcess::NormalExit) << c.name;
            EXPECT_EQ(download.exitCode(), c.expectedExit) << c.name;
            EXPECT_TRUE(QString::fromUtf8(download.readAllStandardError()).contains(QStringLiteral("Загрузка прервана.")))
                << c.name;
        } else {
            EXPECT_EQ(download.exitStatus(), QProcess::CrashExit) << c.name;
        }

        const QStringList partial = Rows();
        EXPECT_GT(partial.size(), 0) << c.name;
        EXPECT_LT(partial.size(), total) << c.name;
        EXPECT_EQ(partial.size() % 15, 0) << c.name << ": only whole blocks";

        // Let the simulator finish the answer the dead client asked for.
        QThread::msleep(300);
        const ProgramRun rest = Download();
        EXPECT_EQ(rest.exitCode, 0) << c.name << rest.err.toStdString();
        const QStringList all = Rows();
        EXPECT_EQ(all.size(), total) << c.name;
        EXPECT_EQ(DistinctEntries(all), total) << c.name;
    }
}

// The collection service's command: every FTDI adapter under the by-id folder,
// one result line each led by the adapter's name, into the database of a
// collection settings file. An adapter that fails makes the status 1 and
// leaves the others downloaded; an adapter of another maker is left alone.
TEST_F(DownloadE2E, AllAdaptersIntoTheCollectionDatabase)
{
    const QString byId = dir.filePath(QStringLiteral("by-id"));
    ASSERT_TRUE(QDir().mkpath(byId));
    const QString first = QStringLiteral("usb-FTDI_FT232R_USB_UART_A1-if00-port0");
    const QString second = QStringLiteral("usb-FTDI_FT232R_USB_UART_B2-if00-port0");
    SimProcess a(byId + QLatin1Char('/') + first, Scenario(QStringLiteral("004711"), 100, 40));
    SimProcess b(byId + QLatin1Char('/') + second, Scenario(QStringLiteral("012345"), 1, 25));
    ASSERT_TRUE(a.Ready() && b.Ready());
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), byId + QStringLiteral("/usb-Prolific_PL2303-if00-port0")));
    const QString config = dir.filePath(QStringLiteral("collect.conf"));
    {
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Collect]\nDatabase=" + db.toUtf8() + "\n");
    }
    const auto collect = [&] {
        return RunProgram(VrdStatPath(),
                          {QStringLiteral("download"), QStringLiteral("--all"), QStringLiteral("--config"), config},
                          {{QStringLiteral("VRD_SERIAL_BY_ID"), byId}, {QStringLiteral("VRD_DB"), {}}});
    };
    const auto lines = [](const ProgramRun &run) { return run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts); };

    const ProgramRun stored = collect();
    EXPECT_EQ(stored.exitCode, 0) << stored.err.toStdString();
    EXPECT_EQ(lines(stored), QStringList({first + QStringLiteral(": Терминал 004711: сохранено записей: 40"),
                                          second + QStringLiteral(": Терминал 012345: сохранено записей: 25")}))
        << stored.out.toStdString();
    EXPECT_EQ(Rows().size(), 65);

    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), byId + QStringLiteral("/usb-FTDI_GONE-if00-port0")));
    const ProgramRun again = collect();
    EXPECT_EQ(again.exitCode, 1) << again.out.toStdString();
    EXPECT_EQ(lines(again), QStringList({first + QStringLiteral(": нет новых записей"),
                                         second + QStringLiteral(": нет новых записей"),
                                         QStringLiteral("usb-FTDI_GONE-if00-port0: ошибка")}))
        << again.out.toStdString();
    EXPECT_TRUE(again.err.contains(QStringLiteral("usb-FTDI_GONE-if00-port0: "))) << again.err.toStdString();
    EXPECT_EQ(Rows().size(), 65);
}

// The collection settings file: the password only in a file of its own that
// other accounts cannot read; a message never shows it.
TEST_F(DownloadE2E, TheCollectionSettingsKeepThePasswordApart)
{
    const QString config = dir.filePath(QStringLiteral("collect.conf"));
    const QString secret = dir.filePath(QStringLiteral("collect.password"));
    {
        QFile file(secret);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("S3cret-pw\n");
    }
    const QString server = QStringLiteral("postgresql://vrd@127.0.0.1:1/vrd");
    struct Case {
        const char *name;
        QString database;
        bool passwordFile;
        QFileDevice::Permissions mode;
        QString message;
    };
    const auto owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    const Case cases[] = {
        {"no settings file", {}, false, owner, QStringLiteral("Нет файла настроек сбора")},
        {"no database", QStringLiteral(""), false, owner, QStringLiteral("не указана база данных")},
        {"a password in the URI", QStringLiteral("postgresql://vrd:S3cret-pw@127.0.0.1:1/vrd"), true, owner,
         QStringLiteral("он должен быть только в PasswordFile=")},
        {"a password file everybody reads", server, true, owner | QFileDevice::ReadGroup | QFileDevice::ReadOther,
         QStringLiteral("могут читать все пользователи")},
        {"a password file for a file database", db, true, owner, QStringLiteral("только к серверу PostgreSQL")},
        // Read and handed on: the server (none here) is what fails.
        {"a private password file", server, true, owner | QFileDevice::ReadGroup, QStringLiteral("127.0.0.1")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(config);
        if (!c.database.isNull()) {
            QFile file(config);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("[Collect]\nDatabase=" + c.database.toUtf8() + "\n");
            if (c.passwordFile)
                file.write("PasswordFile=" + secret.toUtf8() + "\n");
        }
        ASSERT_TRUE(QFile::setPermissions(secret, c.mode));
        const ProgramRun run = RunProgram(VrdStatPath(),
                                          {QStringLiteral("download"), QStringLiteral("--port"), port,
                                           QStringLiteral("--config"), config},
                                          {{QStringLiteral("VRD_DB"), {}}});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.err.contains(c.message)) << run.err.toStdString();
        EXPECT_FALSE((run.out + run.err).contains(QStringLiteral("S3cret"))) << run.err.toStdString();
    }
}

// ---- the download journal: vrd-stat status and history ----------------------

namespace {

ProgramRun StatOn(const QString &db, const QString &command, const QStringList &extra = {})
{
    return VrdStat(QStringList{command, QStringLiteral("--db"), db} + extra);
}

// Runs `sql` on the database file beside the programs.
void ExecOn(const QString &db, const QString &sql, const QVariantList &values = {})
{
    const QString name = QStringLiteral("journal-e2e-side");
    {
        QSqlDatabase side = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        side.setDatabaseName(db);
        ASSERT_TRUE(side.open());
        QSqlQuery query(side);
        ASSERT_TRUE(query.prepare(sql)) << query.lastError().text().toStdString();
        for (int i = 0; i < values.size(); ++i)
            query.bindValue(i, values.at(i));
        ASSERT_TRUE(query.exec()) << query.lastError().text().toStdString();
    }
    QSqlDatabase::removeDatabase(name);
}

// A terminal last collected `days` ago on another PC.
void CollectedDaysAgo(const QString &db, const QString &device, int days)
{
    const QString when = QDateTime::currentDateTimeUtc().addDays(-days).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"));
    ExecOn(db,
           QStringLiteral("INSERT INTO Downloads (Started, Finished, DeviceID, Host, StoredRows, Outcome)"
                          " VALUES (?, ?, ?, 'other-pc', 5, 'stored')"),
           {when, when, device});
}

} // namespace

TEST_F(DownloadE2E, StatusExitsOneExactlyWhileATerminalIsOverdue)
{
    SimProcess sim(port, Scenario(QStringLiteral("004711"), 100, 40));
    ASSERT_TRUE(sim.Ready());
    const ProgramRun download = Download();
    ASSERT_EQ(download.exitCode, 0) << download.err.toStdString();

    ProgramRun status = StatOn(db, QStringLiteral("status"), {QStringLiteral("--csv")});
    EXPECT_EQ(status.exitCode, 0) << status.out.toStdString() << status.err.toStdString();
    QStringList lines = status.out.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << status.out.toStdString();
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("004711,"))) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].contains(QStringLiteral(",40,"))) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(",stored,,0,0"))) << lines[1].toStdString();

    // Another terminal, last collected ten days ago: overdue at 7 days, not at 11.
    CollectedDaysAgo(db, QStringLiteral("000777"), 10);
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
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Collect]\nDatabase=" + db.toUtf8() + "\nMaxAgeDays=30\n");
    }
    for (const Case &c : cases) {
        status = StatOn(db, QStringLiteral("status"), c.options);
        EXPECT_EQ(status.exitCode, c.exitCode) << c.options.join(u' ').toStdString() << "\n"
                                               << status.out.toStdString() << status.err.toStdString();
    }
    status = StatOn(db, QStringLiteral("status"));
    EXPECT_TRUE(status.out.contains(QStringLiteral("ПРОСРОЧЕН"))) << status.out.toStdString();
    EXPECT_TRUE(status.out.contains(QStringLiteral("other-pc"))) << status.out.toStdString();
}

TEST_F(DownloadE2E, HistoryListsEveryAttemptAndAJournalFailureIsSaid)
{
    {
        SimProcess sim(port, Scenario(QStringLiteral("004711"), 100, 40));
        ASSERT_TRUE(sim.Ready());
        ASSERT_EQ(Download().exitCode, 0);
        ASSERT_EQ(Download().exitCode, 0);
    }
    const ProgramRun history = StatOn(db, QStringLiteral("history"), {QStringLiteral("--csv")});
    ASSERT_EQ(history.exitCode, 0) << history.err.toStdString();
    const QStringList lines = history.out.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << history.out.toStdString();
    EXPECT_TRUE(lines[1].contains(QStringLiteral(",004711,3.05,"))) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(",40,100,139,stored,"))) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].contains(port)) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral(",0,,,nothing-new,"))) << lines[2].toStdString();
    EXPECT_EQ(StatOn(db, QStringLiteral("history"), {QStringLiteral("--device"), QStringLiteral("999999"),
                                               QStringLiteral("--csv")}).out.count(QStringLiteral("\r\n")), 1);

    // A journal the database refuses: the rows are stored all the same.
    ExecOn(db, QStringLiteral("CREATE TABLE gone (x)"));
    ExecOn(db, QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON Downloads BEGIN INSERT INTO gone VALUES (1); END"));
    ExecOn(db, QStringLiteral("DROP TABLE gone"));
    SimProcess sim(port, Scenario(QStringLiteral("004711"), 100, 47));
    ASSERT_TRUE(sim.Ready());
    const ProgramRun download = Download();
    EXPECT_EQ(download.exitCode, 0) << download.err.toStdString();
    EXPECT_TRUE(download.err.contains(QStringLiteral("Журнал загрузок не записан"))) << download.err.toStdString();
    EXPECT_TRUE(download.out.contains(QStringLiteral("сохранено записей: 7"))) << download.out.toStdString();
}
