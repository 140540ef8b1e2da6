/*
 * Edits one rule of two bytes: the condition radio group and the action type make up the first
 * byte, and the page of the chosen action type makes up the second. SetRule decodes a rule into
 * the controls, and ActionByte and Compose read the controls back and encode them. The three check
 * lists hold RuleListItem records whose parameter values stay in the form between uses. A rule
 * whose action the controls cannot reproduce is kept in m_unlisted until Touched sees an edit on
 * that action type's page. Open runs SetRule, places the dialog and runs exec, and Save stores the
 * composed rule in m_result.
 */
#include "teventeditform.h"

#include "ui_teventeditform.h"

#include "dialogplacement.h"

#include "setup/core/rulecodec.h"
#include "setup/core/ruletexts.h"

#include "seam/messageseam.h"

#include <QKeyEvent>
#include <QListWidget>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>

namespace vrd::setup {

namespace {

using seam::MessageSeam;

// Indexes into m_lists. The click and space-bar handlers also pass these indexes to Touched, which
// compares them with an action type.
enum { StateList, ControlList, CodeTimerList };
constexpr int kArgument = 1;   // "Аргумент" of the insert-value group

// A scroll area that asks for room for all it holds: the dialog is as large
// as its content where the screen allows, and scrolls only where it does not.
class WholeScrollArea : public QScrollArea
{
public:
    using QScrollArea::QScrollArea;

    QSize sizeHint() const override
    {
        // Room for the vertical scroll bar too, so that a dialog cut short
        // in height does not need a horizontal one as well.
        const int frame = 2 * frameWidth();
        const QSize content = widget() ? widget()->sizeHint() : QSize();
        return content + QSize(frame + verticalScrollBar()->sizeHint().width(), frame);
    }
};

// Digits only, as the edits of the dialog take them; empty reads as 0.
int Number(const QLineEdit *edit)
{
    // toInt gives 0 on any failed conversion, so a digit string too long for an int also reads as
    // 0.
    return edit->text().toInt();
}

} // namespace

// The order matters: setupUi creates the widgets, ScrollContent moves two of them into a scroll
// area, and the list and formula set-up then fills and connects them.
TEventEditForm::TEventEditForm(MessageSeam &messages, QWidget *parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TEventEditForm>()), m_messages(messages)
{
    m_ui->setupUi(this);
    // Keeps every flag outside the window-type mask and swaps only the type for Qt::Tool.
    setWindowFlags((windowFlags() & ~Qt::WindowType_Mask) | Qt::Tool);

    m_ui->ConditionRadioGroup->SetItems(ConditionNames());
    m_ui->ConditionRadioGroup->SetItemIndex(0);
    m_ui->JobsRadioGroup->SetItems(ActionTypeNames());
    m_ui->JobsRadioGroup->SetItemIndex(0);
    // The pages are chosen by the action type and the formula operation, never by tabs.
    for (QTabWidget *pages : {m_ui->JobParamPageControl, m_ui->WiegandFPageControl}) {
        pages->tabBar()->hide();
        pages->setCurrentIndex(0);
    }
    // A type click only turns the page. It does not release a kept rule, because Compose uses the
    // kept bytes only while the chosen type still equals the kept action's type.
    connect(m_ui->JobsRadioGroup, &RadioGroup::Clicked, this, &TEventEditForm::ShowJobPage);
    m_ui->UnBlockEventComboBox->addItems({QStringLiteral("Разблокировать событие"),
                                          QStringLiteral("Заблокировать событие")});
    // Shown only by SetRule, for a rule kept byte for byte.
    m_ui->RawRuleLabel->hide();
    ScrollContent();

    SetUpLists();
    SetUpFormulaPages();
    ConnectEdits();
    // Save closes the dialog only when Compose succeeds. CloseButton rejects, and Open then gives
    // nothing.
    connect(m_ui->LoadAllDeviceParamButton, &QPushButton::clicked, this, &TEventEditForm::Save);
    connect(m_ui->CloseButton, &QPushButton::clicked, this, &QDialog::reject);
    // Styles, layout and glyphs are settled once here, at start-up, so that
    // the first edit opens as fast as the others.
    grab();
}

TEventEditForm::~TEventEditForm() = default;

void TEventEditForm::ScrollContent()
{
    // The condition and the action scroll together; the buttons stay beside them.
    auto *layout = static_cast<QBoxLayout *>(this->layout());
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("EventEditContent"));
    auto *contentLayout = new QHBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    for (QWidget *part : {static_cast<QWidget *>(m_ui->ConditionRadioGroup), static_cast<QWidget *>(m_ui->JobsGroupBox)}) {
        // Taken out of the top layout first, so that each widget is held by exactly one layout
        // after the move.
        layout->removeWidget(part);
        contentLayout->addWidget(part);
    }
    auto *area = new WholeScrollArea(this);
    area->setObjectName(QStringLiteral("EventEditScrollArea"));
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setWidget(content);
    // Inserted at the front with stretch 1, so the scroll area takes the spare height and the
    // remaining items of the top layout keep their places after it.
    layout->insertWidget(0, area, 1);
}

void TEventEditForm::SetUpLists()
{
    // Each entry pairs a list widget with its own copy of the item records. Choose changes these
    // copies, so parameter values last as long as the form.
    m_lists[StateList] = {m_ui->StateCheckListBox, RuleListItem::StateItems()};
    m_lists[ControlList] = {m_ui->ControlCheckListBox, RuleListItem::ControlItems()};
    m_lists[CodeTimerList] = {m_ui->CodeTimerCheckListBox, RuleListItem::CodeTimerItems()};
    for (int list = 0; list < 3; ++list) {
        QListWidget *widget = m_lists[list].widget;
        widget->setSelectionMode(QAbstractItemView::SingleSelection);
        for (const RuleListItem &record : m_lists[list].items) {
            // The check marks follow the choice: the user never ticks a box alone.
            auto *item = new QListWidgetItem(record.Text(), widget);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            item->setCheckState(Qt::Unchecked);
            // The whole text under the pointer, for the ones the list cuts.
            item->setToolTip(record.Text());
        }
        // Row 0 starts checked, so CheckedRow has an answer before the user chooses anything. Each
        // list therefore needs at least one item.
        widget->item(0)->setCheckState(Qt::Checked);
        // Lets eventFilter catch the space bar on the list.
        widget->installEventFilter(this);
        // A click chooses the row and asks for the parameter of a parameterised item. Touched then
        // counts it as an edit of that page.
        connect(widget, &QListWidget::clicked, this, [this, list](const QModelIndex &index) {
            Choose(list, index.row(), true);
            Touched(list);
        });
    }
}

void TEventEditForm::SetUpFormulaPages()
{
    m_ui->WiegandFRadioGroup->SetItems({QStringLiteral("Сбросить"), QStringLiteral("Вставить 4-х битную константу"),
                                        QStringLiteral("Вставить значение"), QStringLiteral("Передать")});
    m_ui->WiegandFRadioGroup->SetItemIndex(0);
    // Changing the operation turns the formula page and counts as an edit of a type 7 action.
    connect(m_ui->WiegandFRadioGroup, &RadioGroup::Clicked, this, [this](int operation) {
        ShowFormulaPage(operation);
        Touched(FormulaAction);
    });
    m_ui->WiegandFInsertConstShiftComboBox->addItems({QStringLiteral("Смещение 1 бит"), QStringLiteral("Смещение 2 бит"),
                                                      QStringLiteral("Смещение 3 бит"), QStringLiteral("Смещение 4 бит")});
    m_ui->WiegandFInsertValueRadioGroup->SetItems(
        {QStringLiteral("Код"), QStringLiteral("Аргумент"), QStringLiteral("Код + аргумент")});
    m_ui->WiegandFInsertValueRadioGroup->SetItemIndex(0);
    m_ui->WiegandFInsertDigitRadioGroup->SetItems({QStringLiteral("Значение"), QStringLiteral("Разряд единиц"),
                                                   QStringLiteral("Разряд десятков"), QStringLiteral("Разряд сотен")});
    m_ui->WiegandFInsertDigitRadioGroup->SetItemIndex(0);
    // Enabled only while the card box is checked; ResetCardChanged keeps the two in step.
    m_ui->ResetCardBitsEdit->setEnabled(false);

    connect(m_ui->ResetCardCheckBox, &QCheckBox::toggled, this, &TEventEditForm::ResetCardChanged);
    connect(m_ui->ResetCardBitsEdit, &QLineEdit::textChanged, this, &TEventEditForm::ResetBitsChanged);
    // When editing ends, the field is cut down to three bits. Example: 13 & 7 = 5, so the field
    // shows "5".
    connect(m_ui->ResetCardBitsEdit, &QLineEdit::editingFinished, this, [this] {
        m_ui->ResetCardBitsEdit->setText(QString::number(Number(m_ui->ResetCardBitsEdit) & 7));
    });
    // Clicking an event box rebuilds the bits field from the three boxes. ResetEventClicked does
    // this only while the field is disabled.
    for (QCheckBox *box : {m_ui->ResetCodeCheckBox, m_ui->ResetResultCheckBox, m_ui->ResetErrorCheckBox})
        connect(box, &QCheckBox::clicked, this, &TEventEditForm::ResetEventClicked);
    // The insert-value byte field and the two radio groups mirror each other: the field sets the
    // groups here, and the groups set the field through InsertGroupsClicked.
    connect(m_ui->WiegandFInsertByteEdit, &QLineEdit::textChanged, this, &TEventEditForm::InsertByteChanged);
    for (RadioGroup *group : {m_ui->WiegandFInsertValueRadioGroup, m_ui->WiegandFInsertDigitRadioGroup})
        connect(group, &RadioGroup::Clicked, this, &TEventEditForm::InsertGroupsClicked);

    // Any edit on the formula pages is an edit of a type 7 action.
    for (QCheckBox *box : m_ui->WiegandFPageControl->findChildren<QCheckBox *>())
        connect(box, &QCheckBox::clicked, this, [this] { Touched(FormulaAction); });
    // Only user actions count as edits. QCheckBox::clicked and QLineEdit::textEdited are not
    // emitted by setChecked or setText, so SetRule can fill the pages without releasing a kept
    // rule.
    for (QLineEdit *edit : m_ui->WiegandFPageControl->findChildren<QLineEdit *>())
        connect(edit, &QLineEdit::textEdited, this, [this] { Touched(FormulaAction); });
    for (RadioGroup *group : m_ui->WiegandFPageControl->findChildren<RadioGroup *>())
        connect(group, &RadioGroup::Clicked, this, [this] { Touched(FormulaAction); });
    // activated fires on a user's choice only, unlike currentIndexChanged, so setCurrentIndex in
    // SetRule does not count as an edit.
    connect(m_ui->WiegandFInsertConstShiftComboBox, &QComboBox::activated, this, [this] { Touched(FormulaAction); });
}

void TEventEditForm::ConnectEdits()
{
    // Digits only, in fields as wide as the few digits they take.
    const auto digits = [](QLineEdit *edit) {
        // The pattern accepts only digits, and also the empty text, which Number reads as 0.
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
        // Sized to four zero digits plus 16 pixels of room for the frame.
        edit->setMaximumWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 16);
    };
    const struct {
        LabeledEdit *edit;
        int type;
    } codes[] = {{m_ui->CodeLabeledEdit, SendCodeAction},
                 {m_ui->ResultCodeLabeledEdit, SendResultAction},
                 {m_ui->ErrorCodeLabeledEdit, SendErrorAction}};
    for (const auto &code : codes) {
        // Three digits still allow 256 to 999. ActionByte refuses those values with a message.
        code.edit->Edit()->setMaxLength(3);
        code.edit->SetText(QStringLiteral("0"));
        digits(code.edit->Edit());
        // Each edit captures its own action type, so typing in one code field releases a kept rule
        // only when that rule's type matches this field.
        connect(code.edit->Edit(), &QLineEdit::textEdited, this, [this, type = code.type] { Touched(type); });
    }
    for (QLineEdit *edit : {m_ui->UnBlockEventNumberEdit, m_ui->ResetCardBitsEdit, m_ui->WiegandFInsertConstValueEdit,
                            m_ui->WiegandFInsertByteEdit})
        digits(edit);
    // The number and the block choice are both edits of the blocking action.
    connect(m_ui->UnBlockEventNumberEdit, &QLineEdit::textEdited, this, [this] { Touched(BlockingAction); });
    connect(m_ui->UnBlockEventComboBox, &QComboBox::activated, this, [this] { Touched(BlockingAction); });
}

const RuleListItem &TEventEditForm::ListItem(int list, int row) const
{
    // std::vector::at throws std::out_of_range for a row outside the list.
    return m_lists[list].items.at(static_cast<std::size_t>(row));
}

bool TEventEditForm::eventFilter(QObject *watched, QEvent *event)
{
    // The space bar chooses the current item as a click does.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Space) {
        for (int list = 0; list < 3; ++list) {
            // Acts only for the watched list and only when it has a current row. Returning true
            // consumes the space bar so the list does not handle it as well.
            if (watched == m_lists[list].widget && m_lists[list].widget->currentRow() >= 0) {
                Choose(list, m_lists[list].widget->currentRow(), true);
                Touched(list);
                return true;
            }
        }
    }
    // Every other event goes on unchanged.
    return QDialog::eventFilter(watched, event);
}

void TEventEditForm::Choose(int list, int row, bool ask, std::optional<int> value)
{
    CheckList &checkList = m_lists[list];
    for (int i = 0; i < checkList.widget->count(); ++i)
        checkList.widget->item(i)->setCheckState(i == row ? Qt::Checked : Qt::Unchecked);
    checkList.widget->setCurrentRow(row);
    // Centred so that a choice set by SetRule deep in a long list can be seen.
    checkList.widget->scrollToItem(checkList.widget->item(row), QAbstractItemView::PositionAtCenter);

    RuleListItem &record = checkList.items.at(static_cast<std::size_t>(row));
    // A plain item has no value, so checking and selecting it is all that is done.
    if (!record.IsParameterised())
        return;
    // The value passed by SetRule wins over the value stored in the record. Without one, the
    // record's current value is the starting point.
    int chosen = value.value_or(record.Value());
    if (ask) {
        const QString answer = m_messages.InputText(record.Text(), record.Prompt(), record.ValueText());
        const RuleListItem::Reading reading = record.Read(answer);
        // When the answer cannot be read, a warning is shown and `chosen` keeps its starting
        // value, so a bad entry never clears the parameter.
        if (reading.value)
            chosen = *reading.value;
        else
            m_messages.Show(reading.error, QStringLiteral("Ошибка"), MessageSeam::Icon::Warning);
    }
    record.SetValue(chosen);
    QListWidgetItem *item = checkList.widget->item(row);
    // The item's text is rebuilt from the record after SetValue, so the list shows the value just
    // stored.
    item->setText(record.Text());
    item->setToolTip(record.Text());
}

void TEventEditForm::ClearChoice(int list)
{
    QListWidget *widget = m_lists[list].widget;
    for (int i = 0; i < widget->count(); ++i)
        widget->item(i)->setCheckState(Qt::Unchecked);
    // Nothing is left checked, so CheckedRow falls back to row 0 when the rule is composed.
    widget->setCurrentRow(-1);
    widget->clearSelection();
    widget->scrollToTop();
}

int TEventEditForm::CheckedRow(int list) const
{
    // A list nobody chose from yet gives its checked item.
    const QListWidget *widget = m_lists[list].widget;
    for (int i = 0; i < widget->count(); ++i) {
        if (widget->item(i)->checkState() == Qt::Checked)
            return i;
    }
    // Reached after ClearChoice, when no row is checked.
    return 0;
}

void TEventEditForm::ShowJobPage(int type)
{
    m_ui->JobParamPageControl->setCurrentIndex(type);
}

void TEventEditForm::ShowFormulaPage(int operation)
{
    m_ui->WiegandFPageControl->setCurrentIndex(operation);
}

void TEventEditForm::Touched(int type)
{
    // An edit on another type's page leaves the kept rule alone. Only an edit of the kept action's
    // own type releases it and hides the byte label.
    if (!m_unlisted || m_unlisted->ActionType() != type)
        return;
    m_unlisted.reset();
    m_ui->RawRuleLabel->hide();
}

void TEventEditForm::ResetCardChanged()
{
    // In card mode the bits field is typed directly and the three event boxes are locked.
    // Otherwise the boxes drive the field.
    const bool card = m_ui->ResetCardCheckBox->isChecked();
    m_ui->ResetCardBitsEdit->setEnabled(card);
    for (QCheckBox *box : {m_ui->ResetCodeCheckBox, m_ui->ResetResultCheckBox, m_ui->ResetErrorCheckBox})
        box->setEnabled(!card);
}

void TEventEditForm::ResetBitsChanged()
{
    // Example: "6" gives 6 & 7 = 6, so the code box (4) and the result box (2) are checked and the
    // error box (1) is cleared.
    const int bits = Number(m_ui->ResetCardBitsEdit) & 7;
    m_ui->ResetCodeCheckBox->setChecked((bits & 4) != 0);
    m_ui->ResetResultCheckBox->setChecked((bits & 2) != 0);
    m_ui->ResetErrorCheckBox->setChecked((bits & 1) != 0);
}

void TEventEditForm::ResetEventClicked()
{
    // While the field is enabled it holds the bits itself, and the boxes only follow it.
    if (m_ui->ResetCardBitsEdit->isEnabled())
        return;
    // Example: code and error checked give 4 + 0 + 1 = 5.
    const int bits = (m_ui->ResetCodeCheckBox->isChecked() ? 4 : 0) + (m_ui->ResetResultCheckBox->isChecked() ? 2 : 0) +
                     (m_ui->ResetErrorCheckBox->isChecked() ? 1 : 0);
    m_ui->ResetCardBitsEdit->setText(QString::number(bits));
}

void TEventEditForm::InsertByteChanged()
{
    // Bits 0 and 1 pick the digit and bit 2 picks the argument source. Example: 6 gives digit 6 &
    // 3 = 2 and sets the source to the argument. Example: 1 gives digit 1; the source drops from
    // the argument to the code, and any other source stays as it is.
    const int byte = Number(m_ui->WiegandFInsertByteEdit) & 7;
    m_ui->WiegandFInsertDigitRadioGroup->SetItemIndex(byte & 3);
    RadioGroup *value = m_ui->WiegandFInsertValueRadioGroup;
    if ((byte & 4) != 0)
        value->SetItemIndex(kArgument);
    else if (value->ItemIndex() == kArgument)
        value->SetItemIndex(0);
}

void TEventEditForm::InsertGroupsClicked()
{
    const int value = m_ui->WiegandFInsertValueRadioGroup->ItemIndex();
    const int digit = m_ui->WiegandFInsertDigitRadioGroup->ItemIndex();
    // Example: the argument (1) with the tens digit (2) gives 1 * 4 + 2 = 6. The third source
    // gives 2 * 4 + digit, which the mask brings back below 8.
    m_ui->WiegandFInsertByteEdit->setText(QString::number((value * 4 + digit) & 7));
}

void TEventEditForm::SetRule(Rule rule)
{
    // Result reports this rule until Save replaces it.
    m_result = rule;
    const EventRule decoded = DecodeRule(rule);
    const RuleAction &action = decoded.action;
    const int type = action.kind;
    // The type's page is turned here, before the switch fills it.
    m_ui->ConditionRadioGroup->SetItemIndex(decoded.condition);
    m_ui->JobsRadioGroup->SetItemIndex(type);
    ShowJobPage(type);

    switch (type) {
    case ChangeStateAction:
        // An item past the state list's end leaves the list with nothing checked and nothing
        // selected.
        if (action.item < m_ui->StateCheckListBox->count())
            Choose(StateList, action.item, false);
        else
            ClearChoice(StateList);
        break;
    case ControlAction:
        // Only a parameterised item takes the stored value. Each call passes ask as false, so no
        // question is asked while a rule is loaded.
        if (ListItem(ControlList, action.item).IsParameterised())
            Choose(ControlList, action.item, false, action.value);
        else
            Choose(ControlList, action.item, false);
        break;
    case CodeOrTimerAction:
        if (ListItem(CodeTimerList, action.item).IsParameterised())
            Choose(CodeTimerList, action.item, false, action.value);
        else
            Choose(CodeTimerList, action.item, false);
        break;
    case SendCodeAction: m_ui->CodeLabeledEdit->SetText(QString::number(action.value)); break;
    case SendResultAction: m_ui->ResultCodeLabeledEdit->SetText(QString::number(action.value)); break;
    case SendErrorAction: m_ui->ErrorCodeLabeledEdit->SetText(QString::number(action.value)); break;
    case BlockingAction:
        m_ui->UnBlockEventComboBox->setCurrentIndex(action.block ? 1 : 0);
        m_ui->UnBlockEventNumberEdit->setText(QString::number(action.value));
        break;
    // Every type without a case above is shown on the formula pages.
    default: {
        const FormulaParameter &formula = action.formula;
        m_ui->WiegandFRadioGroup->SetItemIndex(formula.step);
        ShowFormulaPage(formula.step);
        switch (formula.step) {
        case ResetFormula:
            // The card box first, so that the edit takes the bits and the
            // event boxes follow them.
            m_ui->ResetCardCheckBox->setChecked(true);
            // setText emits textChanged, so ResetBitsChanged sets the event boxes from these bits.
            // The card box then takes its real state, and ResetCardChanged locks either the field
            // or the boxes.
            m_ui->ResetCardBitsEdit->setText(QString::number(formula.targets));
            m_ui->ResetCardCheckBox->setChecked(formula.card);
            m_ui->ResetContinueCheckBox->setChecked(formula.continued);
            break;
        case InsertConstant:
            m_ui->WiegandFInsertConstValueEdit->setText(QString::number(formula.constant));
            m_ui->WiegandFInsertConstShiftComboBox->setCurrentIndex(formula.shift);
            break;
        case InsertValue:
            m_ui->WiegandFInsertShiftCheckBox->setChecked(formula.shifted);
            m_ui->WiegandFInsertBinAddCheckBox->setChecked(formula.complement);
            m_ui->WiegandFInsertDigitRadioGroup->SetItemIndex(formula.digit);
            m_ui->WiegandFInsertValueRadioGroup->SetItemIndex(formula.source);
            // Rewrites the byte field from the two groups just set, so the field matches them.
            if (m_ui->WiegandFInsertValueRadioGroup->ItemIndex() >= 0)
                InsertGroupsClicked();
            break;
        default:
            m_ui->WiegandFSendParityCheckBox->setChecked(formula.parity);
            m_ui->WiegandFSendContinueCheckBox->setChecked(formula.continued);
            break;
        }
        break;
    }
    }

    // A stored rule may hold an action the lists have no item for (or bits
    // the formula pages cannot show). It is kept byte for byte, and shown as
    // bytes, until the user edits its action: saving it unchanged, or
    // cancelling, must not lose it.
    QWidget *refused = nullptr;
    QString message;
    // The rule counts as listed when its action text is not "0" and the controls, read back,
    // encode exactly the stored second byte. Any refusal from ActionByte is ignored here. Example:
    // a byte with bits the formula page cannot hold re-encodes to a different byte, so the rule is
    // kept as bytes.
    const bool listed = ActionText(rule.bt1, rule.bt2) != QStringLiteral("0") &&
                        ActionByte(type, &refused, &message) == rule.bt2;
    if (listed) {
        m_unlisted.reset();
        m_ui->RawRuleLabel->hide();
    } else {
        m_unlisted = rule;
        m_ui->RawRuleLabel->setText(QStringLiteral("Байты правила: %1, %2 (действие не из списка)")
                                        .arg(rule.bt1)
                                        .arg(rule.bt2));
        m_ui->RawRuleLabel->show();
    }
}

std::uint8_t TEventEditForm::ActionByte(int type, QWidget **refused, QString *message) const
{
    // A number its bits cannot carry is refused: sending its low bits would
    // make the rule say something else than the field.
    const auto limit = [&](QLineEdit *edit, int low, int high) {
        const int value = Number(edit);
        if ((value < low || value > high) && *refused == nullptr) {
            *refused = edit;
            *message = QStringLiteral("Допустимые значения от %1 до %2!").arg(low).arg(high);
        }
        return value;
    };
    RuleAction action;
    action.kind = type;
    switch (type) {
    case ChangeStateAction:
        // The checked row, or row 0 when the list was cleared.
        action.item = CheckedRow(StateList);
        break;
    case ControlAction:
    case CodeOrTimerAction: {
        const int list = type == ControlAction ? ControlList : CodeTimerList;
        action.item = CheckedRow(list);
        // The value is read from the record's current state, whether or not the item is
        // parameterised.
        action.value = ListItem(list, action.item).Value();
        break;
    }
    case SendCodeAction:
    case SendResultAction:
    case SendErrorAction: {
        const LabeledEdit *edit = type == SendCodeAction     ? m_ui->CodeLabeledEdit
                                  : type == SendResultAction ? m_ui->ResultCodeLabeledEdit
                                                             : m_ui->ErrorCodeLabeledEdit;
        // Example: 300 in the code field is refused with the 0 to 255 message.
        action.value = limit(edit->Edit(), 0, 255);
        break;
    }
    case BlockingAction:
        action.value = limit(m_ui->UnBlockEventNumberEdit, 1, 128);
        action.block = m_ui->UnBlockEventComboBox->currentIndex() != 0;
        break;
    default: {
        FormulaParameter &formula = action.formula;
        formula.step = m_ui->WiegandFRadioGroup->ItemIndex();
        switch (formula.step) {
        case ResetFormula:
            formula.card = m_ui->ResetCardCheckBox->isChecked();
            formula.continued = m_ui->ResetContinueCheckBox->isChecked();
            formula.targets = Number(m_ui->ResetCardBitsEdit);
            break;
        case InsertConstant:
            formula.constant = limit(m_ui->WiegandFInsertConstValueEdit, 0, 15);
            formula.shift = m_ui->WiegandFInsertConstShiftComboBox->currentIndex();
            break;
        case InsertValue:
            formula.shifted = m_ui->WiegandFInsertShiftCheckBox->isChecked();
            formula.complement = m_ui->WiegandFInsertBinAddCheckBox->isChecked();
            formula.source = m_ui->WiegandFInsertValueRadioGroup->ItemIndex();
            formula.digit = m_ui->WiegandFInsertDigitRadioGroup->ItemIndex();
            break;
        default:
            formula.parity = m_ui->WiegandFSendParityCheckBox->isChecked();
            formula.continued = m_ui->WiegandFSendContinueCheckBox->isChecked();
            break;
        }
        break;
    }
    }
    return EncodeActionParameter(action);
}

std::optional<Rule> TEventEditForm::Compose()
{
    // Masked to three bits, which is the room the type has in the first byte.
    const int type = m_ui->JobsRadioGroup->ItemIndex() & 7;
    Rule rule;
    // Example: condition 2 with type 5 gives 2 * 8 + 5 = 21.
    rule.bt1 = static_cast<std::uint8_t>(m_ui->ConditionRadioGroup->ItemIndex() * 8 + type);
    // A kept rule of the same type is sent back with its second byte unchanged, so saving without
    // touching it keeps every bit.
    if (m_unlisted && m_unlisted->ActionType() == type) {
        rule.bt2 = m_unlisted->bt2;
        return rule;
    }
    QWidget *refused = nullptr;
    QString message;
    rule.bt2 = ActionByte(type, &refused, &message);
    // The warning is shown and the offending field is focused. Nothing is returned, so Save leaves
    // the dialog open.
    if (refused != nullptr) {
        m_messages.Show(message, QStringLiteral("Ошибка"), MessageSeam::Icon::Warning);
        refused->setFocus();
        return std::nullopt;
    }
    return rule;
}

void TEventEditForm::Save()
{
    if (const std::optional<Rule> rule = Compose()) {
        m_result = *rule;
        accept();
    }
}

// Returns nothing on Close or Escape. Otherwise it returns the rule that Save composed.
std::optional<Rule> TEventEditForm::Open(Rule rule)
{
    SetRule(rule);
    FitOver(this, m_owner);
    if (exec() != QDialog::Accepted)
        return std::nullopt;
    return m_result;
}

} // namespace vrd::setup
