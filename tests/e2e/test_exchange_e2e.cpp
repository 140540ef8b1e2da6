// vrd-stat export and import as a service engineer runs them: the filters,
// refusing to overwrite, and merging without duplicates.

#include "tests/support/processes.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Two terminals: 000111 with 20 entries and 000222 with 10, every six hours
// from 1 March 2026 08:00.
QString Log(const QString &serial, int count, int seed)
{
    return QStringLiteral(R"({"serial": "%1", "version": "3.05",
        "log": {"start": 10, "entries": [{"generate": {"count": %2, "seed": %3,
                "from": "2026-03-01T08:00:00", "stepSeconds": 21600}}]}})")
        .arg(serial)
        .arg(count)
        .arg(seed);
}

struct ExchangeE2E : ::testing::Test {
    QTemporaryDir dir;
    QString db;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        db = NewDatabase(QStringLiteral("stat.mdb"));
        const QString port = dir.filePath(QStringLiteral("ttyVRD"));
        for (const auto &[serial, count] : {std::pair{QStringLiteral("000111"), 20}, {QStringLiteral("000222"), 10}}) {
            SimProcess sim(port, Log(serial, count, count));
            ASSERT_TRUE(sim.Ready());
            const ProgramRun download = VrdStat({QStringLiteral("download"), QStringLiteral("--port"), port,
                                                 QStringLiteral("--db"), db});
            ASSERT_EQ(download.exitCode, 0) << download.err.toStdString();
        }
    }

    QString NewDatabase(const QString &name)
    {
        const QString path = dir.filePath(name);
        const ProgramRun init = VrdStat({QStringLiteral("init-db"), path});
        EXPECT_EQ(init.exitCode, 0) << init.err.toStdString();
        return path;
    }

    // DeviceID and DateTime of every row of a database, as `list --csv` prints them.
    QStringList Rows(const QString &database)
    {
        const ProgramRun list = VrdStat({QStringLiteral("list"), QStringLiteral("--csv"), QStringLiteral("--db"), database});
        EXPECT_EQ(list.exitCode, 0) << list.err.toStdString();
        QStringList rows;
        const QStringList lines = list.out.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        for (qsizetype i = 1; i < lines.size(); ++i)
            rows.append(lines[i].section(QLatin1Char(','), 0, 0) + QLatin1Char(' ')
                        + lines[i].section(QLatin1Char(','), 2, 2));
        return rows;
    }
};

struct ExportCase {
    const char *name;
    QStringList options;
    int exitCode;
    int rows;             // rows in the file; -1: no file written
    const char *message;  // on stdout for success, stderr otherwise
    QString device;       // every row's terminal, when set
    QDate from, to;       // every row's day within, when set
};

} // namespace

TEST_F(ExchangeE2E, ExportFilters)
{
    const QString s = QStringLiteral("--device"), f = QStringLiteral("--from"), t = QStringLiteral("--to");
    const std::vector<ExportCase> cases = {
        {"everything", {}, 0, 30, "Экспортировано 30 записей.", {}, {}, {}},
        {"one terminal", {s, QStringLiteral("000111")}, 0, 20, "Экспортировано 20 записей.", QStringLiteral("000111"), {}, {}},
        {"terminal from a day", {s, QStringLiteral("000222"), f, QStringLiteral("2026-03-02")}, 0, 7,
         "Экспортировано 7 записей.", QStringLiteral("000222"), QDate(2026, 3, 2), {}},
        {"one day, both terminals", {f, QStringLiteral("2026-03-02"), t, QStringLiteral("2026-03-02")}, 0, 8,
         "Экспортировано 8 записей.", {}, QDate(2026, 3, 2), QDate(2026, 3, 2)},
        {"up to a day", {t, QStringLiteral("2026-03-01")}, 0, 6, "Экспортировано 6 записей.", {}, {}, QDate(2026, 3, 1)},
        {"unknown terminal", {s, QStringLiteral("999999")}, 1, -1, "Нет данных для экспорта!", {}, {}, {}},
        {"days without rows", {f, QStringLiteral("2026-04-01")}, 1, -1, "Нет данных для экспорта!", {}, {}, {}},
        {"bad date", {f, QStringLiteral("2026-13-01")}, 2, -1, "YYYY-MM-DD", {}, {}, {}},
    };
    int n = 0;
    for (const ExportCase &c : cases) {
        const QString file = dir.filePath(QStringLiteral("export-%1.mdb").arg(++n));
        const ProgramRun run = VrdStat(QStringList{QStringLiteral("export"), file, QStringLiteral("--db"), db} + c.options);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.name << run.err.toStdString();
        EXPECT_TRUE((c.exitCode == 0 ? run.out : run.err).contains(QString::fromUtf8(c.message)))
            << c.name << ": " << run.out.toStdString() << run.err.toStdString();
        if (c.rows < 0) {
            EXPECT_FALSE(QFileInfo::exists(file)) << c.name;
            continue;
        }
        // What the file holds, seen through an import into an empty database.
        const QString copy = NewDatabase(QStringLiteral("copy-%1.mdb").arg(n));
        const ProgramRun import = VrdStat({QStringLiteral("import"), file, QStringLiteral("--db"), copy});
        ASSERT_EQ(import.exitCode, 0) << c.name << import.err.toStdString();
        const QStringList rows = Rows(copy);
        EXPECT_EQ(rows.size(), c.rows) << c.name;
        for (const QString &row : rows) {
            const QDate day = QDate::fromString(row.section(QLatin1Char(' '), 1, 1), QStringLiteral("dd.MM.yyyy"));
            EXPECT_TRUE(c.device.isEmpty() || row.startsWith(c.device)) << c.name << ": " << row.toStdString();
            EXPECT_TRUE(!c.from.isValid() || day >= c.from) << c.name << ": " << row.toStdString();
            EXPECT_TRUE(!c.to.isValid() || day <= c.to) << c.name << ": " << row.toStdString();
        }
    }
}

TEST_F(ExchangeE2E, ExportReplacesAFileOnlyWithForce)
{
    const QString file = dir.filePath(QStringLiteral("export.mdb"));
    {
        QFile old(file);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an earlier file");
    }
    const ProgramRun refused = VrdStat({QStringLiteral("export"), file, QStringLiteral("--db"), db});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("Невозможно создать базу данных!"))) << refused.err.toStdString();
    EXPECT_TRUE(refused.err.contains(QStringLiteral("--force"))) << refused.err.toStdString();
    {
        QFile old(file);
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        EXPECT_EQ(old.readAll(), QByteArray("an earlier file"));
    }
    const ProgramRun forced = VrdStat({QStringLiteral("export"), file, QStringLiteral("--force"), QStringLiteral("--db"), db});
    EXPECT_EQ(forced.exitCode, 0) << forced.err.toStdString();
    EXPECT_TRUE(forced.out.contains(QStringLiteral("Экспортировано 30 записей."))) << forced.out.toStdString();
}

TEST_F(ExchangeE2E, ImportAddsOnlyWhatIsNew)
{
    const QString terminal1 = dir.filePath(QStringLiteral("000111.mdb"));
    const QString all = dir.filePath(QStringLiteral("all.mdb"));
    ASSERT_EQ(VrdStat({QStringLiteral("export"), terminal1, QStringLiteral("--device"), QStringLiteral("000111"),
                       QStringLiteral("--db"), db}).exitCode, 0);
    ASSERT_EQ(VrdStat({QStringLiteral("export"), all, QStringLiteral("--db"), db}).exitCode, 0);
    const QString garbage = dir.filePath(QStringLiteral("garbage.mdb"));
    {
        QFile file(garbage);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'x'));
    }
    const QString other = NewDatabase(QStringLiteral("other.mdb"));

    struct Case {
        const char *name;
        QString file;
        int exitCode;
        const char *message;
        int rowsAfter;
    };
    const std::vector<Case> cases = {
        {"one terminal into an empty database", terminal1, 0, "Импортировано 20 записей. Из них новых 20.", 20},
        {"the same file again", terminal1, 0, "Импортировано 20 записей. Из них новых 0.", 20},
        {"both terminals, one already there", all, 0, "Импортировано 30 записей. Из них новых 10.", 30},
        {"not an exchange file", garbage, 1, "Ошибка импорта данных!", 30},
        {"no such file", dir.filePath(QStringLiteral("missing.mdb")), 1, "Ошибка импорта данных!", 30},
    };
    for (const Case &c : cases) {
        const ProgramRun run = VrdStat({QStringLiteral("import"), c.file, QStringLiteral("--db"), other});
        EXPECT_EQ(run.exitCode, c.exitCode) << c.name << run.err.toStdString();
        EXPECT_TRUE((c.exitCode == 0 ? run.out : run.err).contains(QString::fromUtf8(c.message)))
            << c.name << ": " << run.out.toStdString() << run.err.toStdString();
        EXPECT_EQ(Rows(other).size(), c.rowsAfter) << c.name;
    }
    EXPECT_EQ(Rows(other), Rows(db));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("missing.mdb"))));
}

namespace {

// Without --db, vrd-stat opens what the window opens: VRD_DB, else the
// settings' [Database] Url=, else stat.mdb where it is looked for.
TEST_F(ExchangeE2E, WithoutDbTheConfiguredDatabaseIsOpened)
{
    const QString other = NewDatabase(QStringLiteral("other.mdb"));   // empty
    const QString config = dir.filePath(QStringLiteral("config"));
    const QString home = dir.filePath(QStringLiteral("home"));
    ASSERT_TRUE(QDir().mkpath(config + QStringLiteral("/zorvex")) && QDir().mkpath(home));
    const auto configure = [&](const QString &url) {
        QFile file(config + QStringLiteral("/zorvex/StatisticVRD.conf"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        if (!url.isEmpty())
            file.write("[Database]\nUrl=" + url.toUtf8() + "\n");
    };
    struct Case {
        const char *name;
        QString variable, url;
        QStringList db;   // an explicit --db
        int exitCode;
        int rows;
    };
    const QString missing = dir.filePath(QStringLiteral("missing.mdb"));
    const Case cases[] = {
        {"VRD_DB alone", db, {}, {}, 0, 30},
        {"Url alone", {}, db, {}, 0, 30},
        {"VRD_DB wins over Url", other, db, {}, 0, 0},
        {"--db wins over both", other, other, {QStringLiteral("--db"), db}, 0, 30},
        {"a missing file named is not created", missing, {}, {}, 1, -1},
        // stat.mdb is looked for beside the program and in the system's
        // folder, which a developer's machine may have: only "not db".
        {"neither: not the database named before", {}, {}, {}, -1, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        configure(c.url);
        const ProgramRun list = RunProgram(VrdStatPath(), QStringList{QStringLiteral("list"), QStringLiteral("--csv")} + c.db,
                                           {{QStringLiteral("VRD_DB"), c.variable},
                                            {QStringLiteral("XDG_CONFIG_HOME"), config},
                                            {QStringLiteral("HOME"), home},
                                            {QStringLiteral("XDG_DATA_HOME"), {}}});
        const qsizetype rows = list.out.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts).size() - 1;
        if (c.exitCode >= 0) {
            EXPECT_EQ(list.exitCode, c.exitCode) << list.err.toStdString();
        } else {
            EXPECT_NE(rows, 30);
        }
        if (c.rows >= 0) {
            EXPECT_EQ(rows, c.rows);
        }
        EXPECT_FALSE(QFileInfo::exists(missing));
    }

    // A server's password in a settings file other accounts can read is
    // warned about (never shown); in a file only the user reads, it is not.
    const QString conf = config + QStringLiteral("/zorvex/StatisticVRD.conf");
    for (const char *url : {"postgresql://vrd:S3cret@127.0.0.1:1/vrd", "postgresql://vrd@127.0.0.1:1/vrd?password=S3cret"}) {
        for (const auto permissions :
             {QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther,
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup,
              QFileDevice::ReadOwner | QFileDevice::WriteOwner}) {
            configure(QString::fromLatin1(url));
            ASSERT_TRUE(QFile::setPermissions(conf, permissions));
            const bool others = permissions & (QFileDevice::ReadGroup | QFileDevice::ReadOther);
            SCOPED_TRACE(std::string(url) + (others ? " readable by others" : " private"));
            const ProgramRun list = RunProgram(VrdStatPath(), {QStringLiteral("list")},
                                               {{QStringLiteral("VRD_DB"), {}},
                                                {QStringLiteral("XDG_CONFIG_HOME"), config},
                                                {QStringLiteral("HOME"), home},
                                                {QStringLiteral("XDG_DATA_HOME"), {}}});
            EXPECT_EQ(list.exitCode, 1);   // no server there
            EXPECT_EQ(list.err.contains(QStringLiteral("записан пароль базы данных")), others) << list.err.toStdString();
            EXPECT_EQ(list.err.contains(conf), others) << list.err.toStdString();
            EXPECT_FALSE(list.err.contains(QStringLiteral("S3cret"))) << list.err.toStdString();
        }
    }
}

// Texts imported from someone else's file reach the terminal and a
// spreadsheet as texts: an escape sequence is shown written out and never
// acts, a cell that would be a formula is not one.
TEST(ListE2E, StoredTextsNeverActOnTheTerminalOrTheSpreadsheet)
{
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("stat.mdb"));
    ASSERT_EQ(VrdStat({QStringLiteral("init-db"), db}).exitCode, 0);
    const QString file = dir.filePath(QStringLiteral("foreign.mdb"));
    {
        QSqlDatabase exchange = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("maker"));
        exchange.setDatabaseName(file);
        ASSERT_TRUE(exchange.open());
        QSqlQuery query(exchange);
        ASSERT_TRUE(query.exec(QStringLiteral("CREATE TABLE TestsExport (DeviceID TEXT, SerialNo INTEGER,"
                                              " DateTime REAL, Event TEXT, EventCode INTEGER, Info TEXT,"
                                              " Result REAL, Counter INTEGER)")));
        ASSERT_TRUE(query.prepare(QStringLiteral("INSERT INTO TestsExport VALUES (?, ?, 46082.5, ?, 4, ?, -0.25, ?)")));
        const QStringList events = {QStringLiteral("Ok\x1b[1A\x1b[2KПодделка"), QStringLiteral("=HYPERLINK(\"x\")"),
                                    QStringLiteral("+1+cmd|' /C calc'!A0"), QStringLiteral("@SUM(A1)")};
        for (int i = 0; i < events.size(); ++i) {
            query.bindValue(0, i == 3 ? QStringLiteral("-000001") : QStringLiteral("000001"));
            query.bindValue(1, i + 1);
            query.bindValue(2, events[i]);
            query.bindValue(3, i == 0 ? QStringLiteral("строка\r\nвторая\x07") : QStringLiteral("\t=1"));
            query.bindValue(4, i + 1);
            ASSERT_TRUE(query.exec()) << query.lastError().text().toStdString();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("maker"));
    const ProgramRun imported = VrdStat({QStringLiteral("import"), file, QStringLiteral("--db"), db});
    ASSERT_EQ(imported.exitCode, 0) << imported.err.toStdString();

    const ProgramRun table = VrdStat({QStringLiteral("list"), QStringLiteral("--db"), db});
    ASSERT_EQ(table.exitCode, 0) << table.err.toStdString();
    for (const QChar c : table.out)
        EXPECT_TRUE(c == QLatin1Char('\n') || (c.unicode() >= 0x20 && c.unicode() != 0x7f)) << int(c.unicode());
    EXPECT_TRUE(table.out.contains(QStringLiteral("Ok\\x1b[1A\\x1b[2KПодделка"))) << table.out.toStdString();
    EXPECT_TRUE(table.out.contains(QStringLiteral("строка\\r\\nвторая\\x07"))) << table.out.toStdString();
    EXPECT_EQ(table.out.count(QLatin1Char('\n')), 5) << "a heading and one line a row";

    const ProgramRun csv = VrdStat({QStringLiteral("list"), QStringLiteral("--csv"), QStringLiteral("--db"), db});
    ASSERT_EQ(csv.exitCode, 0) << csv.err.toStdString();
    const QStringList lines = csv.out.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    const QStringList expected = {
        QStringLiteral("DeviceID,SerialNo,DateTime,Event,EventCode,Info,Result"),
        QStringLiteral("'-000001,4,01.03.2026 12:00:00,'@SUM(A1),4,'\t=1,-0.25"),   // '-' sorts before '0'
        QStringLiteral("000001,1,01.03.2026 12:00:00,Ok\x1b[1A\x1b[2KПодделка,4,\"строка\r\nвторая\x07\",-0.25"),
        QStringLiteral("000001,2,01.03.2026 12:00:00,\"'=HYPERLINK(\"\"x\"\")\",4,'\t=1,-0.25"),
        QStringLiteral("000001,3,01.03.2026 12:00:00,'+1+cmd|' /C calc'!A0,4,'\t=1,-0.25"),
    };
    // The CSV's lines split at CR LF, so the one inside the quoted cell too.
    EXPECT_EQ(csv.out.split(QStringLiteral("\r\n")).size(), expected.size() + 2) << csv.out.toStdString();
    EXPECT_EQ(csv.out, expected.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")) << csv.out.toStdString();
}

} // namespace
