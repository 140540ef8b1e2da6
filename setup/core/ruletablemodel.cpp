/*
 * Adapts RuleTable to Qt's item model. Each table signal is forwarded to the matching begin/end
 * call or to dataChanged, and every cell is computed on request from the rule's two bytes. The raw
 * bytes are also offered through two custom roles.
 */
#include "ruletablemodel.h"

#include "ruletable.h"
#include "ruletexts.h"

namespace vrd::setup {

RuleTableModel::RuleTableModel(RuleTable &table, QObject *parent) : QAbstractTableModel(parent), m_table(table)
{
    // Table operations insert or remove one row at a time, so each range covers a single row.
    connect(&table, &RuleTable::RowsAboutToBeInserted, this, [this](int row) { beginInsertRows({}, row, row); });
    // The row numbers below an inserted or removed row follow by themselves.
    connect(&table, &RuleTable::RowsInserted, this, [this] { endInsertRows(); });
    connect(&table, &RuleTable::RowsAboutToBeRemoved, this, [this](int row) { beginRemoveRows({}, row, row); });
    connect(&table, &RuleTable::RowsRemoved, this, [this] { endRemoveRows(); });
    connect(&table, &RuleTable::AboutToReset, this, [this] { beginResetModel(); });
    connect(&table, &RuleTable::WasReset, this, [this] { endResetModel(); });
    connect(&table, &RuleTable::RowsChanged, this, [this](int first, int last) {
        // A changed range repaints every column, since condition and action both come from the
        // same bytes.
        emit dataChanged(index(first, 0), index(last, ColumnCount - 1));
    });
}

int RuleTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_table.Count();
}

int RuleTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant RuleTableModel::data(const QModelIndex &index, int role) const
{
    // Rows past the table's end yield an empty value instead of reaching At, which would throw.
    if (!index.isValid() || index.row() >= m_table.Count())
        return {};
    const Rule rule = m_table.At(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        // The texts follow the stored bytes; they are never stored themselves.
        switch (index.column()) {
        case ConditionColumn: return ConditionText(rule.bt1);
        // The arrow column has display text only; its tooltip is empty.
        case StaticColumn: return role == Qt::DisplayRole ? QVariant(QStringLiteral("->")) : QVariant();
        default: return ActionText(rule.bt1, rule.bt2);
        }
    case Qt::TextAlignmentRole:
        if (index.column() == StaticColumn)
            return QVariant::fromValue(Qt::AlignCenter);
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    case Bt1Role: return rule.bt1;
    case Bt2Role: return rule.bt2;
    default: return {};
    }
}

QVariant RuleTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    switch (section) {
    case ConditionColumn: return QStringLiteral("Условие");
    case StaticColumn: return QStringLiteral("->");
    case ActionColumn: return QStringLiteral("Действие");
    default: return {};
    }
}

} // namespace vrd::setup
