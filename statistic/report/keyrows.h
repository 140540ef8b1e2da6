#pragma once

#include "reportrows.h"

#include <QList>

#include <functional>

namespace vrd::report {

// Chosen rows of the store by their ids (TestStore::ViewKeys), in the order
// given: the grid's selection, or the one row of a preview. Ids no longer
// stored are left out. Rows are read a chunk at a time. Before each row is
// handed on, `step` (when given) gets its place in the list, so that a grid's
// cursor can follow the printout row by row.
class KeyRows : public ReportRows
{
public:
    KeyRows(statistic::TestStore &store, QList<qint64> keys, std::function<void(int index)> step = {});
    bool ForEach(const std::function<bool(const statistic::TestRow &)> &each, QString *error) override;

private:
    statistic::TestStore &m_store;
    QList<qint64> m_keys;
    std::function<void(int)> m_step;
};

} // namespace vrd::report
