/*
 * Keeps the rule rows, each with a stable id, plus a current index, and turns insertions, removals
 * and resets into model-style signals. Each follows the same order: the "about to" signal, the
 * vector change, the closing signal, RowsChanged ranges for rows whose references were rewritten,
 * then the new current row. Multi-step operations run inside a Suspend, so ButtonsChanged comes
 * once at the end. RewriteReferences is the one place references are renumbered; Insert,
 * DeleteCurrent and Exchange supply its mapping.
 */
#include "ruletable.h"

#include <algorithm>
#include <utility>

namespace vrd::setup {

namespace {

// Suspends display updates for one operation; the buttons are evaluated once
// at its end.
class Suspend
{
public:
    // A counter rather than a flag lets Suspends nest: only when the outermost one ends does the
    // counter reach zero, so the check in the destructor emits.
    explicit Suspend(RuleTable &table) : m_table(table) { m_table.DisableControls(); }
    ~Suspend()
    {
        m_table.EnableControls();
        m_table.ControlEventsMemTableEhCheckUpDownDel();
    }
    Suspend(const Suspend &) = delete;
    Suspend &operator=(const Suspend &) = delete;

private:
    RuleTable &m_table;
};

} // namespace

RuleTable::RuleTable(QObject *parent) : QObject(parent) {}

std::vector<Rule> RuleTable::Rules() const
{
    std::vector<Rule> rules;
    rules.reserve(m_rows.size());
    for (const Row &row : m_rows)
        rules.push_back(row.rule);
    return rules;
}

void RuleTable::SetCurrent(int row)
{
    MoveCurrent(row);
    ControlEventsMemTableEhCheckUpDownDel();
}

void RuleTable::MoveCurrent(int row)
{
    // Clamps into 0..Count()-1: 7 in a table of 5 rows gives 4, and an empty table gives -1. It
    // emits nothing when the index is unchanged and does no button check, which is left to
    // callers.
    const int current = m_rows.empty() ? -1 : std::clamp(row, 0, Count() - 1);
    if (current == m_current)
        return;
    m_current = current;
    emit CurrentChanged(m_current);
}

void RuleTable::Replace(std::span<const Rule> rules)
{
    Suspend suspend(*this);
    emit AboutToReset();
    m_rows.clear();
    for (const Rule &rule : rules)
        m_rows.push_back(NewRow(rule));
    // Set directly, not through MoveCurrent, so CurrentChanged is emitted even when the index
    // stays 0.
    m_current = m_rows.empty() ? -1 : 0;
    emit WasReset();
    emit CurrentChanged(m_current);
}

bool RuleTable::Insert(Rule rule)
{
    if (Count() >= kMaxRules)
        return false;
    Suspend suspend(*this);
    // The new rule's number is one past the current row's; references from
    // that number on, its own included, move up by one.
    const int position = m_current + 1;
    // With position 3, references 0..2 stay, 3 becomes 4, 126 becomes 127, and 127 stays.
    const auto shift = [position](int reference) {
        return reference >= position && reference < kMaxRules - 1 ? reference + 1 : reference;
    };
    if (rule.HasReference())
        rule.SetReference(shift(rule.Reference()));
    emit RowsAboutToBeInserted(position);
    m_rows.insert(m_rows.begin() + position, NewRow(rule));
    emit RowsInserted();
    // Read back by id because the rewrite below must skip the new row, whose reference was already
    // shifted above.
    const int newId = m_rows[static_cast<std::size_t>(position)].id;
    RewriteReferences([newId, shift](const Row &row, int reference) {
        return row.id == newId ? reference : shift(reference);
    });
    MoveCurrent(position);
    return true;
}

void RuleTable::Store(Rule rule)
{
    if (m_rows.empty()) {
        emit RowsAboutToBeInserted(0);
        m_rows.push_back(NewRow(rule));
        emit RowsInserted();
        MoveCurrent(0);
    } else {
        m_rows[static_cast<std::size_t>(m_current)].rule = rule;
        emit RowsChanged(m_current, m_current);
    }
    ControlEventsMemTableEhCheckUpDownDel();
}

void RuleTable::DeleteCurrent()
{
    if (m_rows.empty())
        return;
    Suspend suspend(*this);
    const int deleted = m_current;   // its rule number is deleted + 1
    emit RowsAboutToBeRemoved(deleted);
    m_rows.erase(m_rows.begin() + deleted);
    // Reset to -1 so that MoveCurrent below emits even when the new current index equals the
    // deleted one; deleting row 2 of 5 leaves row 2 current.
    m_current = -1;
    emit RowsRemoved();
    RewriteReferences([deleted](const Row &, int reference) {
        // With deleted 2, references 0..2 stay, 3 becomes 2 and 4 becomes 3.
        return reference >= deleted + 1 ? reference - 1 : reference;
    });
    // The row after the deleted one, or the new last row.
    if (!m_rows.empty())
        MoveCurrent(std::min(deleted, Count() - 1));
    else
        emit CurrentChanged(-1);
}

bool RuleTable::MoveUp()
{
    if (m_current < 1)
        return false;
    Suspend suspend(*this);
    Exchange(m_current - 1);
    MoveCurrent(m_current - 1);
    return true;
}

bool RuleTable::MoveDown()
{
    if (m_current < 0 || m_current >= Count() - 1)
        return false;
    Suspend suspend(*this);
    Exchange(m_current);
    MoveCurrent(m_current + 1);
    return true;
}

void RuleTable::Exchange(int upper)
{
    std::swap(m_rows[static_cast<std::size_t>(upper)], m_rows[static_cast<std::size_t>(upper + 1)]);
    emit RowsChanged(upper, upper + 1);
    // References to the two swapped rows trade values: with upper 4, 4 becomes 5 and 5 becomes 4,
    // and all others stay.
    RewriteReferences([upper](const Row &, int reference) {
        if (reference == upper)
            return upper + 1;
        if (reference == upper + 1)
            return upper;
        return reference;
    });
}

void RuleTable::Clear()
{
    Replace({});
}

void RuleTable::DisableControls()
{
    ++m_disabled;
}

void RuleTable::EnableControls()
{
    // Guarded so that an unmatched EnableControls cannot drive the counter negative.
    if (m_disabled > 0)
        --m_disabled;
}

RuleButtons RuleTable::Buttons() const
{
    // With 3 rows and row 2 current, number is 3, so up is true and down is false.
    const int number = m_current + 1;   // 0 for an empty table
    RuleButtons buttons;
    buttons.up = number > 1;
    buttons.down = number < Count();
    buttons.remove = Count() > 0;
    buttons.clear = Count() > 0;
    buttons.edit = !m_rows.empty();
    buttons.add = Count() < kMaxRules;
    return buttons;
}

void RuleTable::ControlEventsMemTableEhCheckUpDownDel()
{
    if (ControlsDisabled())
        return;
    emit ButtonsChanged(Buttons());
}

template <typename Change>
void RuleTable::RewriteReferences(Change change)
{
    int first = -1;
    // Runs one step past the last row, where changed stays false, so a range still open at the end
    // is reported too.
    for (int i = 0; i <= Count(); ++i) {
        bool changed = false;
        if (i < Count()) {
            Row &row = m_rows[static_cast<std::size_t>(i)];
            if (row.rule.HasReference()) {
                const int reference = change(std::as_const(row), row.rule.Reference());
                changed = reference != row.rule.Reference();
                row.rule.SetReference(reference);
            }
        }
        // Neighbouring changed rows are reported as one range.
        if (changed && first < 0)
            first = i;
        if (!changed && first >= 0) {
            emit RowsChanged(first, i - 1);
            first = -1;
        }
    }
}

} // namespace vrd::setup
