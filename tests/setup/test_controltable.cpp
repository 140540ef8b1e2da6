// The one table of the window's controls and the in-memory fields over it.

#include "setup/core/controltable.h"
#include "setup/core/memoryfields.h"
#include "setup/core/rs485functions.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace vrd::setup;

namespace {

// Counts the controls whose page and sub-page both match. An empty `subPage` selects the controls
// placed directly on the page rather than on one of its tab sheets. Each comparison adds its bool,
// so a match counts as 1.
int Count(Page page, const char *subPage)
{
    int n = 0;
    // Comparing through QLatin1String compares the text, so equal names from different literals
    // still match.
    for (const Control &c : ControlTable::All())
        n += c.page == page && QLatin1String(c.subPage) == QLatin1String(subPage);
    return n;
}

} // namespace

TEST(ControlTable, PagesHoldTheirControlsInTheWindowsOrder)
{
    // The seven counts add up to 173 (30 + 2 + 39 + 5 + 2 + 52 + 43), which is the table size
    // asserted below. Gas analyser covers 30 controls, interface 46 and RS485 97.
    EXPECT_EQ(Count(Page::GasAnalyser, ""), 30);
    EXPECT_EQ(Count(Page::Interface, ""), 2);
    EXPECT_EQ(Count(Page::Interface, "ControlOpenTabSheet"), 39);
    EXPECT_EQ(Count(Page::Interface, "ControlEventsTabSheet"), 5);
    EXPECT_EQ(Count(Page::Rs485, ""), 2);
    EXPECT_EQ(Count(Page::Rs485, "RS485MainTabSheet"), 52);
    EXPECT_EQ(Count(Page::Rs485, "RS485VReaderTabSheet"), 43);

    // Pages do not interleave, and the first and last of each stand where
    // the settings files put them.
    const auto all = ControlTable::All();
    // Each page's value may never fall below the one before it, so the table runs through the
    // pages in the order of their enum values. The streamed name shows where that order breaks.
    for (std::size_t i = 1; i < all.size(); ++i)
        EXPECT_LE(static_cast<int>(all[i - 1].page), static_cast<int>(all[i].page)) << all[i].name;
    // The anchors are the page boundaries implied by the counts: gas analyser 0..29, interface
    // 30..75 and RS485 76..172, plus a few controls inside the interface and RS485 pages.
    const std::vector<std::pair<std::size_t, const char *>> anchors = {
        {0, "DevSerialLabeledEdit"},         {29, "DevText3Part1Edit"},     {30, "ControlSerialLabeledEdit"},
        {70, "ControlCopyFromMainCheckBox"}, {71, "ControlEventsDBGridEh"}, {75, "ControlText2Part2Edit"},
        {76, "RS485SerialLabeledEdit"},      {78, "RS485SpeedComboBox"},    {129, "WiegandKeyStEdit"},
        {130, "RS485VirtFuncOut1ComboBox"},  {172, "RS485VirtTimerIn5Edit"},
    };
    // This is asserted before any anchor is indexed, so a shorter table stops the test instead of
    // reading past the end.
    ASSERT_EQ(all.size(), 173u);
    for (const auto &[index, name] : anchors)
        EXPECT_STREQ(all[index].name, name) << index;

    QSet<QString> names;
    // Every control name must occur only once, since Find looks controls up by name. The first
    // repeated name fails and is streamed.
    for (const Control &c : all) {
        EXPECT_FALSE(names.contains(ControlTable::Name(c))) << c.name;
        names.insert(ControlTable::Name(c));
    }
}

TEST(ControlTable, KindsAndTagsAsTheSettingsFilesNeedThem)
{
    for (const Control &c : ControlTable::All()) {
        const QString name = ControlTable::Name(c);
        // The kind is derived from the name's ending, and the order of the checks matters.
        // `RS485SpeedComboBox` must be tested before the general `ComboBox` ending, and any name
        // matching no ending is expected to be a plain Edit.
        ControlKind expected = ControlKind::Edit;
        if (name.endsWith(QLatin1String("LabeledEdit")))
            expected = ControlKind::LabeledEdit;
        else if (name.endsWith(QLatin1String("CheckBox")))
            expected = ControlKind::CheckBox;
        else if (name == QLatin1String("RS485SpeedComboBox"))
            expected = ControlKind::TypedList;
        else if (name.endsWith(QLatin1String("ComboBox")))
            expected = ControlKind::List;
        else if (name.endsWith(QLatin1String("DBGridEh")))
            expected = ControlKind::RuleGrid;
        EXPECT_EQ(c.kind, expected) << c.name;
        // Only fixed lists need items here. The typed list is exempt because it takes any text.
        if (c.kind == ControlKind::List) {
            EXPECT_FALSE(ControlTable::Items(c.items).isEmpty()) << c.name;
        }
    }
    // DevFWLabeledEdit is included to pin its tag at 0. That is why six names are checked while
    // exactly five controls carry a non-zero tag.
    const std::vector<std::pair<const char *, int>> tags = {
        {"DevDateLabeledEdit", 1}, {"DevTimeLabeledEdit", 1}, {"VerifyDateLabeledEdit", 1},
        {"DevUnitsLabeledEdit", -1}, {"DevMinResValueLabeledEdit", -2}, {"DevFWLabeledEdit", 0},
    };
    int tagged = 0;
    for (const Control &c : ControlTable::All())
        tagged += c.tag != 0;
    EXPECT_EQ(tagged, 5);
    for (const auto &[name, tag] : tags)
        EXPECT_EQ(ControlTable::Find(QLatin1String(name))->tag, tag) << name;
    // An unknown name gives a null pointer, not a default control.
    EXPECT_EQ(ControlTable::Find(QStringLiteral("NoSuchEdit")), nullptr);
}

TEST(ControlTable, FunctionListsFollowTheirRule)
{
    const QStringList &in = InputFunctionList();
    const QStringList &out = OutputFunctionList();
    // The sizes are asserted first because the samples below index up to 52 and 44.
    ASSERT_EQ(in.size(), 53);
    ASSERT_EQ(out.size(), 45);
    // After entry 0, each item is followed at the next index by its НЕ(...) form, so odd indexes
    // hold the plain items and even ones the negated forms. Texts are compared exactly, so
    // "Кр.св." and "НЕ(Кр.св)" must keep their differing dots.
    const std::vector<std::pair<int, const char *>> inputs = {
        {0, "Нет функции"}, {1, "Выход 1"},       {2, "НЕ(Выход 1)"},     {3, "Выход 2"},
        {16, "НЕ(Вход 4)"}, {17, "Параметр0"},    {18, "НЕ(Параметр0)"}, {32, "НЕ(Параметр7)"},
        {33, "Кр.св."},     {34, "НЕ(Кр.св)"},    {35, "Зел.св."},        {36, "НЕ(Зел.св)"},
        {37, "Норм.реж"},   {38, "НЕ(Норм.реж)"}, {51, "ВышеПор"},        {52, "НЕ(ВышеПор)"},
    };
    for (const auto &[i, text] : inputs)
        EXPECT_EQ(in[i], QString::fromUtf8(text)) << i;
    const std::vector<std::pair<int, const char *>> outputs = {
        {36, "НЕ(Зел.св)"}, {37, "Нач.изм"}, {38, "НЕ(Нач.изм)"}, {41, "Нач/Зав.изм"}, {42, "НЕ(Нач/Зав.изм)"},
        {43, "Блок изм"},   {44, "НЕ(Блок изм)"},
    };
    for (const auto &[i, text] : outputs)
        EXPECT_EQ(out[i], QString::fromUtf8(text)) << i;
    // Indexes 0..36 are shared by both lists. They part at 37, where the input list continues with
    // "Норм.реж" and the output list with "Нач.изм".
    EXPECT_EQ(in.mid(0, 37), out.mid(0, 37));
    // Order matters: index 1 is "9600" and index 5 is "115200", as the MemoryFields test relies on
    // below.
    EXPECT_EQ(SpeedList(), (QStringList{"2400", "9600", "11200", "38400", "57600", "115200"}));
    const QStringList months = ControlTable::Items(ItemList::VerifyInterval);
    ASSERT_EQ(months.size(), 36);
    EXPECT_EQ(months.first(), QStringLiteral("1 мес"));
    EXPECT_EQ(months.last(), QStringLiteral("36 мес"));
}

// A fresh MemoryFields holds one field per control, in table order, starting with the values shown
// here.
TEST(MemoryFields, StartValuesAndListChoices)
{
    MemoryFields fields;
    EXPECT_EQ(fields.Names().size(), 173);
    EXPECT_EQ(fields.Names().first(), QStringLiteral("DevSerialLabeledEdit"));
    EXPECT_EQ(fields.ItemIndex(QStringLiteral("RS485VirtFuncIn1ComboBox")), 0);
    EXPECT_EQ(fields.Text(QStringLiteral("RS485VirtFuncIn1ComboBox")), QStringLiteral("Нет функции"));
    EXPECT_FALSE(fields.IsChecked(QStringLiteral("DevDispOnCheckBox")));
    // The unit text and the threshold caption start out for mg/l BrAC. The caption changes with
    // the units, as the gas analyser read shows.
    EXPECT_EQ(fields.Text(QStringLiteral("DevUnitsLabeledEdit")), QStringLiteral("BrAC, мг/л"));
    EXPECT_EQ(fields.Caption(QStringLiteral("DevMinResValueLabeledEdit")),
              QStringLiteral("Порог срабатывания (мг/л BrAC):"));

    // A choice outside the list selects nothing, in both kinds of list.
    const QString list = QStringLiteral("RS485VirtFuncOut1ComboBox");
    // Each pass first selects a valid item (3), so a stale choice cannot make the check pass. The
    // value 45 is one past the last of the 45 output items.
    for (int index : {-1, 45, 255}) {
        fields.SetItemIndex(list, 3);
        fields.SetItemIndex(list, index);
        EXPECT_EQ(fields.ItemIndex(list), -1) << index;
        EXPECT_EQ(fields.Text(list), QString()) << index;
    }
    // Index 44 is the last valid output item.
    fields.SetItemIndex(list, 44);
    EXPECT_EQ(fields.Text(list), QStringLiteral("НЕ(Блок изм)"));

    // The typed list holds any text; its index follows the text.
    const QString speed = QStringLiteral("RS485SpeedComboBox");
    // In the typed list, an index sets the text and the text sets the index. A text absent from
    // SpeedList gives -1, and "115200" finds index 5.
    fields.SetItemIndex(speed, 1);
    EXPECT_EQ(fields.Text(speed), QStringLiteral("9600"));
    fields.SetText(speed, QStringLiteral("10000"));
    EXPECT_EQ(fields.ItemIndex(speed), -1);
    fields.SetText(speed, QStringLiteral("115200"));
    EXPECT_EQ(fields.ItemIndex(speed), 5);

    fields.Mark(QStringLiteral("DevPulseLabeledEdit"));
    EXPECT_EQ(fields.Marked(), QStringList{QStringLiteral("DevPulseLabeledEdit")});
    fields.Unmark(QStringLiteral("DevPulseLabeledEdit"));
    EXPECT_TRUE(fields.Marked().isEmpty());

    // Names the window does not have are neither stored nor invented.
    fields.SetText(QStringLiteral("NoSuchEdit"), QStringLiteral("x"));
    EXPECT_EQ(fields.Text(QStringLiteral("NoSuchEdit")), QString());
    EXPECT_EQ(fields.Names().size(), 173);
}
