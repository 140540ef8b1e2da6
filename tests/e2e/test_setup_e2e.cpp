// vrd-setup as a service engineer runs it against a terminal with all three
// units and a full rule table: every kind of settings file read, compared,
// edited and written back; the clock; an absent unit; a file with a field
// that fails its check; the copy kept before a write and the read-back
// after it, against units that fail the copy or keep their old values.

#include "tests/support/processes.h"

#include "setup/core/ruletexts.h"

#include "link/linuxserialdriver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// The history goes to a temporary XDG_DATA_HOME, never the user's own: every
// program the tests start inherits it.
class HistoryHome : public ::testing::Environment
{
public:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        qputenv("XDG_DATA_HOME", m_dir.path().toUtf8());
    }

private:
    QTemporaryDir m_dir;
};
[[maybe_unused]] auto *const kHistoryHome = ::testing::AddGlobalTestEnvironment(new HistoryHome);

// 128 rules that use every condition and both simple action types: bt1 =
// condition * 8 + type, bt2 a parameter of that type (no rule references).
std::vector<std::pair<int, int>> Rules()
{
    std::vector<std::pair<int, int>> rules;
    for (int i = 0; i < 128; ++i) {
        const int type = i % 2;
        rules.emplace_back((i % 16) * 8 + type, type == 0 ? (i * 7) % 84 : i % 16);
    }
    return rules;
}

QString Terminal(bool interface, bool rs485)
{
    QString hex;
    for (const auto &[bt1, bt2] : Rules())
        hex += QStringLiteral("%1%2").arg(bt1, 2, 16, QLatin1Char('0')).arg(bt2, 2, 16, QLatin1Char('0'));
    return QStringLiteral(R"({"serial": "012345", "version": "3.05",
        "units": {"interface": %1, "rs485": %2},
        "settings": {"interfaceRules": "%3"}})")
        .arg(interface ? QStringLiteral("true") : QStringLiteral("false"),
             rs485 ? QStringLiteral("true") : QStringLiteral("false"), hex);
}

QByteArray Bytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void SetBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// The value of KEY in a settings file's bytes; empty without the line.
QByteArray Value(const QByteArray &bytes, const QByteArray &key)
{
    for (const QByteArray &line : bytes.split('\n')) {
        if (line.startsWith(key + '='))
            return line.mid(key.size() + 1).chopped(line.endsWith('\r') ? 1 : 0);
    }
    return {};
}

// Gives KEY another value, keeping every other byte of the file.
void SetValue(const QString &path, const QByteArray &key, const QByteArray &value)
{
    const QByteArray bytes = Bytes(path);
    const qsizetype at = bytes.startsWith(key + '=') ? 0 : bytes.indexOf("\r\n" + key + '=') + 2;
    ASSERT_GE(at, 0) << key.constData();
    const qsizetype start = at + key.size() + 1;
    const qsizetype end = bytes.indexOf("\r\n", start);
    QByteArray edited = bytes;
    edited.replace(start, end - start, value);
    SetBytes(path, edited);
}

struct SetupE2E : ::testing::Test {
    QTemporaryDir dir;
    QString port;
    QString log;
    std::unique_ptr<SimProcess> sim;

    // A terminal with the units given, logging every frame it receives.
    void Start(bool interface = true, bool rs485 = true, const QStringList &extra = {})
    {
        ASSERT_TRUE(dir.isValid());
        port = dir.filePath(QStringLiteral("ttyVRD"));
        log = dir.filePath(QStringLiteral("sim.log"));
        sim.reset();
        sim = std::make_unique<SimProcess>(port, Terminal(interface, rs485),
                                           QStringList{QStringLiteral("--verbose")} + extra, log);
        ASSERT_TRUE(sim->Ready());
    }

    QString Path(const QString &name) const { return dir.filePath(name); }

    ProgramRun Setup(const QString &command, const QString &file = {})
    {
        QStringList args{command};
        if (!file.isEmpty())
            args << file;
        return VrdSetup(args + QStringList{QStringLiteral("--port"), port});
    }

    // The command byte of every request the terminal received so far (frame
    // byte 4), with the unit address (byte 2) in the high byte.
    std::vector<int> Requests() const
    {
        std::vector<int> requests;
        static const QRegularExpression request(QStringLiteral("\\] <- aa \\w\\w (\\w\\w) a1 (\\w\\w)"));
        for (const QByteArray &line : Bytes(log).split('\n')) {
            const auto match = request.match(QString::fromLatin1(line));
            if (match.hasMatch())
                requests.push_back(match.captured(1).toInt(nullptr, 16) * 256 + match.captured(2).toInt(nullptr, 16));
        }
        return requests;
    }
};

struct ScopeCase {
    const char *file;
    const char *key;   // the key edited in the file
    bool rules;        // the file holds the rule table
};

} // namespace

// Read, compare, write back; then one key edited: diff names it alone, the
// write sends it, and a new read gives the edited file byte for byte.
TEST_F(SetupE2E, EachKindOfFileReadsComparesAndWritesBack)
{
    Start();
    QByteArray tbl = "TBL=";
    for (const auto &[bt1, bt2] : Rules())
        tbl += QByteArray::number(bt1 * 256 + bt2) + ',';
    const std::vector<ScopeCase> cases = {
        {"all.acf", "WiegandOutDurLabeledEdit", true},
        {"gas.dcf", "DevBlowTimeoutLabeledEdit", false},
        {"interface.ccf", "ControlOutDurLabeledEdit", true},
        {"interface-rules.ccf", "TBL", true},
        {"rs485.rcf", "RS485Addr1Edit", false},
    };
    for (const ScopeCase &c : cases) {
        SCOPED_TRACE(c.file);
        const QString file = Path(QString::fromLatin1(c.file));
        ProgramRun run = Setup(QStringLiteral("read"), file);
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_EQ(run.err.toStdString(), "");
        EXPECT_TRUE(run.out.contains(QStringLiteral("Конфигурация успешно сохранена в файл '"))) << run.out.toStdString();
        const QByteArray saved = Bytes(file);
        ASSERT_TRUE(saved.endsWith("\r\n"));
        EXPECT_EQ(saved.contains("\r\n" + tbl + "\r\n"), c.rules);
        EXPECT_EQ(saved.contains("TBL="), c.rules);

        run = Setup(QStringLiteral("diff"), file);
        EXPECT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
        EXPECT_EQ(run.out.toStdString(), "");
        run = Setup(QStringLiteral("write"), file);
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        run = Setup(QStringLiteral("diff"), file);
        EXPECT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();

        const QByteArray key(c.key);
        const QByteArray before = Value(saved, key);
        QByteArray after = before == "5" ? "6" : "5";
        if (key == "TBL")
            after = "264," + before.mid(before.indexOf(',') + 1);   // rule 1 becomes (1, 8)
        SetValue(file, key, after);
        run = Setup(QStringLiteral("diff"), file);
        EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
        EXPECT_EQ(run.out.toStdString(), (key + '\t' + after + '\t' + before + '\n').toStdString());

        run = Setup(QStringLiteral("write"), file);
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        run = Setup(QStringLiteral("diff"), file);
        EXPECT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
        const QString again = Path(QStringLiteral("again-") + QString::fromLatin1(c.file));
        run = Setup(QStringLiteral("read"), again);
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_EQ(Bytes(again), Bytes(file));
    }
}

// A key on one side only: a file without its "TBL" line has an empty table.
TEST_F(SetupE2E, DiffShowsAKeyMissingFromTheFileAsEmpty)
{
    Start();
    const QString file = Path(QStringLiteral("interface.ccf"));
    ASSERT_EQ(Setup(QStringLiteral("read"), file).exitCode, 0);
    QByteArray bytes = Bytes(file);
    const QByteArray table = Value(bytes, "TBL");
    ASSERT_FALSE(table.isEmpty());
    bytes.replace("TBL=" + table + "\r\n", "");
    SetBytes(file, bytes);
    const ProgramRun run = Setup(QStringLiteral("diff"), file);
    EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
    EXPECT_EQ(run.out.toStdString(), ("TBL\t\t" + table + "\n").toStdString());
}

TEST_F(SetupE2E, RulesPrintsTheTableOfTheFile)
{
    Start();
    QString expected;
    int number = 0;
    for (const auto &[bt1, bt2] : Rules()) {
        expected += QStringLiteral("%1\t%2\t%3\n")
                        .arg(++number)
                        .arg(vrd::setup::ConditionText(static_cast<std::uint8_t>(bt1)),
                             vrd::setup::ActionText(static_cast<std::uint8_t>(bt1), static_cast<std::uint8_t>(bt2)));
    }
    for (const QString &name : {QStringLiteral("all.acf"), QStringLiteral("interface.ccf")}) {
        SCOPED_TRACE(name.toStdString());
        const QString file = Path(name);
        ASSERT_EQ(Setup(QStringLiteral("read"), file).exitCode, 0);
        const ProgramRun run = VrdSetup({QStringLiteral("rules"), file});
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_EQ(run.out.toStdString(), expected.toStdString());
    }
    // Only the interface unit's page has the table.
    const QString gas = Path(QStringLiteral("gas.dcf"));
    ASSERT_EQ(Setup(QStringLiteral("read"), gas).exitCode, 0);
    const ProgramRun run = VrdSetup({QStringLiteral("rules"), gas});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out.toStdString(), "");
    EXPECT_TRUE(run.err.contains(QStringLiteral(".ccf"))) << run.err.toStdString();
}

TEST_F(SetupE2E, SyncClockSetsTheClockInServiceMode)
{
    Start();
    ProgramRun run = Setup(QStringLiteral("sync-clock"));
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out.toStdString(), "Время синхронизировано с ПК!\n");
    EXPECT_EQ(Requests(), (std::vector<int>{0xD0, 0xD1, 0xD0}));

    Start(true, true, {QStringLiteral("--refuse"), QStringLiteral("0:D0")});
    run = Setup(QStringLiteral("sync-clock"));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("Ошибка установки сервисного режима блока газоанализатора!")))
        << run.err.toStdString();
    EXPECT_EQ(Requests(), (std::vector<int>{0xD0}));
}

// No interface unit: the whole-terminal read says it kept start-up values,
// its own read fails without a file, and diff leaves its keys out.
TEST_F(SetupE2E, AnAbsentUnitIsNamedOnStandardError)
{
    Start(false, true);
    const QString all = Path(QStringLiteral("all.acf"));
    ProgramRun run = Setup(QStringLiteral("read"), all);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("Блок сопряжения не загружен"))) << run.err.toStdString();
    EXPECT_FALSE(run.err.contains(QStringLiteral("RS-485"))) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("1) Газоанализатора\n2) RS-485\n"))) << run.out.toStdString();
    EXPECT_TRUE(QFileInfo::exists(all));

    const QString unit = Path(QStringLiteral("interface.ccf"));
    run = Setup(QStringLiteral("read"), unit);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("Блок сопряжения отсутствует!"))) << run.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(unit));

    run = Setup(QStringLiteral("diff"), all);
    EXPECT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
    EXPECT_EQ(run.out.toStdString(), "");
    EXPECT_TRUE(run.err.contains(QStringLiteral("Блок сопряжения не загружен"))) << run.err.toStdString();
}

// A field that fails its check: the write names it and writes nothing. The
// whole-terminal write asks for the units before it checks theirs, a unit's
// own write checks before opening the link.
TEST_F(SetupE2E, AFieldFailingItsCheckSendsNothing)
{
    Start();
    struct Case {
        const char *file;
        const char *key;
        const char *value;
        std::vector<int> requests;   // what the terminal receives
        const char *form;            // the window's line for the field
    };
    const std::vector<Case> cases = {
        {"all.acf", "DevBlowTimeoutLabeledEdit", "abc", {}, "Время ожидания выдоха, с: целое число от 0 до 255"},
        {"all.acf", "RS485Addr1Edit", "9", {0xC5, 0xC5}, "Адрес 1: целое число от 0 до 7"},
        {"gas.dcf", "DevPulseLabeledEdit", "-1", {},
         "Длительность импульсов для выходов Out1 и Out2, мс: целое число от 0 до 65535"},
        {"rs485.rcf", "RS485Addr2Edit", "x", {}, "Адрес 2: целое число от 0 до 7"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.key);
        const QString file = Path(QString::fromLatin1(c.file));
        ASSERT_EQ(Setup(QStringLiteral("read"), file).exitCode, 0);
        SetValue(file, c.key, c.value);
        const std::size_t before = Requests().size();
        const ProgramRun run = VrdSetup({QStringLiteral("write"), file, QStringLiteral("--no-backup"),
                                         QStringLiteral("--no-verify"), QStringLiteral("--port"), port});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.err.contains(QString::fromLatin1(c.key))) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.form))) << run.err.toStdString();
        const std::vector<int> all = Requests();
        EXPECT_EQ(std::vector<int>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()), c.requests);
    }
}

// A file with more rules than the interface unit holds would be cut short
// on the terminal: nothing is sent, the count is named.
TEST_F(SetupE2E, AFileWithMoreRulesThanAUnitHoldsSendsNothing)
{
    Start();
    const QString file = Path(QStringLiteral("many.ccf"));
    ASSERT_EQ(Setup(QStringLiteral("read"), file).exitCode, 0);
    QByteArray table;
    for (int i = 0; i < 130; ++i)
        table += "257,";
    SetValue(file, "TBL", table);
    const std::size_t before = Requests().size();
    const ProgramRun run = Setup(QStringLiteral("write"), file);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("В файле правил: 130, блок сопряжения принимает не более 128.")))
        << run.err.toStdString();
    EXPECT_EQ(Requests().size(), before);
}

// A present unit failing midway is a failure of the command, named with why.
TEST_F(SetupE2E, AUnitFailingMidwayIsNamedAndFailsTheCommand)
{
    struct Case {
        const char *name;
        const char *command;
        const char *fault;
        std::vector<const char *> told;   // on standard error
    };
    const std::vector<Case> cases = {
        // The second C5 is the interface unit's last read frame.
        {"read", "read", "sum@C5#2",
         {"Не загружены настройки из:\n\n1) Блока сопряжения: ошибка загрузки (Неверная контрольная сумма ответа)"}},
        // The first D5 is the interface unit's write of its texts.
        {"write", "write", "sum@D5#1",
         {"Ошибка записи настроек блока сопряжения!\n\nЗаписаны настройки для:\n\n1) Газоанализатора\n\n"
          "Не записаны настройки для:\n\n1) Блока сопряжения: ошибка записи (Неверная контрольная сумма ответа)\n"
          "2) Блока RS-485: запись не начата\n\nСервисный режим снят."}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Start(true, true);
        const QString file = Path(QStringLiteral("all.acf"));
        ASSERT_EQ(Setup(QStringLiteral("read"), file).exitCode, 0);
        Start(true, true, {QStringLiteral("--fault"), QString::fromLatin1(c.fault)});
        const ProgramRun run = Setup(QString::fromLatin1(c.command), file);
        EXPECT_EQ(run.exitCode, 1);
        for (const char *told : c.told)
            EXPECT_TRUE(run.err.contains(QString::fromUtf8(told))) << run.err.toStdString();
    }
}

// A port another program holds is named as such.
TEST_F(SetupE2E, ABusyPortIsNamed)
{
    Start();
    vrd::link::LinuxSerialDriver holder(port);
    ASSERT_EQ(holder.Open(0), vrd::link::StatusOk);
    const ProgramRun run = Setup(QStringLiteral("read"), Path(QStringLiteral("all.acf")));
    holder.Close();
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("занят другой программой"))) << run.err.toStdString();
    EXPECT_FALSE(run.err.contains(QStringLiteral("Устройство отсутствует!"))) << run.err.toStdString();
}

namespace {

// The history of terminal 012345 as `vrd-setup history` lists it: "KIND FILE" a line.
QStringList HistoryKinds()
{
    const ProgramRun run = VrdSetup({QStringLiteral("history"), QStringLiteral("--terminal"), QStringLiteral("012345")});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    QStringList kinds;
    static const QRegularExpression line(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\t012345\t([a-z-]+)\t(.+)$"));
    for (const QString &text : run.out.split(u'\n', Qt::SkipEmptyParts)) {
        const auto match = line.match(text);
        EXPECT_TRUE(match.hasMatch()) << text.toStdString();
        kinds << match.captured(1) + u' ' + match.captured(2);
    }
    return kinds;
}

QString HistoryFolder()
{
    return qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/SetupVRD/history/012345");
}

std::vector<int> Writes(const std::vector<int> &requests)
{
    std::vector<int> writes;
    for (int request : requests) {
        if ((request & 0xF0) == 0xD0 && request != 0xD0)
            writes.push_back(request);
    }
    return writes;
}

} // namespace

// The write takes a copy of the units first and reads them back after; the
// copy is a settings file the history lists and that can be written back. A
// whole-terminal read that finds the terminal as the newest copy has it adds
// nothing.
TEST_F(SetupE2E, AWriteKeepsACopyAndReadsItsUnitsBack)
{
    QDir(HistoryFolder()).removeRecursively();
    Start();
    const QString all = Path(QStringLiteral("all.acf"));
    ProgramRun run = Setup(QStringLiteral("read"), all);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    QStringList history = HistoryKinds();
    ASSERT_EQ(history.size(), 1);
    EXPECT_TRUE(history[0].startsWith(QStringLiteral("read ") + HistoryFolder() + u'/')) << history[0].toStdString();
    EXPECT_EQ(Bytes(history[0].mid(5)), Bytes(all));
    const QByteArray original = Bytes(all);

    SetValue(all, "RS485Addr1Edit", "5");
    const std::size_t before = Requests().size();
    run = Setup(QStringLiteral("write"), all);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.err.toStdString(), "");
    history = HistoryKinds();
    ASSERT_EQ(history.size(), 2);
    ASSERT_TRUE(history[1].startsWith(QStringLiteral("before-write "))) << history[1].toStdString();
    const QString copy = history[1].mid(13);
    // Numbered on within the second of the read's copy.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("/\\d{8}-\\d{6}-before-write(-\\d+)?\\.acf$")).match(copy).hasMatch())
        << copy.toStdString();
    EXPECT_TRUE(run.out.contains(copy)) << run.out.toStdString();
    EXPECT_EQ(Bytes(copy), original);

    // Copy read, write, read-back: the reads are those of a whole-terminal read.
    const std::vector<int> read = {0xC3, 0xC2, 0xC6, 0xC1, 0xC4, 0xC4, 0xC4, 0xC4, 0xC5, 0x1C2, 0x1C3, 0x1C4, 0x1C5,
                                   0xC5, 0xC5, 0x2C2, 0x2C3};
    const std::vector<int> write = {0xC5, 0xC5, 0xD0, 0xD3, 0xD6, 0xD4, 0xD4, 0xD4, 0xD4,
                                    0x1D3, 0x1D5, 0x1D4, 0x1D4, 0x2D3, 0xD0};
    std::vector<int> expected = read;
    expected.insert(expected.end(), write.begin(), write.end());
    expected.insert(expected.end(), read.begin(), read.end());
    const std::vector<int> requests = Requests();
    EXPECT_EQ(std::vector<int>(requests.begin() + static_cast<std::ptrdiff_t>(before), requests.end()), expected);

    // The copy written back restores the terminal.
    run = Setup(QStringLiteral("write"), copy);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(Setup(QStringLiteral("diff"), copy).exitCode, 0);
    // The newest copy holds the edited settings: a read of the restored
    // terminal is kept, the same read again is not.
    ASSERT_EQ(HistoryKinds().size(), 3);
    ASSERT_EQ(Setup(QStringLiteral("read"), Path(QStringLiteral("again.acf"))).exitCode, 0);
    history = HistoryKinds();
    ASSERT_EQ(history.size(), 4);
    EXPECT_TRUE(history[3].startsWith(QStringLiteral("read "))) << history[3].toStdString();
    ASSERT_EQ(Setup(QStringLiteral("read"), Path(QStringLiteral("again.acf"))).exitCode, 0);
    EXPECT_EQ(HistoryKinds().size(), 4);

    // Without copy and read-back the terminal sees only the write.
    const std::size_t plain = Requests().size();
    run = VrdSetup({QStringLiteral("write"), all, QStringLiteral("--no-backup"), QStringLiteral("--no-verify"),
                    QStringLiteral("--port"), port});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    const std::vector<int> after = Requests();
    EXPECT_EQ(std::vector<int>(after.begin() + static_cast<std::ptrdiff_t>(plain), after.end()), write);
    EXPECT_EQ(HistoryKinds().size(), 4);
}

// A unit that confirms the write but keeps its old values: exit status 1 and
// each field on standard error with the value written and the one read back.
TEST_F(SetupE2E, AWriteTheUnitDidNotKeepNamesTheFields)
{
    Start(true, true, {QStringLiteral("--ignore"), QStringLiteral("2:D3")});
    for (const char *name : {"rs485.rcf", "all.acf"}) {
        SCOPED_TRACE(name);
        const QString file = Path(QString::fromLatin1(name));
        ASSERT_EQ(Setup(QStringLiteral("read"), file).exitCode, 0);
        const QByteArray address = Value(Bytes(file), "RS485Addr1Edit");
        const QByteArray baseCode = Value(Bytes(file), "RS485BaseCodeEdit");
        ASSERT_NE(address, "5");
        ASSERT_NE(baseCode, "77");
        SetValue(file, "RS485Addr1Edit", "5");
        SetValue(file, "RS485BaseCodeEdit", "77");
        const ProgramRun run = Setup(QStringLiteral("write"), file);
        EXPECT_EQ(run.exitCode, 1);
        const QStringList lines = run.err.split(u'\n', Qt::SkipEmptyParts);
        EXPECT_EQ(lines.filter(QStringLiteral("\t")), (QStringList{QStringLiteral("RS485Addr1Edit\t5\t") + QString::fromLatin1(address),
                                                  QStringLiteral("RS485BaseCodeEdit\t77\t") + QString::fromLatin1(baseCode)}))
            << run.err.toStdString();
        EXPECT_FALSE(run.out.contains(QStringLiteral("Записаны"))) << run.out.toStdString();
        // Without the read-back the write is taken at the terminal's word.
        const ProgramRun trusting = VrdSetup({QStringLiteral("write"), file, QStringLiteral("--no-verify"),
                                              QStringLiteral("--port"), port});
        EXPECT_EQ(trusting.exitCode, 0) << trusting.err.toStdString();
    }
}

// Another terminal's settings are written all the same (copying settings
// from one terminal to another is a normal job), with a warning naming both.
TEST_F(SetupE2E, AnotherTerminalsFileIsWrittenWithAWarning)
{
    Start();
    const QString file = Path(QStringLiteral("gas.dcf"));
    ASSERT_EQ(Setup(QStringLiteral("read"), file).exitCode, 0);
    SetValue(file, "DevSerialLabeledEdit", "777777");
    const ProgramRun run = Setup(QStringLiteral("write"), file);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("заводским номером 777777, подключен терминал с заводским номером 012345")))
        << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("Записаны"))) << run.out.toStdString();
}

// A unit that fails while the copy is read: nothing is written, no copy is
// kept, the unit is named, and the program ends promptly.
TEST_F(SetupE2E, ACopyThatCannotBeTakenStopsTheWrite)
{
    struct Case {
        const char *file;
        const char *fault;   // C3 #1..#3 go to the read that makes the file
        const char *unit;
    };
    const std::vector<Case> cases = {
        {"all.acf", "marker@C3#5", "Блок сопряжения не прочитан"},
        {"all.acf", "none@C3#5", "Блок сопряжения не прочитан"},
        {"all.acf", "cut@C4#9", "Блок газоанализатора не прочитан"},
        {"rs485.rcf", "none@C3#2", "Блок RS-485 не прочитан"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.fault);
        QDir(HistoryFolder()).removeRecursively();
        Start(true, true, {QStringLiteral("--fault"), QString::fromLatin1(c.fault)});
        const QString file = Path(QString::fromLatin1(c.file));
        ASSERT_EQ(Setup(QStringLiteral("read"), file).exitCode, 0);
        QDir(HistoryFolder()).removeRecursively();
        const ProgramRun run = Setup(QStringLiteral("write"), file);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.unit))) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QStringLiteral("Настройки не записаны."))) << run.err.toStdString();
        EXPECT_EQ(Writes(Requests()), std::vector<int>{});
        EXPECT_TRUE(HistoryKinds().isEmpty());
    }
}

// A copy that cannot be saved stops the write too; a field failing its check
// keeps no copy and sends no write.
TEST_F(SetupE2E, ACopyThatCannotBeSavedStopsTheWrite)
{
    Start();
    const QString file = Path(QStringLiteral("all.acf"));
    ASSERT_EQ(Setup(QStringLiteral("read"), file).exitCode, 0);
    QDir(HistoryFolder()).removeRecursively();
    QDir().mkpath(QFileInfo(HistoryFolder()).path());
    SetBytes(HistoryFolder(), "a file where the folder should be");
    ProgramRun run = Setup(QStringLiteral("write"), file);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("Настройки не записаны."))) << run.err.toStdString();
    EXPECT_EQ(Writes(Requests()), std::vector<int>{});
    QFile::remove(HistoryFolder());

    SetValue(file, "RS485Addr1Edit", "9");
    run = Setup(QStringLiteral("write"), file);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("RS485Addr1Edit"))) << run.err.toStdString();
    EXPECT_EQ(Writes(Requests()), std::vector<int>{});
    EXPECT_FALSE(QFileInfo::exists(HistoryFolder()));
}

TEST(SetupCommandLine, UnknownKindOfFileIsRefused)
{
    struct Case {
        const char *command;
        int exitCode;
    };
    for (const Case &c : {Case{"read", 1}, Case{"write", 1}, Case{"diff", 2}, Case{"rules", 1}}) {
        SCOPED_TRACE(c.command);
        QStringList args{QString::fromLatin1(c.command), QStringLiteral("settings.txt")};
        if (qstrcmp(c.command, "rules") != 0)
            args << QStringLiteral("--port") << QStringLiteral("/nonexistent/tty");
        const ProgramRun run = VrdSetup(args);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_TRUE(run.err.contains(QStringLiteral(".acf"))) << run.err.toStdString();
    }
}

// What the window shows in boxes, the command line prints as lines: the
// adapter's status with the link's reason.
TEST(SetupCommandLine, AnAdapterThatCannotBeOpenedIsToldWithItsStatus)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString port = dir.filePath(QStringLiteral("nonexistent"));
    const QString file = dir.filePath(QStringLiteral("all.acf"));
    const ProgramRun run =
        VrdSetup({QStringLiteral("read"), file, QStringLiteral("--port"), port});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, QString());
    // The status with the link's own reason, not a bare number.
    const QStringList lines = run.err.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 4) << run.err.toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("Ошибка открытия устройства (2)"));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Порт ") + port + u':')) << lines[1].toStdString();
    EXPECT_EQ(lines[2], QStringLiteral("Файл ") + file + QStringLiteral(" не записан."));
    EXPECT_EQ(lines[3], QString());
    EXPECT_FALSE(QFileInfo::exists(file));
}
