/*
 * Serves report rows straight from a TestStore, with the filter and sort order fixed at
 * construction so that repeated walks give the same rows. Only a reference to the store is held,
 * so the store must outlive this object.
 */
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

// `progress` is not consulted, so this count cannot be stopped.
bool StoreRows::Count(qint64 *count, const Progress &, QString *error)
{
    return m_store.CountRows(m_filter, count, error);
}

bool StoreRows::ForEachFrom(qint64 skip, const std::function<bool(const statistic::TestRow &)> &each,
                            QString *error)
{
    // About a page of rows: a preview's page is usually one look-up.
    constexpr int kChunk = 64;
    for (qint64 offset = skip;; offset += kChunk) {
        QList<qint64> keys;
        QHash<qint64, statistic::TestRow> rows;
        if (!m_store.ViewKeys(m_filter, m_orderBy, offset, kChunk, &keys, error)
            || !m_store.RowsByKey(keys, &rows, error))
            return false;
        for (qint64 key : keys) {
            const auto found = rows.constFind(key);
            if (found != rows.constEnd() && !each(*found))
                return true;
        }
        // A short chunk ends the view; a view that ends exactly on a chunk boundary costs one
        // more, empty, look-up.
        if (keys.size() < kChunk)
            return true;
    }
}

} // namespace vrd::report
