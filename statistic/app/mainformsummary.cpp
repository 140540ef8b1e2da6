// "Сводка" beside the grid: its button, and the view of one period it asks for.

#include "mainform.h"
#include "summaryform.h"
#include "ui_mainform.h"

#include <QBoxLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QStyle>

namespace vrd::statistic {

void TMainForm::SetUpSummary()
{
    QWidget *panel = m_ui->PrintBitBtn->parentWidget();
    auto *button = new QPushButton(QStringLiteral("Сводка"), panel);
    button->setObjectName(QStringLiteral("SummaryBitBtn"));
    button->setMinimumSize(m_ui->PrintBitBtn->minimumSize());
    button->setAutoDefault(false);
    button->setToolTip(QStringLiteral("Тесты показанных записей по дням, неделям, месяцам, часам, приборам или картам: "
                                      "таблица и график"));
    button->setIcon(style()->standardIcon(QStyle::SP_FileDialogInfoView));
    if (auto *box = qobject_cast<QBoxLayout *>(panel->layout()))
        box->insertWidget(box->indexOf(m_ui->PrintBitBtn) + 1, button);
    setTabOrder(m_ui->PrintBitBtn, button);
    connect(button, &QPushButton::clicked, this, &TMainForm::SummaryBitBtnClick);
}

void TMainForm::FitDatabaseButtons()
{
    // The form's box is as high as its own buttons; those added in code
    // ("Порт…", "Сводка", "Терминалы") need their room too, or they pile up.
    QGroupBox *box = m_ui->DataBaseGroupBox;
    box->setMinimumHeight(0);
    box->setMaximumHeight(QWIDGETSIZE_MAX);
    box->setFixedHeight(box->sizeHint().height());
}

void TMainForm::SummaryBitBtnClick()
{
    // Beside the grid, not over it: a window of its own that follows the view.
    if (!m_summaryForm)
        m_summaryForm = new TSummaryForm(*this, this);
    m_summaryForm->show();
    m_summaryForm->raise();
    m_summaryForm->activateWindow();
}

void TMainForm::HideSummary()
{
    if (m_summaryForm)
        m_summaryForm->hide();
}

QString TMainForm::OpenedLocation() const
{
    return m_location.isEmpty() ? m_store->Path() : m_location;
}

void TMainForm::ShowPeriod(const QDate &from, const QDate &to)
{
    m_ui->DateTimePicker1->setDate(from);
    m_ui->DateTimePicker2->setDate(to);
    m_ui->FilterSpeedButton->setChecked(true);
    ApplyFilter();
}

} // namespace vrd::statistic
