#include "teventeditform.h"

#include "ui_teventeditform.h"

#include "setup/core/ruletexts.h"

#include "seam/messageseam.h"

#include <QKeyEvent>
#include <QListWidget>
#include <QRegularExpressionValidator>
#include <QTabBar>

namespace vrd::setup {

namespace {

using seam::MessageSeam;

enum { StateList, ControlList, CodeTimerList };
enum { ResetFormula, InsertConstant, InsertValue, SendFormula };
constexpr int kArgument = 1;   // "Аргумент" of the insert-value group

// Digits only, as the edits of the dialog take them; empty reads as 0.
int Number(const QLineEdit *edit)
{
    return edit->text().toInt();
}

} // namespace

TEventEditForm::TEventEditForm(MessageSeam &messages, QWidget *parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TEventEditForm>()), m_messages(messages)
{
    m_ui->setupUi(this);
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
    connect(m_ui->JobsRadioGroup, &RadioGroup::Clicked, this, &TEventEditForm::ShowJobPage);
    m_ui->UnBlockEventComboBox->addItems({QStringLiteral("Разблокировать событие"),
                                          QStringLiteral("Заблокировать событие")});
    m_ui->RawRuleLabel->hide();

    SetUpLists();
    SetUpFormulaPages();
    ConnectEdits();
    connect(m_ui->LoadAllDeviceParamButton, &QPushButton::clicked, this, &TEventEditForm::Save);
    connect(m_ui->CloseButton, &QPushButton::clicked, this, &QDialog::reject);
    // Styles, layout and glyphs are settled once here, at start-up, so that
    // the first edit opens as fast as the others.
    grab();
}

TEventEditForm::~TEventEditForm() = default;

void TEventEditForm::SetUpLists()
{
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
        widget->item(0)->setCheckState(Qt::Checked);
        widget->installEventFilter(this);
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
    connect(m_ui->WiegandFRadioGroup, &RadioGroup::Clicked, this, [this](int operation) {
        ShowFormulaPage(operation);
        Touched(7);
    });
    m_ui->WiegandFInsertConstShiftComboBox->addItems({QStringLiteral("Смещение 1 бит"), QStringLiteral("Смещение 2 бит"),
                                                      QStringLiteral("Смещение 3 бит"), QStringLiteral("Смещение 4 бит")});
    m_ui->WiegandFInsertValueRadioGroup->SetItems(
        {QStringLiteral("Код"), QStringLiteral("Аргумент"), QStringLiteral("Код + аргумент")});
    m_ui->WiegandFInsertValueRadioGroup->SetItemIndex(0);
    m_ui->WiegandFInsertDigitRadioGroup->SetItems({QStringLiteral("Значение"), QStringLiteral("Разряд единиц"),
                                                   QStringLiteral("Разряд десятков"), QStringLiteral("Разряд сотен")});
    m_ui->WiegandFInsertDigitRadioGroup->SetItemIndex(0);
    m_ui->ResetCardBitsEdit->setEnabled(false);

    connect(m_ui->ResetCardCheckBox, &QCheckBox::toggled, this, &TEventEditForm::ResetCardChanged);
    connect(m_ui->ResetCardBitsEdit, &QLineEdit::textChanged, this, &TEventEditForm::ResetBitsChanged);
    connect(m_ui->ResetCardBitsEdit, &QLineEdit::editingFinished, this, [this] {
        m_ui->ResetCardBitsEdit->setText(QString::number(Number(m_ui->ResetCardBitsEdit) & 7));
    });
    for (QCheckBox *box : {m_ui->ResetCodeCheckBox, m_ui->ResetResultCheckBox, m_ui->ResetErrorCheckBox})
        connect(box, &QCheckBox::clicked, this, &TEventEditForm::ResetEventClicked);
    connect(m_ui->WiegandFInsertByteEdit, &QLineEdit::textChanged, this, &TEventEditForm::InsertByteChanged);
    for (RadioGroup *group : {m_ui->WiegandFInsertValueRadioGroup, m_ui->WiegandFInsertDigitRadioGroup})
        connect(group, &RadioGroup::Clicked, this, &TEventEditForm::InsertGroupsClicked);

    // Any edit on the formula pages is an edit of a type 7 action.
    for (QCheckBox *box : m_ui->WiegandFPageControl->findChildren<QCheckBox *>())
        connect(box, &QCheckBox::clicked, this, [this] { Touched(7); });
    for (QLineEdit *edit : m_ui->WiegandFPageControl->findChildren<QLineEdit *>())
        connect(edit, &QLineEdit::textEdited, this, [this] { Touched(7); });
    for (RadioGroup *group : m_ui->WiegandFPageControl->findChildren<RadioGroup *>())
        connect(group, &RadioGroup::Clicked, this, [this] { Touched(7); });
    connect(m_ui->WiegandFInsertConstShiftComboBox, &QComboBox::activated, this, [this] { Touched(7); });
}

void TEventEditForm::ConnectEdits()
{
    // Digits only, in fields as wide as the few digits they take.
    const auto digits = [](QLineEdit *edit) {
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
        edit->setMaximumWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 16);
    };
    const struct {
        LabeledEdit *edit;
        int type;
    } codes[] = {{m_ui->CodeLabeledEdit, 3}, {m_ui->ResultCodeLabeledEdit, 4}, {m_ui->ErrorCodeLabeledEdit, 5}};
    for (const auto &code : codes) {
        code.edit->Edit()->setMaxLength(3);
        code.edit->SetText(QStringLiteral("0"));
        digits(code.edit->Edit());
        connect(code.edit->Edit(), &QLineEdit::textEdited, this, [this, type = code.type] { Touched(type); });
    }
    for (QLineEdit *edit : {m_ui->UnBlockEventNumberEdit, m_ui->ResetCardBitsEdit, m_ui->WiegandFInsertConstValueEdit,
                            m_ui->WiegandFInsertByteEdit})
        digits(edit);
    connect(m_ui->UnBlockEventNumberEdit, &QLineEdit::textEdited, this, [this] { Touched(6); });
    connect(m_ui->UnBlockEventComboBox, &QComboBox::activated, this, [this] { Touched(6); });
}

const RuleListItem &TEventEditForm::ListItem(int list, int row) const
{
    return m_lists[list].items.at(static_cast<std::size_t>(row));
}

bool TEventEditForm::eventFilter(QObject *watched, QEvent *event)
{
    // The space bar chooses the current item as a click does.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Space) {
        for (int list = 0; list < 3; ++list) {
            if (watched == m_lists[list].widget && m_lists[list].widget->currentRow() >= 0) {
                Choose(list, m_lists[list].widget->currentRow(), true);
                Touched(list);
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TEventEditForm::Choose(int list, int row, bool ask, std::optional<int> value)
{
    CheckList &checkList = m_lists[list];
    for (int i = 0; i < checkList.widget->count(); ++i)
        checkList.widget->item(i)->setCheckState(i == row ? Qt::Checked : Qt::Unchecked);
    checkList.widget->setCurrentRow(row);
    checkList.widget->scrollToItem(checkList.widget->item(row), QAbstractItemView::PositionAtCenter);

    RuleListItem &record = checkList.items.at(static_cast<std::size_t>(row));
    if (!record.IsParameterised())
        return;
    int chosen = value.value_or(record.Value());
    if (ask) {
        const QString answer = m_messages.InputText(record.Text(), record.Prompt(), record.ValueText());
        const RuleListItem::Reading reading = record.Read(answer);
        if (reading.value)
            chosen = *reading.value;
        else
            m_messages.Show(reading.error, QStringLiteral("Ошибка"), MessageSeam::Icon::Warning);
    }
    record.SetValue(chosen);
    QListWidgetItem *item = checkList.widget->item(row);
    item->setText(record.Text());
    item->setToolTip(record.Text());
}

void TEventEditForm::ClearChoice(int list)
{
    QListWidget *widget = m_lists[list].widget;
    for (int i = 0; i < widget->count(); ++i)
        widget->item(i)->setCheckState(Qt::Unchecked);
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
    if (!m_unlisted || m_unlisted->ActionType() != type)
        return;
    m_unlisted.reset();
    m_ui->RawRuleLabel->hide();
}

void TEventEditForm::ResetCardChanged()
{
    const bool card = m_ui->ResetCardCheckBox->isChecked();
    m_ui->ResetCardBitsEdit->setEnabled(card);
    for (QCheckBox *box : {m_ui->ResetCodeCheckBox, m_ui->ResetResultCheckBox, m_ui->ResetErrorCheckBox})
        box->setEnabled(!card);
}

void TEventEditForm::ResetBitsChanged()
{
    const int bits = Number(m_ui->ResetCardBitsEdit) & 7;
    m_ui->ResetCodeCheckBox->setChecked((bits & 4) != 0);
    m_ui->ResetResultCheckBox->setChecked((bits & 2) != 0);
    m_ui->ResetErrorCheckBox->setChecked((bits & 1) != 0);
}

void TEventEditForm::ResetEventClicked()
{
    if (m_ui->ResetCardBitsEdit->isEnabled())
        return;
    const int bits = (m_ui->ResetCodeCheckBox->isChecked() ? 4 : 0) + (m_ui->ResetResultCheckBox->isChecked() ? 2 : 0) +
                     (m_ui->ResetErrorCheckBox->isChecked() ? 1 : 0);
    m_ui->ResetCardBitsEdit->setText(QString::number(bits));
}

void TEventEditForm::InsertByteChanged()
{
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
    m_ui->WiegandFInsertByteEdit->setText(QString::number((value * 4 + digit) & 7));
}

void TEventEditForm::SetRule(Rule rule)
{
    m_result = rule;
    const int type = rule.ActionType();
    const int bt2 = rule.bt2;
    m_ui->ConditionRadioGroup->SetItemIndex(rule.Condition());
    m_ui->JobsRadioGroup->SetItemIndex(type);
    ShowJobPage(type);

    switch (type) {
    case 0:
        if (bt2 < m_ui->StateCheckListBox->count())
            Choose(StateList, bt2, false);
        else
            ClearChoice(StateList);
        break;
    case 1:
        if (bt2 < 16)
            Choose(ControlList, bt2, false);
        else if (bt2 < 128)
            Choose(ControlList, (bt2 >> 4) + 15, false, bt2 & 15);
        else
            Choose(ControlList, 23, false, (bt2 & 127) + 1);
        break;
    case 2:
        // Even items plain (the code, the resets), odd ones carry six bits.
        if ((bt2 & 63) == 0)
            Choose(CodeTimerList, (bt2 >> 6) * 2, false);
        else
            Choose(CodeTimerList, (bt2 >> 6) * 2 + 1, false, bt2 & 63);
        break;
    case 3: m_ui->CodeLabeledEdit->SetText(QString::number(bt2)); break;
    case 4: m_ui->ResultCodeLabeledEdit->SetText(QString::number(bt2)); break;
    case 5: m_ui->ErrorCodeLabeledEdit->SetText(QString::number(bt2)); break;
    case 6:
        m_ui->UnBlockEventComboBox->setCurrentIndex(bt2 >> 7);
        m_ui->UnBlockEventNumberEdit->setText(QString::number((bt2 & 127) + 1));
        break;
    default: {
        const int operation = bt2 >> 6;
        m_ui->WiegandFRadioGroup->SetItemIndex(operation);
        ShowFormulaPage(operation);
        switch (operation) {
        case ResetFormula:
            // The card box first, so that the edit takes the bits and the
            // event boxes follow them.
            m_ui->ResetCardCheckBox->setChecked(true);
            m_ui->ResetCardBitsEdit->setText(QString::number(bt2 & 7));
            m_ui->ResetCardCheckBox->setChecked((bt2 & 0x08) != 0);
            m_ui->ResetContinueCheckBox->setChecked((bt2 & 0x20) != 0);
            break;
        case InsertConstant:
            m_ui->WiegandFInsertConstValueEdit->setText(QString::number(bt2 & 15));
            m_ui->WiegandFInsertConstShiftComboBox->setCurrentIndex((bt2 >> 4) & 3);
            break;
        case InsertValue:
            m_ui->WiegandFInsertShiftCheckBox->setChecked((bt2 & 0x20) != 0);
            m_ui->WiegandFInsertBinAddCheckBox->setChecked((bt2 & 0x10) != 0);
            m_ui->WiegandFInsertDigitRadioGroup->SetItemIndex(bt2 & 3);
            m_ui->WiegandFInsertValueRadioGroup->SetItemIndex((bt2 >> 2) & 3);
            if (m_ui->WiegandFInsertValueRadioGroup->ItemIndex() >= 0)
                InsertGroupsClicked();
            break;
        default:
            m_ui->WiegandFSendParityCheckBox->setChecked((bt2 & 0x01) != 0);
            m_ui->WiegandFSendContinueCheckBox->setChecked((bt2 & 0x20) != 0);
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
    const bool listed = ActionText(rule.bt1, rule.bt2) != QStringLiteral("0") &&
                        ActionByte(type, &refused, &message) == bt2;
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

int TEventEditForm::ActionByte(int type, QWidget **refused, QString *message) const
{
    // A number its bits cannot carry is refused: sending its low bits would
    // make the rule say something else than the field.
    const auto limit = [&](QLineEdit *edit, int value, int low, int high) {
        if ((value < low || value > high) && *refused == nullptr) {
            *refused = edit;
            *message = QStringLiteral("Допустимые значения от %1 до %2!").arg(low).arg(high);
        }
        return value;
    };
    switch (type) {
    case 0:
        return CheckedRow(StateList);
    case 1: {
        const int item = CheckedRow(ControlList);
        const int value = ListItem(ControlList, item).Value();
        if (item < 16)
            return item;
        if (item < 23)
            return (item - 15) * 16 + (value & 15);
        return 128 + ((value - 1) & 127);
    }
    case 2: {
        const int item = CheckedRow(CodeTimerList);
        const int timer = (item / 2) * 64;
        return item % 2 == 0 ? timer : timer + (ListItem(CodeTimerList, item).Value() & 63);
    }
    case 3:
    case 4:
    case 5: {
        const LabeledEdit *edit = type == 3   ? m_ui->CodeLabeledEdit
                                  : type == 4 ? m_ui->ResultCodeLabeledEdit
                                              : m_ui->ErrorCodeLabeledEdit;
        return limit(edit->Edit(), Number(edit->Edit()), 0, 255) & 255;
    }
    case 6: {
        const int number = limit(m_ui->UnBlockEventNumberEdit, Number(m_ui->UnBlockEventNumberEdit), 1, 128);
        return m_ui->UnBlockEventComboBox->currentIndex() * 128 + ((number - 1) & 127);
    }
    default: {
        const int operation = m_ui->WiegandFRadioGroup->ItemIndex();
        int bt2 = operation * 64;
        switch (operation) {
        case ResetFormula:
            bt2 += (m_ui->ResetCardCheckBox->isChecked() ? 8 : 0) + (m_ui->ResetContinueCheckBox->isChecked() ? 32 : 0) +
                   (Number(m_ui->ResetCardBitsEdit) & 7);
            break;
        case InsertConstant: {
            const int value =
                limit(m_ui->WiegandFInsertConstValueEdit, Number(m_ui->WiegandFInsertConstValueEdit), 0, 15);
            bt2 += (value & 15) + (m_ui->WiegandFInsertConstShiftComboBox->currentIndex() & 3) * 16;
            break;
        }
        case InsertValue:
            bt2 += (m_ui->WiegandFInsertShiftCheckBox->isChecked() ? 32 : 0) +
                   (m_ui->WiegandFInsertBinAddCheckBox->isChecked() ? 16 : 0) +
                   (m_ui->WiegandFInsertValueRadioGroup->ItemIndex() & 3) * 4 +
                   (m_ui->WiegandFInsertDigitRadioGroup->ItemIndex() & 3);
            break;
        default:
            bt2 += (m_ui->WiegandFSendParityCheckBox->isChecked() ? 1 : 0) +
                   (m_ui->WiegandFSendContinueCheckBox->isChecked() ? 32 : 0);
            break;
        }
        return bt2 & 255;
    }
    }
}

std::optional<Rule> TEventEditForm::Compose()
{
    const int type = m_ui->JobsRadioGroup->ItemIndex() & 7;
    Rule rule;
    rule.bt1 = static_cast<std::uint8_t>(m_ui->ConditionRadioGroup->ItemIndex() * 8 + type);
    if (m_unlisted && m_unlisted->ActionType() == type) {
        rule.bt2 = m_unlisted->bt2;
        return rule;
    }
    QWidget *refused = nullptr;
    QString message;
    rule.bt2 = static_cast<std::uint8_t>(ActionByte(type, &refused, &message));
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

std::optional<Rule> TEventEditForm::Open(Rule rule)
{
    SetRule(rule);
    if (exec() != QDialog::Accepted)
        return std::nullopt;
    return m_result;
}

} // namespace vrd::setup
