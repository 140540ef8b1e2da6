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
    // Looks the ids up a chunk at a time (the cursor does not move) and keeps
    // those still stored, so that ForEachFrom can go straight to a row.
    bool Count(qint64 *count, const Progress &progress, QString *error) override;
    bool ForEachFrom(qint64 skip, const std::function<bool(const statistic::TestRow &)> &each,
                     QString *error) override;

private:
    // Walks `keys` from `first` on, each row with its place in m_keys.
    bool Walk(const QList<qint64> &keys, const QList<qsizetype> &places, qsizetype first,
              const std::function<bool(const statistic::TestRow &)> &each, QString *error);

    statistic::TestStore &m_store;
    QList<qint64> m_keys;
    std::function<void(int)> m_step;
    bool m_counted = false;
    QList<qint64> m_present;       // after Count: the ids still stored, in order
    QList<qsizetype> m_places;     // their places in m_keys
};

} // namespace vrd::report
