/*
 * Serves report rows for a list of store ids. It reads them with TestStore::RowsByKey, kChunk ids
 * at a time, and passes them on in list order, skipping ids that have no row. Count makes one full
 * pass that records which ids still exist and where they sit in the list. After that pass,
 * ForEachFrom can start at the nth present row; before it, skipping is left to the base class. On
 * both paths, m_step gets each row's place in the original key list.
 */
#include "keyrows.h"

#include <QHash>

namespace vrd::report {

using statistic::TestRow;

namespace {
constexpr qsizetype kChunk = 500;   // bounded memory for a selection of any size
}

KeyRows::KeyRows(statistic::TestStore &store, QList<qint64> keys, std::function<void(int)> step)
    : m_store(store)
    , m_keys(std::move(keys))
    , m_step(std::move(step))
{
}

// Lookups go chunk by chunk from first. places maps each walked key back to m_keys; an empty
// places means keys is m_keys itself. A false from each ends the walk as success; only a store
// failure returns false.
bool KeyRows::Walk(const QList<qint64> &keys, const QList<qsizetype> &places, qsizetype first,
                   const std::function<bool(const TestRow &)> &each, QString *error)
{
    for (qsizetype start = first; start < keys.size(); start += kChunk) {
        const QList<qint64> chunk = keys.mid(start, kChunk);
        QHash<qint64, TestRow> rows;
        if (!m_store.RowsByKey(chunk, &rows, error))
            return false;
        for (qsizetype i = 0; i < chunk.size(); ++i) {
            const auto found = rows.constFind(chunk[i]);
            if (found == rows.constEnd())
                continue;
            // Called before each, so a grid cursor is already on the row while it prints.
            if (m_step)
                m_step(static_cast<int>(places.isEmpty() ? start + i : places[start + i]));
            if (!each(*found))
                return true;
        }
    }
    return true;
}

bool KeyRows::ForEach(const std::function<bool(const TestRow &)> &each, QString *error)
{
    return Walk(m_keys, {}, 0, each, error);
}

bool KeyRows::Count(qint64 *count, const Progress &progress, QString *error)
{
    QList<qint64> present;
    QList<qsizetype> places;
    for (qsizetype first = 0; first < m_keys.size(); first += kChunk) {
        const QList<qint64> chunk = m_keys.mid(first, kChunk);
        QHash<qint64, TestRow> rows;
        if (!m_store.RowsByKey(chunk, &rows, error))
            return false;
        for (qsizetype i = 0; i < chunk.size(); ++i) {
            if (rows.contains(chunk[i])) {
                present << chunk[i];
                places << first + i;
            }
        }
        // progress gets the ids checked so far and the total. On a refusal the error is cleared,
        // so callers tell a cancel from a failure by an empty error.
        if (progress && !progress(first + chunk.size(), m_keys.size())) {
            if (error)
                error->clear();
            return false;
        }
    }
    // The members change only after a full pass, so a failed or cancelled count leaves the earlier
    // state as it was.
    m_present = std::move(present);
    m_places = std::move(places);
    m_counted = true;
    *count = m_present.size();
    return true;
}

bool KeyRows::ForEachFrom(qint64 skip, const std::function<bool(const TestRow &)> &each, QString *error)
{
    if (!m_counted)
        return ReportRows::ForEachFrom(skip, each, error);
    // skip is clamped to the present count, so a skip past the end walks nothing.
    return Walk(m_present, m_places, static_cast<qsizetype>(qMin<qint64>(skip, m_present.size())), each, error);
}

} // namespace vrd::report
