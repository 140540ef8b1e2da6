#pragma once

#include "setup/core/ruledialog.h"
#include "setup/core/rulelistitem.h"

#include <QDialog>
#include <QPointer>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QListWidget;

namespace Ui {
class TEventEditForm;
}

namespace vrd::seam {
class MessageSeam;
}

namespace vrd::setup {

// The rule dialog: a rule's two bytes composed from lists and fields. Made
// once and reused; the values of the lists' parameterised items carry over
// from one use to the next.
class TEventEditForm : public QDialog, public RuleDialog
{
    Q_OBJECT
public:
    explicit TEventEditForm(seam::MessageSeam &messages, QWidget *parent = nullptr);
    ~TEventEditForm() override;

    // Sets the controls from the rule and shows the dialog modally, centred
    // over the owner's window; the composed rule when the user saves.
    std::optional<Rule> Open(Rule rule) override;
    // The widget whose window the dialog opens over. The dialog stays a
    // window of its own: its controls' names must not mix with the window's.
    void SetOwner(QWidget *owner) { m_owner = owner; }

    // The controls from two bytes. A rule whose action the controls cannot
    // show is kept as it is, its bytes shown, until its action is edited.
    void SetRule(Rule rule);
    // The two bytes the controls give. Nothing when a number cannot be
    // carried by its bits: the user is told and the field focused.
    std::optional<Rule> Compose();
    // The last rule set or saved.
    Rule Result() const { return m_result; }
    // True while the dialog keeps a rule its controls cannot show.
    bool KeepsUnlistedRule() const { return m_unlisted.has_value(); }

    // A check list's item record, as it stands: list 0 state, 1 control, 2 code or timer.
    const RuleListItem &ListItem(int list, int row) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct CheckList {
        QListWidget *widget;
        std::vector<RuleListItem> items;
    };

    void ScrollContent();
    void SetUpLists();
    void SetUpFormulaPages();
    void ConnectEdits();
    // Makes `row` the list's only checked and selected item; asks for a
    // parameter's value when `ask`, else stores `value` when given.
    void Choose(int list, int row, bool ask, std::optional<int> value = std::nullopt);
    void ClearChoice(int list);
    int CheckedRow(int list) const;
    void ShowJobPage(int type);
    void ShowFormulaPage(int operation);
    // The user changed something on the page of an action type.
    void Touched(int type);
    void ResetCardChanged();
    void ResetBitsChanged();
    void ResetEventClicked();
    void InsertByteChanged();
    void InsertGroupsClicked();
    // The action byte by the controls of `type`; `refused` names the field
    // whose number does not fit, with its message.
    std::uint8_t ActionByte(int type, QWidget **refused, QString *message) const;
    void Save();

    std::unique_ptr<Ui::TEventEditForm> m_ui;
    seam::MessageSeam &m_messages;
    CheckList m_lists[3];
    Rule m_result;
    std::optional<Rule> m_unlisted;
    QPointer<QWidget> m_owner;
};

} // namespace vrd::setup
