/*
 * A dialog listing each terminal's download status: last success, the PC it came from, row count,
 * last attempt with its outcome and reason, and days since success. SetStatuses rebuilds the whole
 * model on each call and colours the rows of terminals overdue against the given day limit. A sort
 * proxy orders the columns by values stored under kSortRole rather than by their display text. A
 * double click records the row's terminal id in m_chosen and accepts the dialog, which is how a
 * caller learns which terminal to show.
 */
#include "terminalsform.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

#include <limits>

namespace vrd::statistic {

namespace {

// This is a role apart from the display text, so dates and counts sort by value: "10" sorts after
// "9", and dates sort by time.
constexpr int kSortRole = Qt::UserRole + 1;
// This is the text colour of overdue rows.
const QColor kOverdueColor(192, 0, 0);

QStandardItem *Cell(const QString &text, const QVariant &sortKey)
{
    auto *item = new QStandardItem(text);
    item->setData(sortKey, kSortRole);
    item->setEditable(false);
    return item;
}

QString Shown(const std::optional<DownloadEntry> &entry)
{
    // The finish time is shown in local time, and a dash stands for no entry.
    return entry ? entry->finished.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm")) : QStringLiteral("—");
}

// A time's sort key; none sorts first.
qint64 SortKey(const std::optional<DownloadEntry> &entry)
{
    // The minimum value puts a terminal without this entry before any dated one when the sort is
    // ascending.
    return entry ? entry->finished.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
}

} // namespace

TTerminalsForm::TTerminalsForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TerminalsForm"));
    setWindowTitle(QStringLiteral("Терминалы"));
    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("TerminalsSummary"));
    m_model = new QStandardItemModel(0, ColumnCount, this);
    m_model->setHorizontalHeaderLabels({QStringLiteral("Терминал"), QStringLiteral("Последняя загрузка"),
                                        QStringLiteral("ПК"), QStringLiteral("Записей"),
                                        QStringLiteral("Последняя попытка"), QStringLiteral("Итог"),
                                        QStringLiteral("Причина"), QStringLiteral("Дней")});
    m_sorted = new QSortFilterProxyModel(this);
    m_sorted->setSourceModel(m_model);
    // The proxy compares the sort keys given by Cell, not the shown strings.
    m_sorted->setSortRole(kSortRole);
    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("TerminalsTable"));
    m_table->setModel(m_sorted);
    m_table->setSortingEnabled(true);
    // The table opens sorted by terminal id.
    m_table->sortByColumn(DeviceColumn, Qt::AscendingOrder);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(false);
    // Only Reason stretches; the other columns are sized to their contents after each SetStatuses.
    m_table->horizontalHeader()->setSectionResizeMode(ReasonColumn, QHeaderView::Stretch);
    m_table->setToolTip(QStringLiteral("Двойной щелчок — показать записи терминала"));
    connect(m_table, &QTableView::doubleClicked, this, &TTerminalsForm::Choose);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_summary);
    layout->addWidget(m_table);
    layout->addWidget(buttons);
    resize(860, 360);
}

QString TTerminalsForm::OutcomeText(DownloadEntry::Outcome outcome)
{
    switch (outcome) {
    case DownloadEntry::Outcome::Stored:
        return QStringLiteral("загружено");
    case DownloadEntry::Outcome::NothingNew:
        return QStringLiteral("нет новых");
    case DownloadEntry::Outcome::Stopped:
        return QStringLiteral("остановлено");
    case DownloadEntry::Outcome::Failed:
        return QStringLiteral("ошибка");
    }
    // An outcome outside the four cases shows as empty text.
    return {};
}

void TTerminalsForm::SetStatuses(const QList<TerminalStatus> &statuses, const QDateTime &now, int maxAgeDays)
{
    // The model is emptied and refilled, and the proxy re-sorts the new rows in the column the
    // user last chose.
    m_model->removeRows(0, m_model->rowCount());
    int overdue = 0;
    for (const TerminalStatus &status : statuses) {
        // This is empty when the terminal never downloaded successfully.
        const std::optional<qint64> days = status.DaysSinceSuccess(now);
        const bool late = status.Overdue(now, maxAgeDays);
        overdue += late ? 1 : 0;
        const QString outcome = status.lastAttempt ? OutcomeText(status.lastAttempt->outcome) : QString();
        const QString reason = status.lastAttempt ? status.lastAttempt->reason : QString();
        const QString host = status.lastSuccess ? status.lastSuccess->host : QString();
        // The cells must follow the column enum's order, since row[RowsColumn] and the others
        // index into this list.
        QList<QStandardItem *> row = {
            Cell(status.deviceId, status.deviceId),
            Cell(Shown(status.lastSuccess), SortKey(status.lastSuccess)),
            Cell(host, host),
            Cell(QString::number(status.rows), status.rows),
            Cell(Shown(status.lastAttempt), SortKey(status.lastAttempt)),
            Cell(outcome, outcome),
            Cell(reason, reason),
            // Never downloaded: the longest wait of all.
            Cell(days ? QString::number(*days) : QStringLiteral("—"),
                 days ? *days : std::numeric_limits<qint64>::max()),
        };
        row[RowsColumn]->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row[DaysColumn]->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row[ReasonColumn]->setToolTip(reason);
        // Only late rows are marked. A cell keeps its own tooltip, which is the reason text in the
        // Reason column, and other cells get the overdue note: with maxAgeDays = 7 it reads "Не
        // загружался дольше 7 дн.".
        for (QStandardItem *item : row) {
            if (!late)
                continue;
            item->setForeground(kOverdueColor);
            item->setToolTip(item->toolTip().isEmpty()
                                 ? QStringLiteral("Не загружался дольше %1 дн.").arg(maxAgeDays)
                                 : item->toolTip());
        }
        m_model->appendRow(row);
    }
    // Example: with 12 statuses, a limit of 7 and 2 late, the text reads "Терминалов: 12.
    // Просрочено (не загружались дольше 7 дн.): 2."
    m_summary->setText(QStringLiteral("Терминалов: %1. Просрочено (не загружались дольше %2 дн.): %3.")
                           .arg(statuses.size())
                           .arg(maxAgeDays)
                           .arg(overdue));
    m_table->resizeColumnsToContents();
}

void TTerminalsForm::Choose(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    // The clicked row is read through the proxy in the device column, whichever cell was clicked,
    // so sorting cannot pick the wrong terminal.
    m_chosen = m_sorted->index(index.row(), DeviceColumn).data().toString();
    // Accepting closes the dialog with m_chosen set for the caller.
    accept();
}

} // namespace vrd::statistic
