#pragma once

#include <QString>

namespace vrd::seam {
class MessageSeam;
}

namespace vrd::setup {

class RuleDialog;
class RuleTable;

// What the rule table's buttons do: each works on the current row, asks
// through the rule dialog or a question where it must, and changes nothing
// when the user cancels or answers No.
class RuleTableEditor
{
public:
    RuleTableEditor(RuleTable &table, RuleDialog &dialog, seam::MessageSeam &messages);

    // A new rule (from 0, 0) right after the current row.
    bool Add();
    // The current rule; with an empty table the saved rule becomes rule 1.
    bool Edit();
    bool Delete();
    bool Up();
    bool Down();
    bool Clear();

    // The delete question for the current row.
    QString DeleteQuestion() const;

private:
    RuleTable &m_table;
    RuleDialog &m_dialog;
    seam::MessageSeam &m_messages;
};

} // namespace vrd::setup
