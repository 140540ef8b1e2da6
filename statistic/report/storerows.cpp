#include "storerows.h"

namespace vrd::report {

StoreRows::StoreRows(statistic::TestStore &store, statistic::ViewFilter filter, QString orderBy)
    : m_store(store)
    , m_filter(std::move(filter))
    , m_orderBy(std::move(orderBy))
{
}

bool StoreRows::ForEach(const std::function<bool(const statistic::TestRow &)> &each, QString *error)
{
    return m_store.ForEachRow(m_filter, m_orderBy, each, error);
}

} // namespace vrd::report
