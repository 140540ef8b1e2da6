#include "keyrows.h"

#include <QHash>

namespace vrd::report {

using statistic::TestRow;

KeyRows::KeyRows(statistic::TestStore &store, QList<qint64> keys, std::function<void(int)> step)
    : m_store(store)
    , m_keys(std::move(keys))
    , m_step(std::move(step))
{
}

bool KeyRows::ForEach(const std::function<bool(const TestRow &)> &each, QString *error)
{
    constexpr qsizetype kChunk = 500;   // bounded memory for a selection of any size
    for (qsizetype first = 0; first < m_keys.size(); first += kChunk) {
        const QList<qint64> chunk = m_keys.mid(first, kChunk);
        QHash<qint64, TestRow> rows;
        if (!m_store.RowsByKey(chunk, &rows, error))
            return false;
        for (qsizetype i = 0; i < chunk.size(); ++i) {
            const auto found = rows.constFind(chunk[i]);
            if (found == rows.constEnd())
                continue;
            if (m_step)
                m_step(static_cast<int>(first + i));
            if (!each(*found))
                return true;
        }
    }
    return true;
}

} // namespace vrd::report
