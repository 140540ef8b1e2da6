#pragma once

#include "reportrows.h"

namespace vrd::report {

// Every row of the filtered view, streamed from the store in the view's order
// (or in `orderBy`, as the grid sorts: see TestStore::ForEachRow).
class StoreRows : public ReportRows
{
public:
    StoreRows(statistic::TestStore &store, statistic::ViewFilter filter, QString orderBy = {});
    bool ForEach(const std::function<bool(const statistic::TestRow &)> &each, QString *error) override;
    // Counted by the store, without reading the rows.
    bool Count(qint64 *count, const Progress &progress, QString *error) override;
    // The view's ids from `skip` on, a page at a time, then their rows.
    bool ForEachFrom(qint64 skip, const std::function<bool(const statistic::TestRow &)> &each,
                     QString *error) override;

private:
    statistic::TestStore &m_store;
    statistic::ViewFilter m_filter;
    QString m_orderBy;
};

} // namespace vrd::report
