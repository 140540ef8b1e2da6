#pragma once

#include "statistic/core/downloadjournal.h"

#include <QDateTime>
#include <QDialog>
#include <QList>

class QLabel;
class QSortFilterProxyModel;
class QStandardItemModel;
class QTableView;

namespace vrd::statistic {

// "Терминалы": every terminal the database knows, when it was last
// downloaded and how its last attempt ended; terminals not downloaded for
// longer than the allowed days are red. A double click shows the terminal's
// rows in the main window.
class TTerminalsForm : public QDialog
{
    Q_OBJECT
public:
    enum Column { DeviceColumn, LastSuccessColumn, HostColumn, RowsColumn, LastAttemptColumn, OutcomeColumn,
                  ReasonColumn, DaysColumn, ColumnCount };

    explicit TTerminalsForm(QWidget *parent = nullptr);

    // The terminals as of `now`; overdue after `maxAgeDays` days.
    void SetStatuses(const QList<TerminalStatus> &statuses, const QDateTime &now, int maxAgeDays);
    QTableView *Table() const { return m_table; }
    // The terminal the user double-clicked; empty when none.
    QString ChosenDevice() const { return m_chosen; }

    // The journal's outcome as the window words it.
    static QString OutcomeText(DownloadEntry::Outcome outcome);

private:
    void Choose(const QModelIndex &index);

    QLabel *m_summary = nullptr;
    QTableView *m_table = nullptr;
    QStandardItemModel *m_model = nullptr;
    QSortFilterProxyModel *m_sorted = nullptr;
    QString m_chosen;
};

} // namespace vrd::statistic
