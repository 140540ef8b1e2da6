/*
 * Turns the table's buttons into actions. Each method checks what it can, opens the rule dialog or
 * asks a question through the message seam, and only on a confirmed answer calls the matching
 * RuleTable operation. It returns whether the table changed.
 */
#include "ruletableeditor.h"

#include "ruledialog.h"
#include "ruletable.h"
#include "ruletexts.h"

#include "seam/messageseam.h"

namespace vrd::setup {

using seam::MessageSeam;

RuleTableEditor::RuleTableEditor(RuleTable &table, RuleDialog &dialog, MessageSeam &messages)
    : m_table(table), m_dialog(dialog), m_messages(messages)
{
}

bool RuleTableEditor::Add()
{
    // Checked before the dialog opens, so a full table refuses at once rather than after the user
    // has filled in a rule; Insert would refuse again anyway.
    if (m_table.Count() >= RuleTable::kMaxRules)
        return false;
    const std::optional<Rule> rule = m_dialog.Open(Rule{});
    return rule && m_table.Insert(*rule);
}

bool RuleTableEditor::Edit()
{
    // An empty table edits a default rule, which Store then appends as rule 1.
    const Rule current = m_table.IsEmpty() ? Rule{} : m_table.At(m_table.Current());
    const std::optional<Rule> rule = m_dialog.Open(current);
    if (!rule)
        return false;
    m_table.Store(*rule);
    return true;
}

QString RuleTableEditor::DeleteQuestion() const
{
    // Needs a current row because At is bounds-checked; Delete calls this only after its empty
    // check.
    const Rule rule = m_table.At(m_table.Current());
    return QStringLiteral("Удалить событие №") + QString::number(m_table.Current() + 1) + QStringLiteral(":\r'") +
           ConditionText(rule.bt1) + QStringLiteral(" → ") + ActionText(rule.bt1, rule.bt2) + QStringLiteral("'?");
}

bool RuleTableEditor::Delete()
{
    if (m_table.IsEmpty())
        return false;
    if (m_messages.Show(DeleteQuestion(), QStringLiteral("Удаление события"), MessageSeam::Icon::Question,
                        MessageSeam::Buttons::YesNo) != MessageSeam::Answer::Yes)
        return false;
    m_table.DeleteCurrent();
    return true;
}

bool RuleTableEditor::Up()
{
    return m_table.MoveUp();
}

bool RuleTableEditor::Down()
{
    return m_table.MoveDown();
}

bool RuleTableEditor::Clear()
{
    if (m_messages.Show(QStringLiteral("Удалить ВСЕ события?"), QStringLiteral("Удаление событий"),
                        MessageSeam::Icon::Question, MessageSeam::Buttons::YesNoDefaultNo) != MessageSeam::Answer::Yes)
        return false;
    m_table.Clear();
    return true;
}

} // namespace vrd::setup
