// What guards a write: the copy of the units taken before it (and the
// history of such copies per terminal), and the read-back after it that
// compares what the terminal holds with what was sent. Against the
// simulator's units in process; the history in a temporary folder.

#include "support.h"

#include "setup/core/guardnotice.h"
#include "setup/core/memoryfields.h"
#include "setup/core/ruletable.h"
#include "setup/core/settingshistory.h"
#include "setup/core/terminalflows.h"
#include "setup/core/units.h"
#include "setup/core/writeguard.h"

#include "sim/scenario.h"
#include "sim/terminal.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <set>

using namespace vrd;
using namespace vrd::setup;
using namespace vrd::setup::test;

namespace {

QByteArray Contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void Touch(const QString &path, const QByteArray &bytes = "x")
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QDateTime At(const char *text)
{
    return QDateTime::fromString(QLatin1String(text), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// The history under a temporary XDG_DATA_HOME, never the user's own.
struct History : ::testing::Test {
    QTemporaryDir data;
    QByteArray saved;
    bool wasSet = false;

    void SetUp() override
    {
        ASSERT_TRUE(data.isValid());
        wasSet = qEnvironmentVariableIsSet("XDG_DATA_HOME");
        saved = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", data.path().toUtf8());
    }
    void TearDown() override
    {
        if (wasSet)
            qputenv("XDG_DATA_HOME", saved);
        else
            qunsetenv("XDG_DATA_HOME");
    }
    QString Root() const { return data.path() + QStringLiteral("/SetupVRD/history"); }
};

} // namespace

TEST_F(History, LivesUnderTheDataHomeOrTheDefault)
{
    EXPECT_EQ(HistoryRoot(), Root());
    // A relative XDG_DATA_HOME is not taken.
    qputenv("XDG_DATA_HOME", "relative/place");
    EXPECT_EQ(HistoryRoot(), QDir::homePath() + QStringLiteral("/.local/share/SetupVRD/history"));
    qunsetenv("XDG_DATA_HOME");
    EXPECT_EQ(HistoryRoot(), QDir::homePath() + QStringLiteral("/.local/share/SetupVRD/history"));
}

TEST(HistoryNames, FileNameSaysTimeWhyAndKind)
{
    const QDateTime time = At("2026-12-13 21:55:01");
    EXPECT_EQ(HistoryFileName(time, QLatin1String(kBeforeWrite), SettingsScope::All()),
              QStringLiteral("20261213-215501-before-write.acf"));
    EXPECT_EQ(HistoryFileName(time, QLatin1String(kTerminalRead), SettingsScope::Of(Page::Interface)),
              QStringLiteral("20261213-215501-read.ccf"));
}

// The factory number comes from the terminal: it may not lead out of the folder.
TEST(HistoryNames, FolderNameKeepsToPlainCharacters)
{
    const std::vector<std::pair<const char *, const char *>> cases = {
        {"012345", "012345"}, {" 0123AB ", "0123AB"}, {"../..", "_____"}, {"01/23", "01_23"},
        {"", "_"},            {"A-b_9", "A-b_9"},
    };
    for (const auto &[number, folder] : cases)
        EXPECT_EQ(HistoryFolderName(QString::fromUtf8(number)), QString::fromUtf8(folder)) << number;
}

TEST_F(History, ListsCopiesOldestFirstPerTerminal)
{
    Touch(Root() + QStringLiteral("/012345/20261213-215501-before-write.acf"));
    Touch(Root() + QStringLiteral("/012345/20261212-080000-read.acf"));
    Touch(Root() + QStringLiteral("/012345/20261213-215501-before-write-2.rcf"));
    Touch(Root() + QStringLiteral("/004711/20261210-101010-before-write.ccf"));
    // Not copies: left out.
    Touch(Root() + QStringLiteral("/012345/notes.txt"));
    Touch(Root() + QStringLiteral("/012345/20261399-999999-read.acf"));
    Touch(Root() + QStringLiteral("/012345/20261213-215501-read.xyz"));

    QStringList all;
    for (const HistoryEntry &e : ListHistory(Root()))
        all << QStringLiteral("%1 %2 %3 %4").arg(e.time.toString(Qt::ISODate), e.terminal, e.kind,
                                                   QFileInfo(e.file).fileName());
    EXPECT_EQ(all, (QStringList{
                       "2026-12-10T10:10:10 004711 before-write 20261210-101010-before-write.ccf",
                       "2026-12-12T08:00:00 012345 read 20261212-080000-read.acf",
                       "2026-12-13T21:55:01 012345 before-write 20261213-215501-before-write.acf",
                       "2026-12-13T21:55:01 012345 before-write 20261213-215501-before-write-2.rcf",
                   }));
    const QList<HistoryEntry> one = ListHistory(Root(), QStringLiteral("004711"));
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(one[0].file, Root() + QStringLiteral("/004711/20261210-101010-before-write.ccf"));
    EXPECT_TRUE(ListHistory(Root(), QStringLiteral("999999")).isEmpty());
    EXPECT_TRUE(ListHistory(data.path() + QStringLiteral("/none")).isEmpty());
}

TEST_F(History, ACopyNeverOverwritesAnother)
{
    const QDateTime time = At("2026-12-13 21:55:01");
    const HistoryOutcome first = KeepInHistory(Root(), QStringLiteral("012345"), QLatin1String(kBeforeWrite),
                                               SettingsScope::All(), "first", time);
    const HistoryOutcome second = KeepInHistory(Root(), QStringLiteral("012345"), QLatin1String(kBeforeWrite),
                                                SettingsScope::All(), "second", time);
    ASSERT_TRUE(first.kept && second.kept) << first.error.toStdString() << second.error.toStdString();
    EXPECT_EQ(first.file, Root() + QStringLiteral("/012345/20261213-215501-before-write.acf"));
    EXPECT_EQ(second.file, Root() + QStringLiteral("/012345/20261213-215501-before-write-2.acf"));
    EXPECT_EQ(Contents(first.file), "first");
    EXPECT_EQ(Contents(second.file), "second");
}

TEST_F(History, AFolderThatCannotBeMadeIsAnError)
{
    Touch(data.path() + QStringLiteral("/SetupVRD"));   // a file where the folder should be
    const HistoryOutcome kept = KeepInHistory(Root(), QStringLiteral("012345"), QLatin1String(kBeforeWrite),
                                              SettingsScope::All(), "bytes", At("2026-12-13 21:55:01"));
    EXPECT_FALSE(kept.kept);
    EXPECT_FALSE(kept.error.isEmpty());
}

// A whole-terminal read is kept when it differs from the newest copy of
// that terminal, whatever the newest copy's kind.
TEST_F(History, AnUnchangedTerminalReadAddsNothing)
{
    const QString terminal = QStringLiteral("012345");
    struct Step {
        const char *time;
        QByteArray bytes;
        bool kept;
    };
    const std::vector<Step> steps = {
        {"2026-12-13 10:00:00", "A=1\r\n", true},    // the first copy
        {"2026-12-13 10:05:00", "A=1\r\n", false},   // unchanged
        {"2026-12-13 10:06:00", "A=2\r\n", true},    // changed
        {"2026-12-13 10:07:00", "A=1\r\n", true},    // back to an older state: differs from the newest
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.time);
        const HistoryOutcome outcome = KeepTerminalRead(Root(), terminal, step.bytes, At(step.time));
        EXPECT_EQ(outcome.kept, step.kept);
        EXPECT_TRUE(outcome.error.isEmpty());
    }
    EXPECT_EQ(ListHistory(Root()).size(), 3);

    // A copy of one unit taken before a write is newer: the same read is kept again.
    ASSERT_TRUE(KeepInHistory(Root(), terminal, QLatin1String(kBeforeWrite), SettingsScope::Of(Page::Rs485),
                              "A=1\r\n", At("2026-12-13 10:08:00"))
                    .kept);
    EXPECT_TRUE(KeepTerminalRead(Root(), terminal, "A=1\r\n", At("2026-12-13 10:09:00")).kept);
    // Another terminal has its own newest copy.
    EXPECT_TRUE(KeepTerminalRead(Root(), QStringLiteral("004711"), "A=1\r\n", At("2026-12-13 10:10:00")).kept);
}

// The copy reads what a whole-terminal read reads, and nothing is written.
TEST(TerminalCopyRead, ReadsEveryPresentUnitOfTheScope)
{
    struct Case {
        const char *name;
        int units;
        SettingsScope scope;
        QStringList frames;
        QList<Page> read;
        QList<Page> absent;
    };
    const std::vector<Case> cases = {
        {"all units", AllUnits, SettingsScope::All(), kGasAnalyserRead + kInterfaceRead + kRs485Read,
         {Page::GasAnalyser, Page::Interface, Page::Rs485}, {}},
        {"gas analyser only", GasAnalyserOnly, SettingsScope::All(), kGasAnalyserRead + QStringList{"0:c501", "0:c502"},
         {Page::GasAnalyser}, {Page::Interface, Page::Rs485}},
        {"gas analyser page", AllUnits, SettingsScope::Of(Page::GasAnalyser), kGasAnalyserRead, {Page::GasAnalyser}, {}},
        // One unit's copy still needs the terminal's factory number.
        {"interface page", AllUnits, SettingsScope::Of(Page::Interface), QStringList{"0:c2"} + kInterfaceRead,
         {Page::Interface}, {}},
        {"RS-485 page", AllUnits, SettingsScope::Of(Page::Rs485), QStringList{"0:c2"} + kRs485Read, {Page::Rs485}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SimRig rig(c.units);
        const TerminalCopy copy = ReadTerminalCopy(rig.link.channel, c.scope);
        EXPECT_TRUE(copy.Taken());
        EXPECT_EQ(rig.frames, c.frames);
        EXPECT_EQ(copy.units, c.read);
        EXPECT_EQ(copy.read.absent, c.absent);
        EXPECT_EQ(copy.terminal, QStringLiteral("012345"));
        EXPECT_FALSE(rig.link.channel.IsOpen());

        // The copy is an ordinary settings file of the scope's kind: loaded, it
        // gives the pages a read of the terminal gives.
        SimRig fresh(c.units);
        (c.scope.page ? ReadUnit(fresh.flows, *c.scope.page) : ReadTerminal(fresh.flows));
        EXPECT_EQ(copy.bytes, SaveSettings(fresh.fields, fresh.units, fresh.rules, c.scope));
    }
}

// A unit that stops answering ends the copy at once, with the unit named;
// the link is closed again. A unit's copy needs the unit.
TEST(TerminalCopyRead, AUnitThatFailsIsNoCopy)
{
    struct Case {
        const char *name;
        SettingsScope scope;
        const char *silenced;
        int from;
        Page failed;
        FlowStep step;
        QStringList frames;
    };
    const std::vector<Case> cases = {
        {"gas analyser's first line", SettingsScope::All(), "0:c4", 1, Page::GasAnalyser, FlowStep::Read,
         {"0:c3", "0:c2", "0:c6", "0:c1", "0:c4"}},
        {"interface unit mid-read", SettingsScope::All(), "1:c3", 1, Page::Interface, FlowStep::Read,
         kGasAnalyserRead + QStringList{"0:c501", "1:c2", "1:c3"}},
        {"RS-485 unit's block", SettingsScope::All(), "2:c3", 1, Page::Rs485, FlowStep::Read,
         kGasAnalyserRead + kInterfaceRead + kRs485Read},
        {"factory number of a unit's copy", SettingsScope::Of(Page::Rs485), "0:c2", 1, Page::GasAnalyser,
         FlowStep::Read, {"0:c2"}},
        // A presence answer lost on the link is no absent unit: the copy would leave it out.
        {"lost presence answer of a whole copy", SettingsScope::All(), "0:c502", 1, Page::Rs485, FlowStep::Link,
         kGasAnalyserRead + kInterfaceRead + QStringList{"0:c502"}},
        {"lost presence answer of a unit's copy", SettingsScope::Of(Page::Interface), "0:c501", 1, Page::Interface,
         FlowStep::Link, {"0:c2", "0:c501"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SimRig rig(AllUnits);
        rig.SilenceFrom(c.silenced, c.from);
        const TerminalCopy copy = ReadTerminalCopy(rig.link.channel, c.scope);
        EXPECT_FALSE(copy.Taken());
        EXPECT_EQ(copy.read.failedUnit, std::optional<Page>(c.failed));
        EXPECT_EQ(copy.read.failedStep, c.step);
        EXPECT_TRUE(copy.bytes.isEmpty());
        EXPECT_EQ(rig.frames, c.frames);
        EXPECT_FALSE(rig.link.channel.IsOpen());
    }
}

TEST(TerminalCopyRead, AUnitsCopyNeedsTheUnit)
{
    SimRig rig(WithRs485);
    const TerminalCopy copy = ReadTerminalCopy(rig.link.channel, SettingsScope::Of(Page::Interface));
    EXPECT_FALSE(copy.Taken());
    EXPECT_EQ(copy.read.failedStep, FlowStep::Presence);
    EXPECT_EQ(copy.read.failedUnit, std::optional<Page>(Page::Interface));
}

namespace {

// Reads the terminal into the rig's pages, then edits them as `edit` says.
void ReadThenEdit(SimRig &rig, const std::vector<std::pair<const char *, const char *>> &edits)
{
    ASSERT_TRUE(ReadTerminal(rig.flows).Succeeded());
    for (const auto &[key, value] : edits)
        rig.fields.SetText(QLatin1String(key), QString::fromUtf8(value));
}

QStringList Differences(const WriteCheck &check)
{
    QStringList out;
    for (const FieldDifference &d : check.differences)
        out << d.key + u'\t' + d.written + u'\t' + d.read;
    return out;
}

} // namespace

// A write the units kept: the read-back finds nothing, even where the block
// could not carry the value typed (a blow time between half seconds, a text
// with trailing blanks).
TEST(WriteVerification, AKeptWriteHasNoDifference)
{
    SimRig rig(AllUnits);
    ReadThenEdit(rig, {{"DevResTimeoutLabeledEdit", "1.2"},
                       {"DevPulseLabeledEdit", "250"},
                       {"ControlOutDurLabeledEdit", "7"},
                       {"RS485Addr1Edit", "5"}});
    const FlowOutcome write = WriteTerminal(rig.flows);
    ASSERT_TRUE(write.Succeeded());
    rig.frames.clear();
    const WriteCheck check = VerifyWrite(rig.flows, write.done);
    EXPECT_TRUE(check.Succeeded()) << Differences(check).join(u'\n').toStdString();
    EXPECT_EQ(check.read.done, (QList<Page>{Page::GasAnalyser, Page::Interface, Page::Rs485}));
    // One read of the written units, each asked for first.
    EXPECT_EQ(rig.frames, kGasAnalyserRead + kInterfaceRead + kRs485Read);
    EXPECT_FALSE(rig.link.channel.IsOpen());
    // The user's fields are as they were typed.
    EXPECT_EQ(rig.fields.Text(QStringLiteral("DevResTimeoutLabeledEdit")), QStringLiteral("1.2"));
}

// Units that acknowledge a write but keep their old values: each field
// that differs, with the value written and the one read back.
TEST(WriteVerification, AUnitThatKeptItsOldValuesIsNamedFieldByField)
{
    struct Case {
        const char *name;
        std::set<std::pair<std::uint8_t, std::uint8_t>> ignored;
        std::vector<std::pair<const char *, const char *>> edits;
        QStringList differences;
    };
    const std::vector<Case> cases = {
        {"RS-485 unit", {{2, 0xD3}}, {{"RS485Addr1Edit", "5"}, {"RS485BaseCodeEdit", "99"}},
         {"RS485Addr1Edit\t5\t1", "RS485BaseCodeEdit\t99\t1"}},
        {"gas analyser's display line", {{0, 0xD4}}, {{"DevText1Part1Edit", "Дуйте"}},
         {"DevText1Part1Edit\tДуйте\t     ВИРДАН"}},
        {"blow time as encoded", {{0, 0xD3}}, {{"DevResTimeoutLabeledEdit", "2.7"}},
         {"DevResTimeoutLabeledEdit\t2.5\t1.5"}},
        {"interface unit's rules", {{1, 0xD4}}, {}, {"TBL\t2817,4866,2432,\t"}},
        {"nothing kept back", {}, {{"RS485Addr1Edit", "5"}}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SimRig rig(AllUnits, c.ignored);
        ReadThenEdit(rig, c.edits);
        const FlowOutcome write = WriteTerminal(rig.flows);
        ASSERT_TRUE(write.Succeeded());
        const WriteCheck check = VerifyWrite(rig.flows, write.done);
        EXPECT_TRUE(check.read.Succeeded());
        EXPECT_EQ(Differences(check), c.differences);
        EXPECT_EQ(check.Succeeded(), c.differences.isEmpty());
    }
}

// Only the units written are read back; one that cannot be read back is a
// failure with nothing compared.
TEST(WriteVerification, ReadsBackOnlyTheUnitsWritten)
{
    SimRig rig(AllUnits);
    ReadThenEdit(rig, {{"RS485Addr1Edit", "5"}});
    ASSERT_TRUE(WriteUnit(rig.flows, Page::Rs485).Succeeded());
    rig.frames.clear();
    WriteCheck check = VerifyWrite(rig.flows, {Page::Rs485});
    EXPECT_TRUE(check.Succeeded());
    EXPECT_EQ(rig.frames, (QStringList{"0:c502", "0:c502", "2:c2", "2:c3"}));

    rig.frames.clear();
    rig.SilenceFrom("2:c3", 1);
    check = VerifyWrite(rig.flows, {Page::Rs485});
    EXPECT_FALSE(check.Succeeded());
    EXPECT_EQ(check.read.failedStep, FlowStep::Read);
    EXPECT_EQ(check.read.failedUnit, std::optional<Page>(Page::Rs485));
    EXPECT_TRUE(check.differences.isEmpty());
    EXPECT_FALSE(rig.link.channel.IsOpen());
}

// The fields a difference names as the window shows them: the control's
// caption (a field without one by the first of its row), a list's item, a
// check box's state, the rule table's size.
TEST(GuardTexts, FieldsAreNamedAsTheWindowShowsThem)
{
    struct Case {
        const char *key;
        const char *value;
        const char *caption;
        const char *shown;
    };
    const std::vector<Case> cases = {
        {"DevResTimeoutLabeledEdit", "1.5", "Время выдоха, с", "1.5"},
        {"DevText1Part2Edit", "x", "Режим ожидания, вторая часть", "x"},
        {"ControlTestCard3Edit", "12", "Тестовая карта (3)", "12"},
        {"VerifyWarnComboBox", "0", "Интервал предупреждения о поверке", "1 мес"},
        {"ControlTamper1ComboBox", "1", "R < 2 кОм", "Норма"},
        {"ControlTamper1ComboBox", "7", "R < 2 кОм", "7"},   // no such item
        {"RS485CodingCheckBox", "1", "Шифрование обязательно", "да"},
        {"RS485CodingCheckBox", "0", "Шифрование обязательно", "нет"},
        {"TBL", "2817,4866,2432,", "Таблица событий", "правил: 3"},
        {"UnknownEdit", "3", "UnknownEdit", "3"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        const QString key = QLatin1String(c.key);
        EXPECT_EQ(FieldCaption(key), QString::fromUtf8(c.caption));
        EXPECT_EQ(FieldValueText(key, QString::fromUtf8(c.value)), QString::fromUtf8(c.shown));
    }
    EXPECT_EQ(DifferenceLines({{QStringLiteral("RS485Addr1Edit"), QStringLiteral("5"), QStringLiteral("1")}}),
              QStringLiteral("Адрес 1: «5» → «1»\r"));
}
