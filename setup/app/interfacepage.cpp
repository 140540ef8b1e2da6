/*
 * Builds the interface unit's page from its designer form and ties its rule grid to the shared
 * rule table. Field limits from kInputs and the fixed lists are applied by name through the
 * page-setup helpers. The grid shows a RuleTableModel over the same RuleTable that the
 * RuleTableEditor changes. Selection runs both ways: a row the user picks sets the table's current
 * row, and the table's CurrentChanged signal, plus model inserts, removals and resets, move the
 * grid back through ShowCurrentRow, with m_showingCurrent keeping the two from feeding each other.
 * The six tool buttons call the editor and then return focus to the grid; their enabled state
 * follows the table's ButtonsChanged.
 */
#include "interfacepage.h"

#include "ui_interfacepage.h"

#include "labelededit.h"
#include "pagesetup.h"
#include "teventeditform.h"

#include "setup/core/ruletable.h"
#include "setup/core/ruletableeditor.h"
#include "setup/core/ruletablemodel.h"

#include <QBoxLayout>
#include <QFontDatabase>
#include <QLabel>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>

#include <array>

namespace vrd::setup {

namespace {

// Byte fields take three digits, the 16-bit ones five.
constexpr std::array kInputs = {
    FieldInput{"ControlSerialLabeledEdit", 0, false, 8},
    FieldInput{"ControlFWLabeledEdit", 0, false, 5},
    FieldInput{"WiegandInTimeoutLabeledEdit", 5, true, 5},
    FieldInput{"WiegandInBitsLabeledEdit", 3, true, 3},
    FieldInput{"ControlTestCard1Edit", 3, true, 3},
    FieldInput{"ControlTestCard2Edit", 3, true, 3},
    FieldInput{"ControlTestCard3Edit", 3, true, 3},
    FieldInput{"ControlTestCard4Edit", 3, true, 3},
    FieldInput{"ControlTestCard5Edit", 3, true, 3},
    FieldInput{"ControlTestCard6Edit", 3, true, 3},
    FieldInput{"ControlTestCard7Edit", 3, true, 3},
    FieldInput{"ControlTestCard8Edit", 3, true, 3},
    FieldInput{"WiegandOutDurLabeledEdit", 5, true, 5},
    FieldInput{"WiegandOutPeriodLabeledEdit", 5, true, 5},
    FieldInput{"WiegandOutTimeoutLabeledEdit", 5, true, 5},
    FieldInput{"WiegandOutBitsLabeledEdit", 3, true, 3},
    FieldInput{"ControlTestCardOut1Edit", 3, true, 3},
    FieldInput{"ControlTestCardOut2Edit", 3, true, 3},
    FieldInput{"ControlTestCardOut3Edit", 3, true, 3},
    FieldInput{"ControlTestCardOut4Edit", 3, true, 3},
    FieldInput{"ControlTestCardOut5Edit", 3, true, 3},
    FieldInput{"ControlTestCardOut6Edit", 3, true, 3},
    FieldInput{"ControlTestCardOut7Edit", 3, true, 3},
    FieldInput{"ControlTestCardOut8Edit", 3, true, 3},
    // The pulse length of the outputs has no limit of its own.
    FieldInput{"ControlOutDurLabeledEdit", 0, true, 5},
    FieldInput{"ControlText1Part1Edit", 16, false, 16},
    FieldInput{"ControlText1Part2Edit", 16, false, 16},
    FieldInput{"ControlText2Part1Edit", 16, false, 16},
    FieldInput{"ControlText2Part2Edit", 16, false, 16},
};

// A caption-less button's picture: one glyph in the button's text colour.
QIcon Glyph(const QWidget *button, QChar glyph)
{
    const int side = 16;
    const qreal ratio = button->devicePixelRatioF();
    // The pixmap is made in device pixels, side times the ratio (32×32 at a ratio of 2), then
    // tagged with that ratio so it still paints as 16×16 logical pixels and stays sharp on scaled
    // screens.
    QPixmap pixmap(QSize(side, side) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // A transparent fill leaves only the glyph over the button's face.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    QFont font = button->font();
    font.setPixelSize(14);
    font.setBold(true);
    painter.setFont(font);
    // The ButtonText colour of the button's own palette makes the glyph match the button's text in
    // the current style.
    painter.setPen(button->palette().color(QPalette::ButtonText));
    painter.drawText(QRect(0, 0, side, side), Qt::AlignCenter, QString(glyph));
    painter.end();
    // The style greys it out for a disabled button.
    return QIcon(pixmap);
}

} // namespace

// The editor is built from *m_dialog, so m_dialog must stay declared before m_editor in the class:
// members are built in declaration order, not in the order of this list.
InterfacePage::InterfacePage(RuleTable &rules, seam::MessageSeam &messages, QWidget *parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::InterfacePage>()), m_rules(rules),
      m_model(new RuleTableModel(rules, this)), m_dialog(std::make_unique<TEventEditForm>(messages)),
      m_editor(std::make_unique<RuleTableEditor>(rules, *m_dialog, messages))
{
    // Must come first: every later step reaches the form's widgets through m_ui.
    m_ui->setupUi(this);
    // The dialog is made without a parent, so the page is handed to it here as its owner.
    m_dialog->SetOwner(this);
    SetUpFields();
    SetUpRuleGrid();
    SetUpRuleButtons();
}

// Defined here, where Ui::InterfacePage, TEventEditForm and RuleTableEditor are complete types, so
// the unique_ptr members can delete them.
InterfacePage::~InterfacePage() = default;

void InterfacePage::SetUpFields()
{
    // This turns every labelled edit left to right, the pulse-length edit included, so it must run
    // before that edit is set back to top to bottom below.
    PutLabelsBeside(this);
    // The pulse length's long caption wraps above its edit, beside the output groups.
    if (auto *box = qobject_cast<QBoxLayout *>(m_ui->ControlOutDurLabeledEdit->layout()))
        box->setDirection(QBoxLayout::TopToBottom);
    m_ui->ControlOutDurLabeledEdit->Label()->setWordWrap(true);
    // The display texts as the terminal shows them: fixed pitch, on sky blue.
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    for (QLineEdit *text : {m_ui->ControlText1Part1Edit, m_ui->ControlText1Part2Edit, m_ui->ControlText2Part1Edit,
                            m_ui->ControlText2Part2Edit}) {
        text->setFont(fixed);
        QPalette palette = text->palette();
        palette.setColor(QPalette::Base, QColor(166, 202, 240));
        text->setPalette(palette);
    }
    // EditWidth measures each edit's own font, so the display texts must get their fixed-pitch
    // font above before their widths are fixed here.
    ApplyFieldInputs(this, kInputs);
    FillFixedLists(this, Page::Interface);
    for (LabeledEdit *identity : {m_ui->ControlSerialLabeledEdit, m_ui->ControlFWLabeledEdit})
        identity->SetShownOnly();
    PutBesideTabs(m_ui->ControlPageControl, m_ui->ControlIdentityWidget);
    // Opens on the first sub-page whatever tab the form was saved on.
    m_ui->ControlPageControl->setCurrentIndex(0);
}

void InterfacePage::SetUpRuleGrid()
{
    QTableView *grid = m_ui->ControlEventsDBGridEh;
    grid->setModel(m_model);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setAlternatingRowColors(true);
    grid->setWordWrap(false);
    grid->setTextElideMode(Qt::ElideRight);
    // Each row is one font line plus 4 pixels high, fixed so that rows cannot be resized.
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 4);
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    QHeaderView *columns = grid->horizontalHeader();
    // Condition and action share the spare width; the static column is only as wide as its
    // contents.
    columns->setSectionResizeMode(RuleTableModel::ConditionColumn, QHeaderView::Stretch);
    columns->setSectionResizeMode(RuleTableModel::StaticColumn, QHeaderView::ResizeToContents);
    columns->setSectionResizeMode(RuleTableModel::ActionColumn, QHeaderView::Stretch);
    columns->setHighlightSections(false);

    // A row the user picks becomes the table's current row, unless ShowCurrentRow caused the
    // change or the table's controls are disabled.
    connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                // While the table changes it sets its own current row; the
                // view's moves then only follow the rows.
                if (!m_showingCurrent && current.isValid() && !m_rules.ControlsDisabled())
                    m_rules.SetCurrent(current.row());
            });
    connect(&m_rules, &RuleTable::CurrentChanged, this, &InterfacePage::ShowCurrentRow);
    // Inserted or removed rows, or a reset, can shift or drop the view's selection, so the table's
    // current row is shown again.
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(m_model, signal, this, &InterfacePage::ShowCurrentRow);
    connect(m_model, &QAbstractItemModel::modelReset, this, &InterfacePage::ShowCurrentRow);
    // A double click anywhere on the grid, on a row or not, edits.
    grid->viewport()->installEventFilter(this);
    // Shows the starting current row once, before any signal has fired.
    ShowCurrentRow();
}

void InterfacePage::SetUpRuleButtons()
{
    const std::array<std::pair<QToolButton *, QChar>, 6> glyphs = {{
        {m_ui->UpControlEventSpeedButton, QChar(0x25B2)},       // ▲
        {m_ui->EditControlEventSpeedButton, QChar(0x270E)},     // ✎
        {m_ui->AddControlEventSpeedButton, QChar('+')},
        {m_ui->DeleteControlEventSpeedButton, QChar(0x2212)},   // −
        {m_ui->ClearControlEventSpeedButton, QChar(0x2715)},    // ✕
        {m_ui->DownControlEventSpeedButton, QChar(0x25BC)},     // ▼
    }};
    // Fixed 28×28 buttons around a 16×16 icon keep all six the same size whatever the glyph.
    for (const auto &[button, glyph] : glyphs) {
        button->setIcon(Glyph(button, glyph));
        button->setIconSize(QSize(16, 16));
        button->setFixedSize(28, 28);
    }
    // Each button leaves the keyboard on the grid, also after the rule
    // dialog or a question took it.
    const std::array<std::pair<QToolButton *, bool (RuleTableEditor::*)()>, 6> actions = {{
        {m_ui->UpControlEventSpeedButton, &RuleTableEditor::Up},
        {m_ui->EditControlEventSpeedButton, &RuleTableEditor::Edit},
        {m_ui->AddControlEventSpeedButton, &RuleTableEditor::Add},
        {m_ui->DeleteControlEventSpeedButton, &RuleTableEditor::Delete},
        {m_ui->ClearControlEventSpeedButton, &RuleTableEditor::Clear},
        {m_ui->DownControlEventSpeedButton, &RuleTableEditor::Down},
    }};
    for (const auto &[button, action] : actions) {
        // The member pointer is copied into the lambda, and each click calls that editor action
        // through m_editor, then gives focus back to the grid.
        connect(button, &QToolButton::clicked, this, [this, action = action] {
            (m_editor.get()->*action)();
            FocusGrid();
        });
    }
    connect(&m_rules, &RuleTable::ButtonsChanged, this, &InterfacePage::ShowButtons);
    // Shows the table's present button state at once; later changes arrive through ButtonsChanged.
    ShowButtons(m_rules.Buttons());
}

void InterfacePage::ShowCurrentRow()
{
    QTableView *grid = m_ui->ControlEventsDBGridEh;
    // A current row outside the model's rows, such as -1, becomes an invalid index, which clears
    // the grid's current row and selection.
    const int row = m_rules.Current();
    const QModelIndex index = row >= 0 && row < m_model->rowCount() ? m_model->index(row, 0) : QModelIndex();
    // Returns early when the grid already shows that row selected, or already has no current row,
    // so repeated signals cause no work.
    if (grid->currentIndex() == index && (!index.isValid() || grid->selectionModel()->isRowSelected(row)))
        return;
    // The flag makes the currentRowChanged that the next line fires skip writing the row back to
    // the table.
    m_showingCurrent = true;
    grid->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_showingCurrent = false;
    if (index.isValid())
        grid->scrollTo(index);
}

void InterfacePage::ShowButtons(const RuleButtons &buttons)
{
    m_ui->UpControlEventSpeedButton->setEnabled(buttons.up);
    m_ui->EditControlEventSpeedButton->setEnabled(buttons.edit);
    m_ui->AddControlEventSpeedButton->setEnabled(buttons.add);
    m_ui->DeleteControlEventSpeedButton->setEnabled(buttons.remove);
    m_ui->ClearControlEventSpeedButton->setEnabled(buttons.clear);
    m_ui->DownControlEventSpeedButton->setEnabled(buttons.down);
}

void InterfacePage::EditRule()
{
    m_editor->Edit();
    FocusGrid();
}

void InterfacePage::FocusGrid()
{
    m_ui->ControlEventsDBGridEh->setFocus(Qt::OtherFocusReason);
}

bool InterfacePage::eventFilter(QObject *watched, QEvent *event)
{
    // Only a left double click on the grid's viewport edits, whether or not it hits a row;
    // returning true keeps the view from also handling it.
    if (watched == m_ui->ControlEventsDBGridEh->viewport() && event->type() == QEvent::MouseButtonDblClick &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        EditRule();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace vrd::setup
