// The window's questions about one card: the card field beside the other
// filters and the grid's context menu on a row with a card code.

#include "mainform.h"
#include "testsmodel.h"
#include "ui_mainform.h"

#include "statistic/core/eventtexts.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTableView>

namespace vrd::statistic {

// Adds a label and card field right after the first widget of ResultsLayout, with the label first.
// Enter in the field applies the filter.
void TMainForm::SetUpCardFilter()
{
    auto *label = new QLabel(QStringLiteral("Карта:"), this);
    label->setObjectName(QStringLiteral("CardLabel"));
    m_cardEdit = new QLineEdit(this);
    m_cardEdit->setObjectName(QStringLiteral("CardEdit"));
    m_cardEdit->setPlaceholderText(QStringLiteral("142-20109"));
    m_cardEdit->setToolTip(QStringLiteral("Все события одной карты: её код, как в колонке «Информация»; Enter — показать"));
    m_cardEdit->setClearButtonEnabled(true);
    // A whole code and the clear button.
    m_cardEdit->setMinimumWidth(m_cardEdit->fontMetrics().horizontalAdvance(QStringLiteral("65535-65535")) + 40);
    label->setBuddy(m_cardEdit);
    m_ui->ResultsLayout->insertWidget(1, label);
    m_ui->ResultsLayout->insertWidget(2, m_cardEdit);
    setTabOrder(m_ui->OnlyResultCheckBox, m_cardEdit);
    setTabOrder(m_cardEdit, m_grid);
    connect(m_cardEdit, &QLineEdit::returnPressed, this, [this] { ApplyFilter(); });
    // The clear button shows every card again at once.
    connect(m_cardEdit, &QLineEdit::textChanged, this, [this](const QString &text) {
        // This only fires when the field has just become empty and the shown filter still names a
        // card. Emptying a field whose code was never applied therefore reloads nothing.
        if (text.isEmpty() && !m_model->Filter().Card.isEmpty())
            ApplyFilter();
    });

    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_grid, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        QMenu menu(this);
        // A click below the last row gives row -1. AddGridMenuActions then returns false, so no
        // empty menu opens.
        if (AddGridMenuActions(m_grid->indexAt(at).row(), &menu))
            menu.exec(m_grid->viewport()->mapToGlobal(at));
    });
}

bool TMainForm::AddGridMenuActions(int row, QMenu *menu)
{
    if (row < 0)
        return false;
    const std::optional<TestRow> shown = m_model->Row(row);
    // Rows whose event code and info give no card code add nothing, and the menu stays closed.
    const std::optional<QString> card = shown ? CardCodeOf(shown->EventCode, shown->Info) : std::nullopt;
    if (!card)
        return false;
    QAction *action = menu->addAction(QStringLiteral("Все события карты %1").arg(*card));
    // The code is copied into the lambda, so the action keeps the card of the clicked row.
    connect(action, &QAction::triggered, this, [this, code = *card] { ShowCard(code); });
    return true;
}

void TMainForm::ShowCard(const QString &card)
{
    // The text is not empty, so the textChanged handler does not filter as well. ApplyFilter runs
    // once.
    m_cardEdit->setText(card);
    ApplyFilter();
}

} // namespace vrd::statistic
