#pragma once

#include "rule.h"

#include <QObject>

#include <span>
#include <vector>

namespace vrd::setup {

// Which of the table's six buttons can act.
struct RuleButtons
{
    bool up = false;
    bool edit = false;
    bool add = false;
    bool remove = false;
    bool clear = false;
    bool down = false;

    friend bool operator==(const RuleButtons &, const RuleButtons &) = default;
};

// The interface unit's event rules in table order: a rule's number is its
// position + 1. Rules name other rules by number (jumps, blocking), so every
// operation that renumbers rules rewrites those references to keep them on
// the same rules. The signals let a model follow row by row.
class RuleTable : public QObject
{
    Q_OBJECT
public:
    static constexpr int kMaxRules = 128;

    explicit RuleTable(QObject *parent = nullptr);

    int Count() const { return static_cast<int>(m_rows.size()); }
    bool IsEmpty() const { return m_rows.empty(); }
    Rule At(int row) const { return m_rows.at(static_cast<std::size_t>(row)).rule; }
    // A row's identity, given when the row was made; it travels with its rule.
    int Id(int row) const { return m_rows.at(static_cast<std::size_t>(row)).id; }
    std::vector<Rule> Rules() const;

    // The current row, -1 when the table is empty.
    int Current() const { return m_current; }
    // Clamped to the table; the buttons follow.
    void SetCurrent(int row);

    // The whole table anew (from the unit or a settings file), the first row current.
    void Replace(std::span<const Rule> rules);
    // A new rule right after the current row, which it becomes; references
    // from the new position on move up by one, its own included. A reference
    // to rule 128 stays there: seven bits cannot name rule 129. False when
    // the table is full.
    bool Insert(Rule rule);
    // The current row takes the rule as it is; an empty table takes it as
    // its first row. No reference changes.
    void Store(Rule rule);
    // References past the deleted rule move down by one; those to the
    // deleted rule itself stay and so name the rule that took its place.
    void DeleteCurrent();
    // The current rule swaps places with its neighbour, and so do the two
    // numbers in every reference. False at the table's end.
    bool MoveUp();
    bool MoveDown();
    void Clear();

    // While display updates are suspended the buttons are not re-evaluated.
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return m_disabled > 0; }

    RuleButtons Buttons() const;
    // Re-evaluates the buttons (emits ButtonsChanged) unless suspended.
    void ControlEventsMemTableEhCheckUpDownDel();

signals:
    void RowsAboutToBeInserted(int row);
    void RowsInserted();
    void RowsAboutToBeRemoved(int row);
    void RowsRemoved();
    void AboutToReset();
    void WasReset();
    // Rows whose bytes changed in place.
    void RowsChanged(int first, int last);
    void CurrentChanged(int row);
    void ButtonsChanged(const vrd::setup::RuleButtons &buttons);

private:
    struct Row {
        int id;
        Rule rule;
    };

    Row NewRow(Rule rule) { return {++m_lastId, rule}; }
    void MoveCurrent(int row);
    // Rows upper and upper + 1 change places, in every reference too.
    void Exchange(int upper);
    // Applies `change` to every reference and reports the rows it changed.
    template <typename Change>
    void RewriteReferences(Change change);

    std::vector<Row> m_rows;
    int m_current = -1;
    int m_disabled = 0;
    int m_lastId = 0;
};

} // namespace vrd::setup
