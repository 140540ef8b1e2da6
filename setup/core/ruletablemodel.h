#pragma once

#include <QAbstractTableModel>

namespace vrd::setup {

class RuleTable;

// The rule table as the grid shows it: condition, "->", action, and the
// rule number in the row header. Follows the table row by row, so a change
// repaints only the rows it touched.
class RuleTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { ConditionColumn, StaticColumn, ActionColumn, ColumnCount };
    enum Role { Bt1Role = Qt::UserRole + 1, Bt2Role };

    explicit RuleTableModel(RuleTable &table, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    RuleTable &m_table;
};

} // namespace vrd::setup
