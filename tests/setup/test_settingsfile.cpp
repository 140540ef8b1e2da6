// Settings files: what a save writes byte for byte, what a load does with
// each kind of line, the encodings accepted, the scopes, and the reports of a
// save or load that works or fails.

#include "support.h"

#include "setup/core/boxpresenter.h"
#include "setup/core/controltable.h"
#include "setup/core/memoryfields.h"
#include "setup/core/ruletable.h"
#include "setup/core/settingsfile.h"
#include "setup/core/statusbar.h"
#include "setup/core/units.h"
#include "setup/core/unitsbutton.h"

#include "link/devicetext.h"
#include "seam/messageseam.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace vrd::setup;
using vrd::seam::MessageSeam;
using vrd::seam::RecordingMessageSeam;

namespace {

// Turns the file's UTF-8 literals, Cyrillic included, into a QString.
QString U(const char *text)
{
    return QString::fromUtf8(text);
}

// Builds the bytes a save writes: each line in code page 1251, ended by CR LF.
QByteArray Lines(std::initializer_list<const char *> lines)
{
    QByteArray bytes;
    for (const char *line : lines)
        bytes += vrd::link::EncodeCp1251(U(line)) + "\r\n";
    return bytes;
}

// The keys of a saved file, in order.
QStringList Keys(const QByteArray &bytes)
{
    QStringList keys;
    // Splitting at LF leaves each CR on its line, but the key stops at '=' and so never includes
    // it. The empty piece after the last LF is skipped.
    for (const QByteArray &line : bytes.split('\n')) {
        if (!line.isEmpty())
            keys << QString::fromLatin1(line.left(line.indexOf('=')));
    }
    return keys;
}

std::vector<Rule> RulesOf(const RuleTable &table)
{
    return table.Rules();
}

// Everything a window shows: fields, units and rules.
struct State {
    MemoryFields fields;
    Units units;
    RuleTable rules;

    // Save defaults to all pages. Load fills the same fields, units and rules that the save reads.
    QByteArray Save(SettingsScope scope = SettingsScope::All()) { return SaveSettings(fields, units, rules, scope); }
    void Load(const QByteArray &bytes) { LoadSettings(bytes, fields, units, rules); }
};

// A state that differs from the start-up one on every page.
void Edit(State &state)
{
    // Touches every page with a text, a tick and a list index, sets units code 0x30 with threshold
    // byte 20, and gives the table three rules. A save or load that drops any of these therefore
    // shows up.
    MemoryFields &f = state.fields;
    f.SetText(QStringLiteral("DevSerialLabeledEdit"), QStringLiteral("012345"));
    f.SetText(QStringLiteral("DevBlowTimeoutLabeledEdit"), QStringLiteral("30"));
    f.SetText(QStringLiteral("DevText2Part1Edit"), U("    Алкоголь"));
    f.SetChecked(QStringLiteral("DevSoundOnCheckBox"), true);
    f.SetItemIndex(QStringLiteral("VerifyWarnComboBox"), 11);
    f.SetText(QStringLiteral("ControlSerialLabeledEdit"), QStringLiteral("000777"));
    f.SetText(QStringLiteral("ControlTestCard3Edit"), QStringLiteral("12345"));
    f.SetItemIndex(QStringLiteral("ControlTamper2ComboBox"), 1);
    f.SetText(QStringLiteral("ControlText1Part1Edit"), U(" Проход "));
    f.SetText(QStringLiteral("RS485SpeedComboBox"), QStringLiteral("4800"));
    f.SetChecked(QStringLiteral("RS485CodingCheckBox"), true);
    f.SetItemIndex(QStringLiteral("RS485VirtFuncIn3ComboBox"), 17);
    f.SetText(QStringLiteral("RS485VirtTimerIn5Edit"), QStringLiteral("2.5"));
    state.units.SetUnitsCode(0x30);
    state.units.SetThresholdRaw(20);
    // Writes the units into their fields. A save takes the threshold from its field, so without
    // this call the save would write whatever that field held.
    ShowUnits(f, state.units);
    // The third rule is type 6 blocking rule 2, so a reference also passes through the save and
    // the load.
    const std::vector<Rule> rules = {{1, 2}, {3, 4}, {0x96, 0x81}};
    state.rules.Replace(rules);
}

} // namespace

// Only the last suffix counts, compared without regard to case. .acf covers all pages and .dcf,
// .ccf and .rcf one page each; any other suffix, or a name with none, has no scope.
TEST(SettingsFile, ScopeByExtension)
{
    struct Case {
        const char *name;
        std::optional<SettingsScope> scope;
        const char *extension;
    };
    const std::vector<Case> cases = {
        {"/tmp/a.acf", SettingsScope::All(), ".acf"},
        {"b.DCF", SettingsScope::Of(Page::GasAnalyser), ".dcf"},
        {"x.y.Ccf", SettingsScope::Of(Page::Interface), ".ccf"},
        {"012345.rcf", SettingsScope::Of(Page::Rs485), ".rcf"},
        {"a.txt", std::nullopt, ""},
        {"acf", std::nullopt, ""},
        {"a.acf.bak", std::nullopt, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ScopeOfFile(QString::fromUtf8(c.name)), c.scope);
        if (c.scope) {
            // ScopeExtension gives the lower-case suffix with its dot, matching what ScopeOfFile
            // accepts for each scope.
            EXPECT_EQ(ScopeExtension(*c.scope), QString::fromLatin1(c.extension));
        }
    }
}

// The gas analyser page is written with its keys in a fixed order, the second text part before the
// first. The date set below is not written, and neither is the threshold field, which goes into
// the units line instead.
TEST(SettingsFile, SavesGasAnalyserPageByteForByte)
{
    State state;
    state.fields.SetText(QStringLiteral("DevSerialLabeledEdit"), QStringLiteral("012345"));
    state.fields.SetText(QStringLiteral("DevFWLabeledEdit"), QStringLiteral("3.05"));
    state.fields.SetText(QStringLiteral("DevDateLabeledEdit"), QStringLiteral("01.02.2020"));
    state.fields.SetText(QStringLiteral("DevBlowTimeoutLabeledEdit"), QStringLiteral("30"));
    state.fields.SetText(QStringLiteral("DevResTimeoutLabeledEdit"), QStringLiteral("1.5"));
    state.fields.SetChecked(QStringLiteral("DevDispOnCheckBox"), true);
    state.fields.SetChecked(QStringLiteral("DevSysTestAfter0CheckBox"), true);
    // A list with no item selected is written as -1.
    state.fields.SetItemIndex(QStringLiteral("VerifyWarnComboBox"), -1);
    state.fields.SetText(QStringLiteral("DevText1Part1Edit"), U("  Тест "));
    state.fields.SetText(QStringLiteral("DevText3Part2Edit"), U(" #.## промилле"));
    // Unit 3, ratio 0 with the threshold 0.20: byte 20.
    state.units.SetUnitsCode(0x30);
    state.fields.SetText(QStringLiteral("DevMinResValueLabeledEdit"), QStringLiteral("0.20"));
    const std::vector<Rule> someRules = {{1, 2}};
    state.rules.Replace(someRules);   // not on this page

    // The units line holds the units code times 256 plus the threshold byte: 0x30 * 256 + 20 =
    // 12308.
    const QByteArray expected = Lines({
        "DevSerialLabeledEdit=012345",
        "DevFWLabeledEdit=3.05",
        "DevBlowTimeoutLabeledEdit=30",
        "DevLowResViewLabeledEdit=",
        "DevHightResViewLabeledEdit=",
        "DevPressLevelLabeledEdit=",
        "DevResTimeoutLabeledEdit=1.5",
        "DevPulseLabeledEdit=",
        "DevDispOnCheckBox=1",
        "DevSoundOnCheckBox=0",
        "DevKeybOnCheckBox=0",
        "DevExtSoundCheckBox=0",
        "DevTestBreakCheckBox=0",
        "DevWaitModeOffCheckBox=0",
        "DevWarnVerifyCheckBox=0",
        "DevSysTestAfter0CheckBox=1",
        "DevUnitsLabeledEdit=12308",
        "VerifyWarnComboBox=-1",
        "DevText1Part2Edit=",
        "DevText1Part1Edit=  Тест ",
        "DevText2Part2Edit=",
        "DevText2Part1Edit=",
        "DevText4Part2Edit=",
        "DevText4Part1Edit=",
        "DevText3Part2Edit= #.## промилле",
        "DevText3Part1Edit=",
    });
    const QByteArray saved = state.Save(SettingsScope::Of(Page::GasAnalyser));
    EXPECT_EQ(saved, expected);
    // Code page 1251, no byte-order mark.
    EXPECT_TRUE(saved.contains("DevText1Part1Edit=  \xD2\xE5\xF1\xF2 \r\n"));
    EXPECT_FALSE(saved.startsWith("\xEF\xBB\xBF"));
    // The save converts the field's 0.20 back to byte 20 and, since the text was accepted, marks
    // nothing.
    EXPECT_EQ(state.units.ThresholdRaw(), 20);
    EXPECT_TRUE(state.fields.Marked().isEmpty());
}

TEST(SettingsFile, RuleLineStandsWhereTheGridIs)
{
    State state;
    const std::vector<Rule> rules = {{1, 2}, {3, 4}};
    state.rules.Replace(rules);
    const QByteArray saved = state.Save(SettingsScope::Of(Page::Interface));
    const QStringList keys = Keys(saved);
    // The interface page has 46 keys. The rules go in as one TBL line at index 41, between
    // ControlCopyFromMainCheckBox and the first text field, where the grid sits on the page.
    ASSERT_EQ(keys.size(), 2 + 39 + 5);
    EXPECT_EQ(keys.first(), QStringLiteral("ControlSerialLabeledEdit"));
    EXPECT_EQ(keys[40], QStringLiteral("ControlCopyFromMainCheckBox"));
    EXPECT_EQ(keys[41], QStringLiteral("TBL"));
    EXPECT_EQ(keys[42], QStringLiteral("ControlText1Part1Edit"));
    // Each rule is written as its Number() in decimal with a trailing comma: {1, 2} as 258 and {3,
    // 4} as 3 * 256 + 4 = 772.
    EXPECT_TRUE(saved.contains("\r\nTBL=258,772,\r\nControlText1Part1Edit=\r\n"));

    // An empty table writes no line at all.
    state.rules.Clear();
    EXPECT_FALSE(Keys(state.Save(SettingsScope::Of(Page::Interface))).contains(QStringLiteral("TBL")));
}

TEST(SettingsFile, EachScopeHoldsItsPageOnly)
{
    State state;
    Edit(state);
    struct Case {
        SettingsScope scope;
        int lines;
        const char *first;
        const char *last;
    };
    // Every control but the three dates and the threshold; the rule grid is one line.
    const std::vector<Case> cases = {
        {SettingsScope::All(), 26 + 46 + 2 + 52 + 43, "DevSerialLabeledEdit", "RS485VirtTimerIn5Edit"},
        {SettingsScope::Of(Page::GasAnalyser), 26, "DevSerialLabeledEdit", "DevText3Part1Edit"},
        {SettingsScope::Of(Page::Interface), 46, "ControlSerialLabeledEdit", "ControlText2Part2Edit"},
        {SettingsScope::Of(Page::Rs485), 2 + 52 + 43, "RS485SerialLabeledEdit", "RS485VirtTimerIn5Edit"},
    };
    // The full save is the three page saves together, 26 + 46 + 97 = 169 lines, with no key
    // written twice.
    for (const Case &c : cases) {
        QStringList keys = Keys(state.Save(c.scope));
        SCOPED_TRACE(c.first);
        ASSERT_EQ(keys.size(), c.lines);
        EXPECT_EQ(keys.first(), QString::fromLatin1(c.first));
        EXPECT_EQ(keys.last(), QString::fromLatin1(c.last));
        EXPECT_EQ(keys.removeDuplicates(), 0);
        for (const QString &key : keys) {
            if (key == QStringLiteral("TBL"))
                continue;
            // Every key except TBL must name a control in ControlTable whose page the scope
            // covers.
            EXPECT_TRUE(c.scope.Covers(ControlTable::Find(key)->page)) << key.toStdString();
        }
    }
}

// A full save loaded into a fresh state must rebuild every field, rule and unit, and saving again
// must give the same bytes. The loaded table's first row becomes current.
TEST(SettingsFile, AllUnitsFileRestoresEveryPageAndTheRules)
{
    State edited;
    Edit(edited);
    const QByteArray saved = edited.Save();

    State loaded;
    loaded.Load(saved);
    EXPECT_EQ(loaded.Save(), saved);
    EXPECT_EQ(test::Snapshot(loaded.fields), test::Snapshot(edited.fields));
    EXPECT_EQ(RulesOf(loaded.rules), RulesOf(edited.rules));
    EXPECT_EQ(loaded.rules.Current(), 0);
    EXPECT_EQ(loaded.units.UnitsCode(), 0x30);
    EXPECT_EQ(loaded.units.ThresholdRaw(), 20);
}

// Only the interface page file holds the rules. After loading one page file, that page saves like
// the edited state and every other page like an untouched state, whose rules stay {9, 9}.
TEST(SettingsFile, UnitFileLeavesOtherPagesAndRules)
{
    State edited;
    Edit(edited);
    for (Page page : {Page::GasAnalyser, Page::Interface, Page::Rs485}) {
        const QByteArray saved = edited.Save(SettingsScope::Of(page));
        EXPECT_EQ(saved.contains("\r\nTBL="), page == Page::Interface);

        State loaded;
        const std::vector<Rule> before = {{9, 9}};
        loaded.rules.Replace(before);
        // The untouched twin gets the same starting rule, so the interface page comparison covers
        // the table as well.
        State fresh;
        fresh.rules.Replace(before);
        loaded.Load(saved);
        for (const Page other : {Page::GasAnalyser, Page::Interface, Page::Rs485}) {
            const SettingsScope scope = SettingsScope::Of(other);
            EXPECT_EQ(loaded.Save(scope), (other == page ? edited : fresh).Save(scope));
        }
    }
}

// Each case loads one line into a state whose VerifyWarnComboBox starts at index 3, so a list case
// that left the list alone would fail. Lists are compared by item index, other controls by text.
TEST(SettingsFile, LoadingEachKindOfLine)
{
    struct Case {
        const char *line;
        const char *name;
        const char *text;      // the field's text afterwards (a list: its index)
    };
    const std::vector<Case> cases = {
        // Values are kept exactly, blanks included.
        {"DevText2Part1Edit=    Алкоголь  ", "DevText2Part1Edit", "    Алкоголь  "},
        {"DevText1Part1Edit=a=b", "DevText1Part1Edit", "a=b"},
        {"DevText1Part1Edit=", "DevText1Part1Edit", ""},
        // The read-only factory number and version are overwritten too.
        {"DevSerialLabeledEdit=999999", "DevSerialLabeledEdit", "999999"},
        {"RS485FWLabeledEdit=1.02", "RS485FWLabeledEdit", "1.02"},
        // Dates are never taken from a file.
        {"DevDateLabeledEdit=01.01.2020", "DevDateLabeledEdit", "--------"},
        {"VerifyDateLabeledEdit=", "VerifyDateLabeledEdit", "--------"},
        // The threshold comes with the units line only.
        {"DevMinResValueLabeledEdit=0.50", "DevMinResValueLabeledEdit", "0.00"},
        {"RS485SpeedComboBox= 12345x", "RS485SpeedComboBox", " 12345x"},
        // Lists by item index; not a number is 0, outside the list none.
        {"VerifyWarnComboBox=5", "VerifyWarnComboBox", "5"},
        {"VerifyWarnComboBox=x", "VerifyWarnComboBox", "0"},
        {"VerifyWarnComboBox=-1", "VerifyWarnComboBox", "-1"},
        {"VerifyWarnComboBox=36", "VerifyWarnComboBox", "-1"},
        {"CopyOut2ComboBox=1", "CopyOut2ComboBox", "1"},
        // Keys without regard to case; the first line wins.
        {"devtext1part1edit=lower", "DevText1Part1Edit", "lower"},
        {"DevText1Part1Edit=first\r\nDEVTEXT1PART1EDIT=second", "DevText1Part1Edit", "first"},
        // Not a key: a blank before "=", a line without "=", nothing before "=".
        {"DevText1Part1Edit =x", "DevText1Part1Edit", ""},
        {"DevText1Part1Edit", "DevText1Part1Edit", ""},
        {"=DevText1Part1Edit=x", "DevText1Part1Edit", ""},
        // Blank lines and lines without a key do not end the file.
        {"\r\n\r\nDevText1Part1Edit\r\n=\r\nDevText1Part1Edit=after", "DevText1Part1Edit", "after"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        State state;
        state.fields.SetItemIndex(QStringLiteral("VerifyWarnComboBox"), 3);
        // Every case line is closed by CR LF, as in a saved file.
        state.Load(vrd::link::EncodeCp1251(U(c.line)) + "\r\n");
        const QString name = QString::fromLatin1(c.name);
        // ControlTable::Find tells the list controls apart from the others.
        if (ControlTable::Find(name)->kind == ControlKind::List)
            EXPECT_EQ(QString::number(state.fields.ItemIndex(name)), U(c.text));
        else
            EXPECT_EQ(state.fields.Text(name), U(c.text));
    }
}

// A check box reads its value as a whole number. It is ticked for any nonzero number and unticked
// for 0 and for anything that is not a whole number, "1.0" and an empty value included. Each case
// starts from the opposite tick, so the load has to set it.
TEST(SettingsFile, CheckBoxTicksForAnyNumberButZero)
{
    const std::vector<std::pair<const char *, bool>> cases = {
        {"1", true}, {"0", false}, {"2", true}, {"-1", true}, {"x", false}, {"", false}, {"1.0", false},
    };
    for (const auto &[value, ticked] : cases) {
        SCOPED_TRACE(value);
        State state;
        state.fields.SetChecked(QStringLiteral("RS485AddPinCodeCheckBox"), !ticked);
        state.Load(QByteArray("RS485AddPinCodeCheckBox=") + value);
        EXPECT_EQ(state.fields.IsChecked(QStringLiteral("RS485AddPinCodeCheckBox")), ticked);
    }
}

// The value splits as a save writes it: the high byte is the units code, whose high nibble is the
// unit and low nibble the ratio, and the low byte is the threshold. 5130 = 0x140A gives unit 1,
// ratio 4 and byte 10; 13588 = 0x3514 has ratio nibble 5 and selects no ratio; 77844 = 0x13014
// keeps only 0x3014.
TEST(SettingsFile, UnitsLine)
{
    struct Case {
        const char *value;
        int unit;
        int ratio;
        int raw;
        const char *caption;
        const char *threshold;
        const char *label;
    };
    const std::vector<Case> cases = {
        {"12308", 3, 0, 20, "BAC (2100:1), промилле", "0.20", "Порог срабатывания (промилле BAC):"},
        {"20", 0, 0, 20, "BrAC, мг/л", "0.20", "Порог срабатывания (мг/л BrAC):"},
        {"5130", 1, 4, 10, "BrAC, мкг/л", "100", "Порог срабатывания (мкг/л BrAC):"},
        // Unit nibble 7 or more, ratio nibble 5 or more: nothing selected.
        {"28692", -1, 0, 20, "BrAC, ", "20", "Порог срабатывания ():"},
        {"13588", 3, -1, 20, "BAC (:1), промилле", "0.20", "Порог срабатывания (промилле BAC):"},
        // Not a number gives 0; only the low 16 bits count.
        {"abc", 0, 0, 0, "BrAC, мг/л", "0.00", "Порог срабатывания (мг/л BrAC):"},
        {"77844", 3, 0, 20, "BAC (2100:1), промилле", "0.20", "Порог срабатывания (промилле BAC):"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        State state;
        // Units 0x64 and byte 99 are set before each load, so every case must overwrite both.
        state.units.SetUnitsCode(0x64);
        state.units.SetThresholdRaw(99);
        state.Load(QByteArray("DevUnitsLabeledEdit=") + c.value);
        EXPECT_EQ(state.units.Unit(), c.unit);
        EXPECT_EQ(state.units.Ratio(), c.ratio);
        EXPECT_EQ(state.units.ThresholdRaw(), c.raw);
        // The load also rewrites the units caption, the threshold text and the threshold's label
        // to match the new units.
        EXPECT_EQ(state.fields.Text(QStringLiteral("DevUnitsLabeledEdit")), U(c.caption));
        EXPECT_EQ(state.fields.Text(QStringLiteral("DevMinResValueLabeledEdit")), U(c.threshold));
        EXPECT_EQ(state.fields.Caption(QStringLiteral("DevMinResValueLabeledEdit")), U(c.label));
    }
}

// The save reads the threshold from its field. An accepted text replaces the byte, for example
// "0.125" gives byte 12; a refused one keeps the earlier byte 7 and marks the field.
TEST(SettingsFile, SavingTakesTheThresholdField)
{
    struct Case {
        const char *text;
        int raw;        // written in the units line
        bool marked;
    };
    // Unit 0 with byte 7 before the save.
    const std::vector<Case> cases = {
        {"0.20", 20, false},
        {"0.125", 12, false},
        {"0.05", 5, false},
        {"0.04", 7, true},    // below the unit's minimum
        {"0,5", 7, true},     // not a number
        {"", 7, true},
        {"3.00", 7, true},    // past what the byte holds
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        State state;
        state.units.SetThresholdRaw(7);
        state.fields.SetText(QStringLiteral("DevMinResValueLabeledEdit"), QString::fromLatin1(c.text));
        const QByteArray saved = state.Save(SettingsScope::Of(Page::GasAnalyser));
        // The units code stays 0, so the units line is 0 * 256 + raw, just the byte.
        EXPECT_TRUE(saved.contains("\r\nDevUnitsLabeledEdit=" + QByteArray::number(c.raw) + "\r\n"));
        EXPECT_EQ(state.fields.IsMarked(QStringLiteral("DevMinResValueLabeledEdit")), c.marked);
    }
}

// A TBL value is split at commas and blanks, and a quoted item is taken whole. Each item that
// reads as a whole number other than -1 becomes one rule from its low 16 bits: 65794 = 0x10102
// gives {1, 2} and -2 = 0xFFFE gives {255, 254}, while 99999999999 is skipped.
TEST(SettingsFile, RuleLine)
{
    struct Case {
        const char *file;
        std::vector<Rule> rules;
    };
    const std::vector<Rule> before = {{9, 9}, {8, 8}};
    const std::vector<Case> cases = {
        {"TBL=258,772,", {{1, 2}, {3, 4}}},
        {"TBL=258,772", {{1, 2}, {3, 4}}},
        {"tbl=258", {{1, 2}}},
        // An empty value empties the table; no line leaves it.
        {"TBL=", {}},
        {"DevText1Part1Edit=x", before},
        // -1 and what is not a number are skipped.
        {"TBL=1,-1,x,,2,", {{0, 1}, {0, 2}}},
        {"TBL=1.5,0x10,+3", {{0, 3}}},
        // Blanks separate items too; a quoted item is taken whole.
        {"TBL= 258 772\t,1", {{1, 2}, {3, 4}, {0, 1}}},
        {"TBL=\"258\",\"7 72\",\"772", {{1, 2}, {3, 4}}},
        // Only the low 16 bits count; other negatives keep theirs.
        {"TBL=65794,-2", {{1, 2}, {255, 254}}},
        {"TBL=99999999999,5", {{0, 5}}},
        // The first line wins, as for every key.
        {"TBL=1\r\nTBL=2", {{0, 1}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        State state;
        state.rules.Replace(before);
        // The earlier table has its second row current, so a load that replaces the table must
        // move the current row to the first, or to none when the table is empty.
        state.rules.SetCurrent(1);
        state.Load(QByteArray(c.file));
        EXPECT_EQ(RulesOf(state.rules), c.rules);
        // Cases without a TBL line leave the table, and with it the current row, as they were.
        if (RulesOf(state.rules) != before) {
            EXPECT_EQ(state.rules.Current(), c.rules.empty() ? -1 : 0);
        }
    }
}

TEST(SettingsFile, LoadingReevaluatesTheButtons)
{
    State state;
    RuleButtons seen;
    int emitted = 0;
    // The slot keeps the last emitted buttons and counts the emissions.
    QObject::connect(&state.rules, &RuleTable::ButtonsChanged, [&](const RuleButtons &buttons) {
        seen = buttons;
        ++emitted;
    });
    state.Load("TBL=1,2,3,");
    EXPECT_GT(emitted, 0);
    // With three loaded rows and the first current, up is off and down is on. The controls are not
    // left suspended after the load.
    EXPECT_EQ(seen, state.rules.Buttons());
    EXPECT_FALSE(seen.up);
    EXPECT_TRUE(seen.down);
    EXPECT_FALSE(state.rules.ControlsDisabled());
}

TEST(SettingsFile, Encodings)
{
    // text ends in CR LF. body lacks the final line end, so the LF-only and CR-only variants end
    // without one.
    const QString text = U("DevText1Part1Edit=  Тест ё\r\nTBL=258,\r\n");
    const QString body = U("DevText1Part1Edit=  Тест ё\r\nTBL=258,");
    // Builds UTF-16 by hand, two bytes per character in the chosen order, with an optional
    // byte-order mark in front.
    const auto utf16 = [&text](bool little, bool bom) {
        QByteArray bytes = bom ? (little ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF")) : QByteArray();
        for (QChar c : text) {
            const char lo = static_cast<char>(c.unicode() & 0xFF), hi = static_cast<char>(c.unicode() >> 8);
            bytes.append(little ? lo : hi).append(little ? hi : lo);
        }
        return bytes;
    };
    struct Case {
        const char *what;
        QByteArray bytes;
    };
    // Each encoding and each kind of line end must give the same text, ё included, and the same
    // single rule.
    const std::vector<Case> cases = {
        {"code page 1251", vrd::link::EncodeCp1251(text)},
        {"UTF-8 with a mark", "\xEF\xBB\xBF" + text.toUtf8()},
        {"UTF-16 LE with a mark", utf16(true, true)},
        {"UTF-16 BE with a mark", utf16(false, true)},
        {"LF only", vrd::link::EncodeCp1251(body).replace("\r\n", "\n")},
        {"CR only", vrd::link::EncodeCp1251(body).replace("\r\n", "\r")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        State state;
        state.Load(c.bytes);
        EXPECT_EQ(state.fields.Text(QStringLiteral("DevText1Part1Edit")), U("  Тест ё"));
        EXPECT_EQ(RulesOf(state.rules), (std::vector<Rule>{{1, 2}}));
    }
    // UTF-8 without its mark is taken as code page 1251.
    State state;
    // Without a mark, the two UTF-8 bytes of one letter are read as two code page 1251 characters.
    state.Load(QByteArray("DevText1Part1Edit=") + U("Ж").toUtf8());
    EXPECT_EQ(state.fields.Text(QStringLiteral("DevText1Part1Edit")), U("Р–"));
}

namespace {

// Each test gets a temporary folder that is removed afterwards. The presenter reports outcomes
// through the recording message seam and the status bar.
struct SettingsFiles : ::testing::Test {
    QTemporaryDir dir;
    State state;
    RecordingMessageSeam messages;
    MemoryStatusBar status;
    BoxPresenter presenter{messages, status};

    // The outcome told as the window tells it; true when the file was saved or loaded.
    bool Told(const std::optional<SettingsFileOutcome> &outcome)
    {
        // An absent outcome, as a cancelled dialog gives, is not presented. A failed outcome is
        // still presented, but Told then returns false.
        if (outcome)
            presenter.Present(*outcome);
        return outcome && outcome->done;
    }

    QString Path(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }
    static QByteArray Contents(const QString &path)
    {
        QFile file(path);
        // A file that cannot be opened reads as "<missing>", so a test can tell a file that was
        // never created from an empty one.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    static void Put(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        // An ASSERT here returns only from Put, not from the calling test.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QStringList Shown() const
    {
        QStringList shown;
        // Each message becomes one string of text, caption and icon number joined by '|', so a
        // whole report compares as a list.
        for (const auto &m : messages.messages)
            shown << m.text + u'|' + m.caption + u'|' + QString::number(static_cast<int>(m.icon));
        return shown;
    }
    static QString Message(const QString &text, MessageSeam::Icon icon)
    {
        // The caption these reports show is always "Устройство".
        return text + U("|Устройство|") + QString::number(static_cast<int>(icon));
    }
};

} // namespace

// Every scope saves to the same path, and each save replaces the file. Afterwards only that file
// lies in the folder, so no temporary file stays behind.
TEST_F(SettingsFiles, SaveReportsWhatWasWritten)
{
    struct Case {
        SettingsScope scope;
        const char *panel0;
    };
    const std::vector<Case> cases = {
        {SettingsScope::All(), "Устройство"},
        {SettingsScope::Of(Page::GasAnalyser), "Газоанализатор"},
        {SettingsScope::Of(Page::Interface), "Блок сопряжения"},
        {SettingsScope::Of(Page::Rs485), "RS-485"},
    };
    Edit(state);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.panel0);
        messages.messages.clear();
        const QString path = Path("saved.acf");
        ASSERT_TRUE(Told(WriteSettingsFile(path, c.scope, state.fields, state.units, state.rules)));
        EXPECT_EQ(Contents(path), state.Save(c.scope));
        // Panel 0 names the scope that was saved and panel 1 the file, and one information message
        // follows.
        EXPECT_EQ(status.Panel(0), U(c.panel0));
        EXPECT_EQ(status.Panel(1), U("Настройки записаны в файл '") + path + u'\'');
        EXPECT_EQ(Shown(), QStringList{Message(U("Конфигурация успешно сохранена в файл '") + path + U("'!"),
                                                MessageSeam::Icon::Information)});
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("saved.acf")});
}

// A threshold field the save refuses leaves the threshold held before in the
// file: the save says so instead of reporting a plain success.
TEST_F(SettingsFiles, SaveWithARefusedThresholdSaysTheThresholdWasNotSaved)
{
    struct Case {
        SettingsScope scope;
        const char *threshold;
        bool refused;
    };
    const std::vector<Case> cases = {
        {SettingsScope::All(), "3.00", true},
        {SettingsScope::Of(Page::GasAnalyser), "0,3", true},
        {SettingsScope::Of(Page::GasAnalyser), "0.30", false},
        {SettingsScope::Of(Page::Interface), "3.00", false},   // not in the file
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.threshold);
        messages.messages.clear();
        // Each case starts with unit 0 and byte 20, so a refused field leaves 20, which the
        // message shows as the prior threshold 0.20.
        state.units.SetUnit(0);
        state.units.SetThresholdRaw(20);
        state.fields.SetText(QStringLiteral("DevMinResValueLabeledEdit"), QString::fromLatin1(c.threshold));
        const QString path = Path("threshold.acf");
        ASSERT_TRUE(Told(WriteSettingsFile(path, c.scope, state.fields, state.units, state.rules)));
        if (!c.refused) {
            EXPECT_EQ(Shown(), QStringList{Message(U("Конфигурация успешно сохранена в файл '") + path + U("'!"),
                                                    MessageSeam::Icon::Information)});
            continue;
        }
        EXPECT_EQ(status.Panel(1), U("Настройки записаны в файл '") + path + U("' без порога"));
        // The warning names the label, the accepted range for unit 0 (0.05 to 2.55) and the prior
        // threshold.
        EXPECT_EQ(Shown(), QStringList{Message(U("Конфигурация сохранена в файл '") + path
                                                   + U("', но порог срабатывания не сохранен:\rПорог срабатывания "
                                                       "(мг/л BrAC): число от 0.05 до 2.55, десятичная точка, не "
                                                       "запятая\rВ файле прежний порог: 0.20."),
                                               MessageSeam::Icon::Warning)});
        // The file still carries the earlier byte, written as 0 * 256 + 20.
        EXPECT_TRUE(Contents(path).contains("\r\nDevUnitsLabeledEdit=20\r\n"));
    }
}

TEST_F(SettingsFiles, FailedSaveKeepsTheEarlierFile)
{
    // A path whose folder is a file; a good file whose name leaves no room
    // for a temporary one beside it; a folder that cannot be written to
    // holding a good file of that name.
    Put(Path("plain"), "x");
    // 250 characters plus ".acf" make a 254-character name.
    const QString longName = dir.filePath(QString(250, u'n') + QStringLiteral(".acf"));
    Put(longName, "DevSerialLabeledEdit=2\r\n");
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("locked")));
    const QString earlier = Path("locked/012345.acf");
    Put(earlier, "DevSerialLabeledEdit=1\r\n");
    // With read and search permission only, files in "locked" can be read but none can be created
    // there.
    QFile::setPermissions(Path("locked"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // A root process is not stopped by these permissions, so the locked-folder case is added only
    // for other users.
    const bool rootIgnoresPermissions = ::geteuid() == 0;

    struct Case {
        QString path;
        QByteArray kept;
    };
    // The temporary folder's own path is also a target that cannot be written as a file.
    std::vector<Case> cases = {
        {Path("plain/012345.acf"), "<missing>"},
        {dir.path(), "<missing>"},
        {longName, "DevSerialLabeledEdit=2\r\n"},
    };
    if (!rootIgnoresPermissions)
        cases.push_back({earlier, "DevSerialLabeledEdit=1\r\n"});
    Edit(state);
    status.SetPanel(0, QStringLiteral("before"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        messages.messages.clear();
        // Every failure reports an error and leaves panel 0 as it was, while panel 1 names the
        // path that failed.
        EXPECT_FALSE(Told(WriteSettingsFile(c.path, SettingsScope::All(), state.fields, state.units, state.rules)));
        EXPECT_EQ(status.Panel(0), QStringLiteral("before"));
        EXPECT_EQ(status.Panel(1), U("Ошибка записи настроек в файл '") + c.path + u'\'');
        EXPECT_EQ(Shown(), QStringList{Message(U("Ошибка записи конфигурации в файл '") + c.path + U("'!"),
                                                MessageSeam::Icon::Error)});
        // The temporary folder cannot be read as a file, so its contents are not compared.
        if (c.path != dir.path()) {
            EXPECT_EQ(Contents(c.path), c.kept);
        }
    }
    EXPECT_EQ(Contents(earlier), QByteArray("DevSerialLabeledEdit=1\r\n"));
    // No temporary file stays behind.
    EXPECT_EQ(QDir(Path("locked")).entryList(QDir::Files), QStringList{QStringLiteral("012345.acf")});
    // The top folder still holds only "plain" and the long-named file.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);
    // Write permission is restored so the temporary folder can be deleted at the end.
    QFile::setPermissions(Path("locked"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST_F(SettingsFiles, LoadReports)
{
    const QString path = Path("in.rcf");
    // Lines that name no control still make a successful load.
    Put(path, "Nothing=1\r\nAlso nothing\r\n");
    const QStringList before = test::Snapshot(state.fields);
    ASSERT_TRUE(Told(ReadSettingsFile(path, state.fields, state.units, state.rules)));
    EXPECT_EQ(test::Snapshot(state.fields), before);
    // Here panel 0 shows "Устройство" although the file has the .rcf suffix.
    EXPECT_EQ(status.Panel(0), U("Устройство"));
    EXPECT_EQ(status.Panel(1), U("Настройки загружены из файла '") + path + u'\'');
    EXPECT_EQ(Shown(), QStringList{Message(U("Конфигурация успешно загружена из файла '") + path + U("'!"),
                                            MessageSeam::Icon::Information)});

    // A file that cannot be read: a message, the status bar untouched.
    messages.messages.clear();
    status.SetPanel(1, QStringLiteral("before"));
    const QString missing = Path("missing.acf");
    // A file that cannot be opened leaves the status bar alone and gives only the error message.
    EXPECT_FALSE(Told(ReadSettingsFile(missing, state.fields, state.units, state.rules)));
    EXPECT_EQ(status.Panel(1), QStringLiteral("before"));
    EXPECT_EQ(Shown(), QStringList{Message(U("Ошибка загрузки конфигурации из файла '") + missing + U("'!"),
                                            MessageSeam::Icon::Error)});
}

// A rule table longer than the unit holds would be cut on the next write
// without a word: such a file is refused whole, with the count named.
TEST_F(SettingsFiles, RuleTableOverTheLimitIsRefusedWhole)
{
    // 257 is the rule {1, 1}. 128 rules load, but 129 and 130 are refused.
    struct Case {
        int rules;
        bool loaded;
    };
    for (const Case c : {Case{128, true}, Case{129, false}, Case{130, false}}) {
        SCOPED_TRACE(c.rules);
        State fresh;
        messages.messages.clear();
        QByteArray table = "DevBlowTimeoutLabeledEdit=77\r\nTBL=";
        for (int i = 0; i < c.rules; ++i)
            table += "257,";
        const QString path = Path("many.ccf");
        Put(path, table + "\r\n");
        const QStringList before = test::Snapshot(fresh.fields);
        const int rulesBefore = fresh.rules.Count();
        // Told returns false when the outcome reports the refusal.
        EXPECT_EQ(Told(ReadSettingsFile(path, fresh.fields, fresh.units, fresh.rules)), c.loaded);
        if (c.loaded) {
            EXPECT_EQ(fresh.rules.Count(), c.rules);
            continue;
        }
        // The refusal covers the whole file: the blow timeout line before TBL is not applied
        // either, and the rule count stays as it was.
        EXPECT_EQ(test::Snapshot(fresh.fields), before);
        EXPECT_EQ(fresh.rules.Count(), rulesBefore);
        EXPECT_EQ(Shown(), QStringList{Message(U("Ошибка загрузки конфигурации из файла '") + path
                                                   + U("'!\rВ файле правил: %1, блок сопряжения принимает не более "
                                                       "128.\rНастройки из файла не загружены.")
                                                         .arg(c.rules),
                                               MessageSeam::Icon::Error)});
    }
}

// For each page, the save dialog offers all pages first and then the page's own type. It proposes
// the page's serial number as the name, with acf as the default suffix.
TEST_F(SettingsFiles, DialogsOfTheActivePage)
{
    struct Case {
        Page page;
        const char *filter;
        const char *serialField;
    };
    const std::vector<Case> cases = {
        {Page::GasAnalyser, "Все блоки (*.acf);;Газоанализатор (*.dcf)", "DevSerialLabeledEdit"},
        {Page::Interface, "Все блоки (*.acf);;Блок сопряжения (*.ccf)", "ControlSerialLabeledEdit"},
        {Page::Rs485, "Все блоки (*.acf);;Блок RS-485 (*.rcf)", "RS485SerialLabeledEdit"},
    };
    Edit(state);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.filter);
        state.fields.SetText(QString::fromLatin1(c.serialField), QStringLiteral("s-") + QString::fromLatin1(c.serialField));
        messages.fileDialogs.clear();
        messages.messages.clear();
        // The first type saves every page, the second the active one.
        const QString all = Path("all.acf"), unit = Path("unit.xcf");
        // The filter choice, not the suffix, decides the scope: unit.xcf gets the active page
        // only.
        messages.fileAnswers = {all, unit};
        messages.filterAnswers = {0, 1};
        ASSERT_TRUE(Told(ChooseAndWriteSettingsFile(c.page, state.fields, state.units, state.rules, messages)));
        ASSERT_TRUE(Told(ChooseAndWriteSettingsFile(c.page, state.fields, state.units, state.rules, messages)));
        EXPECT_EQ(Contents(all), state.Save());
        EXPECT_EQ(Contents(unit), state.Save(SettingsScope::Of(c.page)));
        ASSERT_EQ(messages.fileDialogs.size(), 2);
        const auto &dialog = messages.fileDialogs.first();
        EXPECT_TRUE(dialog.save);
        EXPECT_EQ(dialog.filter, U(c.filter));
        // The proposed name is the active page's serial field, set just above.
        EXPECT_EQ(dialog.preset, QStringLiteral("s-") + QString::fromLatin1(c.serialField));
        EXPECT_EQ(dialog.defaultSuffix, QStringLiteral("acf"));

        // Loading applies whatever file was chosen.
        State loaded;
        loaded.fields.SetText(QString::fromLatin1(c.serialField), QStringLiteral("p"));
        messages.fileAnswers = {unit};
        // The open dialog puts an all-settings filter first and proposes the loading state's own
        // serial text. Loading unit.xcf brings back the active page as it was saved.
        ASSERT_TRUE(Told(ChooseAndReadSettingsFile(c.page, loaded.fields, loaded.units, loaded.rules, messages)));
        EXPECT_EQ(loaded.Save(SettingsScope::Of(c.page)), state.Save(SettingsScope::Of(c.page)));
        const auto &open = messages.fileDialogs.last();
        EXPECT_FALSE(open.save);
        EXPECT_EQ(open.filter, U("Все файлы настроек (*.acf *.dcf *.ccf *.rcf);;") + U(c.filter));
        EXPECT_EQ(open.preset, QStringLiteral("p"));
    }

    // Cancelled: nothing is written, loaded or said.
    messages.messages.clear();
    messages.fileAnswers.clear();
    const QStringList before = test::Snapshot(state.fields);
    // With no file answer, both dialogs cancel and return no outcome, so nothing is presented.
    EXPECT_FALSE(ChooseAndWriteSettingsFile(Page::Rs485, state.fields, state.units, state.rules, messages));
    EXPECT_FALSE(ChooseAndReadSettingsFile(Page::Rs485, state.fields, state.units, state.rules, messages));
    EXPECT_TRUE(messages.messages.isEmpty());
    EXPECT_EQ(test::Snapshot(state.fields), before);
}

// Given a folder, a dialog proposes its name there and keeps the folder of
// the file chosen; a cancelled dialog keeps the folder it had.
TEST_F(SettingsFiles, DialogsStartInTheFolderLastUsed)
{
    // The folder starts empty, so the first dialog proposes the bare serial 4711.
    Edit(state);
    state.fields.SetText(QStringLiteral("DevSerialLabeledEdit"), QStringLiteral("4711"));
    state.fields.SetText(QStringLiteral("ControlSerialLabeledEdit"), QStringLiteral("99"));
    ASSERT_TRUE(QDir().mkpath(Path("a")) && QDir().mkpath(Path("b")));
    QString folder;

    messages.fileAnswers = {Path("a/one.acf")};
    ASSERT_TRUE(Told(ChooseAndWriteSettingsFile(Page::GasAnalyser, state.fields, state.units, state.rules, messages,
                                                &folder)));
    EXPECT_EQ(messages.fileDialogs.last().preset, QStringLiteral("4711"));
    // Saving to a/one.acf remembers folder a.
    EXPECT_EQ(folder, Path("a"));

    // An empty answer is a cancel: the dialog proposed a/4711, and the folder is kept.
    messages.fileAnswers = {QString()};
    EXPECT_FALSE(ChooseAndReadSettingsFile(Page::GasAnalyser, state.fields, state.units, state.rules, messages, &folder));
    EXPECT_EQ(messages.fileDialogs.last().preset, Path("a") + QStringLiteral("/4711"));
    EXPECT_EQ(folder, Path("a"));

    ASSERT_TRUE(QFile::copy(Path("a/one.acf"), Path("b/two.acf")));
    messages.fileAnswers = {Path("b/two.acf")};
    ASSERT_TRUE(Told(ChooseAndReadSettingsFile(Page::GasAnalyser, state.fields, state.units, state.rules, messages,
                                               &folder)));
    // Reading from b moves the remembered folder to b.
    EXPECT_EQ(folder, Path("b"));
    messages.fileAnswers = {QString()};
    // The interface page proposes its own serial, 99, in that folder.
    EXPECT_FALSE(ChooseAndWriteSettingsFile(Page::Interface, state.fields, state.units, state.rules, messages, &folder));
    EXPECT_EQ(messages.fileDialogs.last().preset, Path("b") + QStringLiteral("/99"));
}
