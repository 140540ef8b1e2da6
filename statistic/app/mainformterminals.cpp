// What the window knows of the terminals: the "Терминалы" dialog, the overdue
// count in the status bar, and the view read again when another program (the
// collection service, vrd-stat, another PC) stores rows.

#include "mainform.h"
#include "loadform.h"
#include "storewatch.h"
#include "terminalsform.h"
#include "testsmodel.h"
#include "ui_mainform.h"

#include "statistic/core/downloadjournal.h"

#include <QApplication>
#include <QBoxLayout>
#include <QLabel>
#include <QScrollBar>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>

namespace vrd::statistic {

namespace {

// Several commits in a row make one refresh; a long download elsewhere, one
// commit per block, refreshes the view about twice a second, not at each block.
constexpr int kRefreshDelayMs = 500;
// While a dialog of the window is open, the refresh waits for it.
constexpr int kRefreshRetryMs = 1000;

} // namespace

void TMainForm::SetUpTerminals()
{
    m_terminalsButton = new QPushButton(QStringLiteral("Терминалы"), m_ui->ImportBitBtn->parentWidget());
    m_terminalsButton->setObjectName(QStringLiteral("TerminalsBitBtn"));
    m_terminalsButton->setMinimumSize(m_ui->ImportBitBtn->minimumSize());
    m_terminalsButton->setAutoDefault(false);
    m_terminalsButton->setToolTip(QStringLiteral("Когда каждый терминал загружался в последний раз"));
    // No glyph: the word alone fills the panel's width.
    if (auto *box = qobject_cast<QBoxLayout *>(m_ui->ImportBitBtn->parentWidget()->layout()))
        box->insertWidget(box->indexOf(m_ui->ImportBitBtn) + 1, m_terminalsButton);
    setTabOrder(m_ui->ImportBitBtn, m_terminalsButton);
    connect(m_terminalsButton, &QPushButton::clicked, this, &TMainForm::TerminalsBitBtnClick);

    m_overdueLabel = new QLabel(this);
    m_overdueLabel->setObjectName(QStringLiteral("OverdueLabel"));
    m_overdueLabel->setStyleSheet(QStringLiteral("color: #c00000"));
    m_overdueLabel->hide();
    m_statusBar->addPermanentWidget(m_overdueLabel);

    m_refreshTimer = new QTimer(this);
    m_refreshTimer->setObjectName(QStringLiteral("RefreshTimer"));
    m_refreshTimer->setSingleShot(true);
    connect(m_refreshTimer, &QTimer::timeout, this, &TMainForm::RefreshFromStore);
}

void TMainForm::WatchStore()
{
    if (m_watch)
        return;
    m_watch = new StoreWatch(*m_store, m_location.isEmpty() ? m_store->Path() : m_location, this);
    connect(m_watch, &StoreWatch::Changed, this, [this] {
        if (!m_refreshTimer->isActive())
            m_refreshTimer->start(kRefreshDelayMs);
    });
}

int TMainForm::MaxAgeDays() const
{
    const QString file =
        m_environment.collectConfig.isEmpty() ? SystemCollectConfig() : m_environment.collectConfig;
    return CollectMaxAgeDays(file, nullptr).value_or(kDefaultMaxAgeDays);
}

void TMainForm::ShowOverdueCount()
{
    QList<TerminalStatus> statuses;
    QString error;
    // A journal that cannot be read leaves the count unsaid, not the window.
    if (!m_store->TerminalStatuses(&statuses, &error)) {
        m_overdueLabel->hide();
        return;
    }
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const int maxAge = MaxAgeDays();
    QStringList overdue;
    for (const TerminalStatus &status : std::as_const(statuses))
        if (status.Overdue(now, maxAge))
            overdue << status.deviceId;
    m_overdueLabel->setText(QStringLiteral("Просрочено терминалов: %1").arg(overdue.size()));
    m_overdueLabel->setToolTip(QStringLiteral("Не загружались дольше %1 дн.: %2").arg(maxAge).arg(overdue.join(u", ")));
    m_overdueLabel->setVisible(!overdue.isEmpty());
}

void TMainForm::TerminalsBitBtnClick()
{
    QList<TerminalStatus> statuses;
    QString error;
    if (!m_store->TerminalStatuses(&statuses, &error)) {
        ShowDatabaseError(error);
        return;
    }
    TTerminalsForm form(this);
    form.SetStatuses(statuses, QDateTime::currentDateTimeUtc(), MaxAgeDays());
    if (form.exec() == QDialog::Accepted && !form.ChosenDevice().isEmpty())
        SelectDevice(form.ChosenDevice());
    m_grid->setFocus();
}

void TMainForm::RefreshFromStore()
{
    // Not under an open dialog (a download, a search): once it is closed.
    if (QApplication::activeModalWidget() || (m_loadForm && m_loadForm->isVisible())) {
        m_refreshTimer->start(kRefreshRetryMs);
        return;
    }
    const QModelIndex current = m_grid->currentIndex();
    const qint64 key = current.isValid() ? m_model->Key(current.row()) : -1;
    QScrollBar *scroll = m_grid->verticalScrollBar();
    const int scrolled = scroll->value();

    ShowNewRows(true);
    // The scroll bar's range for the new row count, before it is set.
    m_grid->doItemsLayout();

    // The current row stays current and where it was on screen, even when
    // rows came in before it; the marks are kept by the model.
    const int row = key >= 0 ? m_model->RowOfKey(key) : -1;
    if (row >= 0) {
        m_grid->setCurrentIndex(m_model->index(row, current.column()));
        const int moved = row - current.row();
        const int step = m_grid->verticalScrollMode() == QAbstractItemView::ScrollPerItem
                             ? 1
                             : m_grid->verticalHeader()->defaultSectionSize();
        scroll->setValue(scrolled + moved * step);
    } else {
        scroll->setValue(scrolled);
    }
    ShowOverdueCount();
}

} // namespace vrd::statistic
