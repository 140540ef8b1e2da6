/*
 * Passes the caller's rows to the callback in order, stops early when it returns false, and never
 * reports a failure.
 */
#include "listrows.h"

namespace vrd::report {

ListRows::ListRows(QList<statistic::TestRow> rows)
    : m_rows(std::move(rows))
{
}

bool ListRows::ForEach(const std::function<bool(const statistic::TestRow &)> &each, QString *)
{
    for (const statistic::TestRow &row : m_rows)
        if (!each(row))
            break;
    return true;
}

} // namespace vrd::report
