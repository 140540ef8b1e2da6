#pragma once

#include "statistic/report/reportrows.h"

#include <QList>

#include <functional>

namespace vrd::statistic {

// The grid's selected rows by id, in the selection's order, reading a chunk at
// a time. Before each row is handed on, `step` gets its place in the
// selection, so the grid's cursor can follow the printout row by row.
class SelectionRows : public report::ReportRows
{
public:
    SelectionRows(TestStore &store, QList<qint64> keys, std::function<void(int index)> step);
    bool ForEach(const std::function<bool(const TestRow &)> &each, QString *error) override;

private:
    TestStore &m_store;
    QList<qint64> m_keys;
    std::function<void(int)> m_step;
};

} // namespace vrd::statistic
