#pragma once

#include "reportrows.h"

#include <QList>

namespace vrd::report {

// Chosen rows of the store by their ids (TestStore::ViewKeys), in the order
// given: the grid's selection, or the one row of a preview. Ids no longer
// stored are left out. Rows are read a chunk at a time.
class KeyRows : public ReportRows
{
public:
    KeyRows(statistic::TestStore &store, QList<qint64> keys);
    bool ForEach(const std::function<bool(const statistic::TestRow &)> &each, QString *error) override;

private:
    statistic::TestStore &m_store;
    QList<qint64> m_keys;
};

} // namespace vrd::report
