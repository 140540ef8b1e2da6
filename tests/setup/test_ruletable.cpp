// The rule table: operations on the current row, the references they
// rewrite, the buttons, the questions and the grid's model.

#include "setup/core/ruledialog.h"
#include "setup/core/ruletable.h"
#include "setup/core/ruletableeditor.h"
#include "setup/core/ruletablemodel.h"

#include "seam/messageseam.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <deque>

using namespace vrd::setup;
using vrd::seam::MessageSeam;
using vrd::seam::RecordingMessageSeam;

namespace {

// A rule that names no other rule, told apart by its byte.
Rule Plain(int tag) { return {0x00, static_cast<std::uint8_t>(tag)}; }
// Builds a type-1 jump. Bit 7 of the second byte marks the jump and bits 6..0 hold the target
// minus one, so Jump(4) is {0x01, 0x83} and Jump(128) is {0x01, 0xFF}.
Rule Jump(int target) { return {0x01, static_cast<std::uint8_t>(0x80 | (target - 1))}; }
// Builds a type-6 rule with bit 7 set, which blocks the named rule. Block(5) is {0x06, 0x84}, the
// pair the text tests show as blocking rule 5.
Rule Block(int target) { return {0x06, static_cast<std::uint8_t>(0x80 | (target - 1))}; }
// The same type-6 pair with bit 7 clear unblocks instead: Unblock(1) is {0x06, 0x00}.
Rule Unblock(int target) { return {0x06, static_cast<std::uint8_t>(target - 1)}; }

// Answers the dialog from a script: a rule is "Сохранить", nothing "Отмена".
class ScriptedDialog final : public RuleDialog
{
public:
    // Records every rule the editor opened the dialog with, then returns the next scripted answer.
    // An exhausted script and a scripted nullopt both act as a cancel.
    std::optional<Rule> Open(Rule rule) override
    {
        opened.push_back(rule);
        if (answers.empty())
            return std::nullopt;
        const std::optional<Rule> answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::deque<std::optional<Rule>> answers;
    std::vector<Rule> opened;
};

// Fills a table with rules that reference nothing. The tags run 0..83 and then wrap, so each one
// stays an index the 84-item state-action list names, even at the 128 rules a full table holds.
std::vector<Rule> Full(int count)
{
    std::vector<Rule> rules;
    for (int i = 0; i < count; ++i)
        rules.push_back(Plain(i % 84));
    return rules;
}

// The editor is declared last, so the table, dialog and message seam it binds to are built before
// it.
struct Fixture {
    RuleTable table;
    ScriptedDialog dialog;
    RecordingMessageSeam messages;
    RuleTableEditor editor{table, dialog, messages};

    Fixture(const std::vector<Rule> &rules, int current)
    {
        table.Replace(rules);
        // Cases give 1-based rule numbers; 0 becomes -1, which the table uses for "no current
        // row".
        table.SetCurrent(current - 1);
    }
};

enum class Op { Add, Edit, Delete, Up, Down, Clear };

} // namespace

TEST(RuleTable, OperationsKeepReferencesOnTheirRules)
{
    struct Case {
        const char *name;
        std::vector<Rule> rules;
        int current;                        // rule number, 0 for none
        Op op;
        std::optional<Rule> saved;          // what the dialog gives back
        std::vector<Rule> expected;
        int expectedCurrent;
    };
    // Each case builds a fresh fixture, so a reference rewritten in one case cannot leak into the
    // next.
    const std::vector<Case> cases = {
        {"add to an empty table", {}, 0, Op::Add, Plain(9), {Plain(9)}, 1},
        {"add after the last", {Plain(1), Plain(2)}, 2, Op::Add, Plain(9), {Plain(1), Plain(2), Plain(9)}, 3},
        {"add after 3 of 5", {Plain(1), Plain(2), Plain(3), Plain(4), Plain(5)}, 3, Op::Add, Plain(9),
         {Plain(1), Plain(2), Plain(3), Plain(9), Plain(4), Plain(5)}, 4},
        {"add after 1: the jump to 4 follows rule 4 to 5, the jump to 1 stays",
         {Plain(1), Jump(4), Plain(3), Plain(4), Jump(1)}, 1, Op::Add, Plain(9),
         {Plain(1), Plain(9), Jump(5), Plain(3), Plain(4), Jump(1)}, 2},
        {"a new rule's own reference moves too: a jump to 7 inserted as 3 names 8",
         {Plain(1), Plain(2), Plain(3), Plain(4), Plain(5), Plain(6), Plain(7)}, 2, Op::Add, Jump(7),
         {Plain(1), Plain(2), Jump(8), Plain(3), Plain(4), Plain(5), Plain(6), Plain(7)}, 3},
        {"a reference to the new position moves, one before it stays", {Block(2), Unblock(1)}, 1, Op::Add,
         Plain(9), {Block(3), Plain(9), Unblock(1)}, 2},
        {"a reference to rule 128 stays on 128 instead of wrapping to 1", {Jump(128), Block(128), Jump(127)}, 1,
         Op::Add, Jump(128), {Jump(128), Jump(128), Block(128), Jump(128)}, 2},
        {"edit stores the bytes as they are", {Plain(1), Jump(1)}, 1, Op::Edit, Jump(2), {Jump(2), Jump(1)}, 1},
        {"edit on an empty table makes rule 1", {}, 0, Op::Edit, Jump(1), {Jump(1)}, 1},
        {"delete 2 of 5: block 4 becomes block 3, block 2 stays",
         {Block(4), Plain(2), Block(2), Unblock(5), Plain(5)}, 2, Op::Delete, std::nullopt,
         {Block(3), Block(2), Unblock(4), Plain(5)}, 2},
        {"delete the last: the new last is current", {Plain(1), Plain(2), Jump(3)}, 3, Op::Delete, std::nullopt,
         {Plain(1), Plain(2)}, 2},
        {"delete the only rule", {Jump(1)}, 1, Op::Delete, std::nullopt, {}, 0},
        {"move 3 up: references to 2 and 3 swap", {Jump(3), Block(2), Plain(3), Unblock(4), Jump(1)}, 3, Op::Up,
         std::nullopt, {Jump(2), Plain(3), Block(3), Unblock(4), Jump(1)}, 2},
        {"move 2 down: references to 2 and 3 swap", {Jump(3), Block(2), Plain(3), Unblock(4)}, 2, Op::Down,
         std::nullopt, {Jump(2), Plain(3), Block(3), Unblock(4)}, 3},
        {"the first cannot move up", {Plain(1), Jump(1)}, 1, Op::Up, std::nullopt, {Plain(1), Jump(1)}, 1},
        {"the last cannot move down", {Plain(1), Jump(2)}, 2, Op::Down, std::nullopt, {Plain(1), Jump(2)}, 2},
        {"clear", {Plain(1), Jump(1)}, 2, Op::Clear, std::nullopt, {}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(c.rules, c.current);
        // Every case scripts one answer, even Delete, Up, Down and Clear, which never open the
        // dialog. An unused answer is simply left in the queue.
        f.dialog.answers.push_back(c.saved);
        switch (c.op) {
        case Op::Add: f.editor.Add(); break;
        case Op::Edit: f.editor.Edit(); break;
        case Op::Delete: f.editor.Delete(); break;
        case Op::Up: f.editor.Up(); break;
        case Op::Down: f.editor.Down(); break;
        case Op::Clear: f.editor.Clear(); break;
        }
        EXPECT_EQ(f.table.Rules(), c.expected);
        // Current() is 0-based, with -1 for none. Adding one lines it up with the 1-based
        // expectedCurrent and with its 0 for an empty table.
        EXPECT_EQ(f.table.Current() + 1, c.expectedCurrent);
    }
}

// Removing the last of 128 rules shifts no row, so no reference is rewritten. Jump(128) still
// names 128 although that rule is gone, and the block and unblock point to rows below the deleted
// one.
TEST(RuleTable, DeletingRule128Of128ChangesNoReference)
{
    std::vector<Rule> rules = Full(128);
    rules[0] = Jump(128);
    rules[1] = Block(127);
    rules[2] = Unblock(1);
    Fixture f(rules, 128);
    f.editor.Delete();
    rules.pop_back();
    EXPECT_EQ(f.table.Rules(), rules);
    // Index 126 is rule 127, the new last row.
    EXPECT_EQ(f.table.Current(), 126);
}

// Edit opens on the current row's bytes, here Block(1) = {0x06, 0x80}. Add opens on {0, 0}, the
// pair every new row starts from.
TEST(RuleTable, DialogOpensWithTheRowsBytes)
{
    Fixture f({Plain(1), Block(1)}, 2);
    // Both answers cancel, so the second call sees the same table as the first.
    f.dialog.answers = {std::nullopt, std::nullopt};
    f.editor.Edit();
    f.editor.Add();
    ASSERT_EQ(f.dialog.opened.size(), 2u);
    EXPECT_EQ(f.dialog.opened[0], Block(1));
    EXPECT_EQ(f.dialog.opened[1], (Rule{0, 0}));
}

// Add and Edit get no scripted dialog answer and so are cancelled; Delete and Clear are refused by
// the single No. Each must return false, keep the rows and the current row, and emit no
// RowsChanged.
TEST(RuleTable, CancelAndNoChangeNothing)
{
    const std::vector<Rule> rules = {Plain(1), Jump(2), Block(1)};
    for (Op op : {Op::Add, Op::Edit, Op::Delete, Op::Clear}) {
        Fixture f(rules, 2);
        f.messages.answers = {MessageSeam::Answer::No};
        QSignalSpy changed(&f.table, &RuleTable::RowsChanged);
        switch (op) {
        case Op::Add: EXPECT_FALSE(f.editor.Add()); break;
        case Op::Edit: EXPECT_FALSE(f.editor.Edit()); break;
        case Op::Delete: EXPECT_FALSE(f.editor.Delete()); break;
        default: EXPECT_FALSE(f.editor.Clear()); break;
        }
        EXPECT_EQ(f.table.Rules(), rules);
        EXPECT_EQ(f.table.Current(), 1);
        EXPECT_EQ(changed.count(), 0);
    }
}

// The second row {0x7D, 0x84} splits into condition 0x7D >> 3 = 15 and action type 0x7D & 7 = 5,
// which sends error code 132. The delete question quotes its rule number and both texts.
TEST(RuleTable, Questions)
{
    Fixture f({Plain(1), {0x7D, 0x84}}, 2);
    // The first No keeps the rows, so Clear still finds rules and asks its own question.
    f.messages.answers = {MessageSeam::Answer::No, MessageSeam::Answer::No};
    f.editor.Delete();
    f.editor.Clear();
    ASSERT_EQ(f.messages.messages.size(), 2);
    const auto &remove = f.messages.messages[0];
    EXPECT_EQ(remove.text, QStringLiteral("Удалить событие №2:\r'Результат выше порога → Передать {132 + код ошибки}'?"));
    EXPECT_EQ(remove.caption, QStringLiteral("Удаление события"));
    EXPECT_EQ(remove.icon, MessageSeam::Icon::Question);
    EXPECT_EQ(remove.buttons, MessageSeam::Buttons::YesNo);
    const auto &clear = f.messages.messages[1];
    EXPECT_EQ(clear.text, QStringLiteral("Удалить ВСЕ события?"));
    EXPECT_EQ(clear.caption, QStringLiteral("Удаление событий"));
    // Yes would lose every rule: Enter answers No.
    EXPECT_EQ(clear.buttons, MessageSeam::Buttons::YesNoDefaultNo);
}

// Add is off only at 128 rules, up only on the first row and down only on the last. Edit, remove
// and clear need at least one rule.
TEST(RuleTable, Buttons)
{
    struct Case {
        int count;
        int current;   // rule number
        RuleButtons buttons;
    };
    // up, edit, add, remove, clear, down
    const std::vector<Case> cases = {
        {0, 0, {false, false, true, false, false, false}},
        {1, 1, {false, true, true, true, true, false}},
        {5, 1, {false, true, true, true, true, true}},
        {5, 3, {true, true, true, true, true, true}},
        {5, 5, {true, true, true, true, true, false}},
        {127, 127, {true, true, true, true, true, false}},
        {128, 1, {false, true, false, true, true, true}},
        {128, 128, {true, true, false, true, true, false}},
    };
    for (const Case &c : cases) {
        Fixture f(Full(c.count), c.current);
        EXPECT_EQ(f.table.Buttons(), c.buttons) << c.count << " " << c.current;
    }

    // A full table refuses a new rule without opening the dialog.
    Fixture full(Full(128), 5);
    // Rule 5 of a full table is current. The scripted Plain(1) would be returned if the dialog
    // were ever opened.
    full.dialog.answers = {Plain(1)};
    EXPECT_FALSE(full.editor.Add());
    EXPECT_TRUE(full.dialog.opened.empty());
    EXPECT_EQ(full.table.Count(), 128);
}

// Each operation evaluates the buttons once, at its end; while updates are
// suspended nothing is evaluated.
TEST(RuleTable, ButtonsEvaluatedOnceAndNotWhileSuspended)
{
    // Seven emissions are expected: one for each of the five editor calls, one for SetCurrent and
    // one for Replace.
    Fixture f({Plain(1), Plain(2), Plain(3)}, 2);
    QSignalSpy buttons(&f.table, &RuleTable::ButtonsChanged);
    f.dialog.answers = {Plain(4), Plain(5)};
    f.editor.Add();
    f.editor.Edit();
    f.editor.Up();
    f.editor.Down();
    f.editor.Delete();
    f.table.SetCurrent(0);
    f.table.Replace({});
    EXPECT_EQ(buttons.count(), 7);
    // After Replace({}) the table is empty, which leaves only add enabled.
    EXPECT_EQ(buttons.last().at(0).value<RuleButtons>(), (RuleButtons{false, false, true, false, false, false}));

    buttons.clear();
    // DisableControls suspends evaluation, so neither the insert nor the explicit check may emit.
    f.table.DisableControls();
    f.table.Insert(Plain(1));
    f.table.ControlEventsMemTableEhCheckUpDownDel();
    EXPECT_EQ(buttons.count(), 0);
    f.table.EnableControls();
    // After EnableControls, one explicit check emits exactly once.
    f.table.ControlEventsMemTableEhCheckUpDownDel();
    EXPECT_EQ(buttons.count(), 1);
}

// The tester checks the model's invariants on every signal, and fails fatally, through all the
// edits below.
TEST(RuleTableModel, ShowsTheTextsAndRepaintsOnlyChangedRows)
{
    RuleTable table;
    RuleTableModel model(table);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    table.Replace(std::vector<Rule>{Plain(0), Jump(3), Plain(2), {0x7D, 0x84}});

    EXPECT_EQ(model.rowCount(), 4);
    EXPECT_EQ(model.columnCount(), 3);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Условие"));
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("->"));
    EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("Действие"));
    // The vertical header carries the 1-based rule number, so section 3 shows 4.
    EXPECT_EQ(model.headerData(3, Qt::Vertical).toInt(), 4);
    EXPECT_EQ(model.index(0, 0).data().toString(), QStringLiteral("Низкий уровнь на входе 1"));
    EXPECT_EQ(model.index(0, 1).data().toString(), QStringLiteral("->"));
    EXPECT_EQ(model.index(0, 1).data(Qt::TextAlignmentRole).value<Qt::Alignment>(), Qt::AlignCenter);
    EXPECT_EQ(model.index(0, 2).data().toString(), QStringLiteral("Сбросить выход 1"));
    EXPECT_EQ(model.index(3, 0).data().toString(), QStringLiteral("Результат выше порога"));
    // The action text is also offered as the tooltip.
    EXPECT_EQ(model.index(3, 2).data(Qt::ToolTipRole).toString(), QStringLiteral("Передать {132 + код ошибки}"));

    // A new rule after rule 1: one row inserted, and of the old rows only
    // the jump (now rule 3, to rule 4) changes.
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    table.SetCurrent(0);
    table.Insert(Plain(9));
    ASSERT_EQ(inserted.count(), 1);
    // The second argument of rowsInserted is the first new row: index 1, just after rule 1.
    EXPECT_EQ(inserted[0].at(1).toInt(), 1);
    ASSERT_EQ(changed.count(), 1);
    // Rows that only moved are covered by rowsInserted. The old jump, now at row 2, changed its
    // target from 3 to 4, so it is the only row dataChanged reports, from row 2 to row 2.
    EXPECT_EQ(changed[0].at(0).toModelIndex().row(), 2);
    EXPECT_EQ(changed[0].at(1).toModelIndex().row(), 2);
    EXPECT_EQ(model.index(2, 2).data().toString(), QStringLiteral("Перейти к событию № 4"));

    changed.clear();
    // After the insert, row 4 is the {0x7D, 0x84} rule. Moving, deleting and clearing all run
    // under the tester, which fails on any inconsistent signal.
    table.SetCurrent(4);
    table.MoveUp();
    table.DeleteCurrent();
    table.Clear();
    EXPECT_EQ(model.rowCount(), 0);
}
