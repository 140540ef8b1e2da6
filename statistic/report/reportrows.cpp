/*
 * Default walks built on ForEach alone, so a source that can only stream its rows can still count
 * them and skip them.
 */
#include "reportrows.h"

namespace vrd::report {

using statistic::TestRow;

bool ReportRows::Count(qint64 *count, const Progress &progress, QString *error)
{
    qint64 rows = 0;
    bool stopped = false;
    const bool ok = ForEach([&](const TestRow &) {
        ++rows;
        if (progress && !progress(rows, 0)) {
            stopped = true;
            return false;
        }
        return true;
    }, error);
    if (!ok || stopped) {
        if (stopped && error)
            error->clear();
        return false;
    }
    *count = rows;
    return true;
}

bool ReportRows::ForEachFrom(qint64 skip, const std::function<bool(const TestRow &)> &each, QString *error)
{
    qint64 seen = 0;
    // Skipped rows answer true without reaching `each`: with skip 2, the third row is the first
    // one passed on.
    return ForEach([&](const TestRow &row) { return seen++ < skip || each(row); }, error);
}

} // namespace vrd::report
