#pragma once

#include <QWidget>

#include <memory>

class QToolButton;

namespace Ui {
class InterfacePage;
}

namespace vrd::seam {
class MessageSeam;
}

namespace vrd::setup {

class RuleTable;
class RuleTableEditor;
class RuleTableModel;
class TEventEditForm;
struct RuleButtons;

// The interface unit's page: its identity, the open settings and the event
// table with the two display texts. The rule grid shows the window's rule
// table; its six buttons and a double click edit it through the rule dialog.
class InterfacePage : public QWidget
{
    Q_OBJECT
public:
    InterfacePage(RuleTable &rules, seam::MessageSeam &messages, QWidget *parent = nullptr);
    ~InterfacePage() override;

    // The rule dialog the grid's buttons open.
    TEventEditForm &EventEditForm() const { return *m_dialog; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void SetUpFields();
    void SetUpRuleGrid();
    void SetUpRuleButtons();
    // The grid's current row follows the table's.
    void ShowCurrentRow();
    void ShowButtons(const RuleButtons &buttons);
    void EditRule();
    void FocusGrid();

    std::unique_ptr<Ui::InterfacePage> m_ui;
    RuleTable &m_rules;
    RuleTableModel *m_model;
    // Made without a parent: its controls' names must not mix with the
    // window's. It opens over the window all the same.
    std::unique_ptr<TEventEditForm> m_dialog;
    std::unique_ptr<RuleTableEditor> m_editor;
    bool m_showingCurrent = false;
};

} // namespace vrd::setup
