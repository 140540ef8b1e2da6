#pragma once

#include "statistic/core/teststore.h"

#include <QString>

#include <functional>

namespace vrd::report {

// Told how far a long rendering has got: `done` of `total` steps (rows, or
// ids looked up). Answers false to stop it.
using Progress = std::function<bool(qint64 done, qint64 total)>;
// Told as each page of a painting starts: its number and the last page's.
using PageProgress = std::function<void(int page, int pages)>;

// The rows a report prints, in print order. A rendering may walk them more
// than once (the pages are counted first, for [TotalPages#]; a preview reads
// a page's rows when the page is looked at), so every walk must give the same
// rows; a source streams them and need not hold them.
class ReportRows
{
public:
    virtual ~ReportRows() = default;
    // Calls `each` for every row until it returns false. False, with `error`,
    // when the source fails.
    virtual bool ForEach(const std::function<bool(const statistic::TestRow &)> &each, QString *error) = 0;

    // How many rows a walk gives. This one walks them; a source that can
    // count more cheaply says so. `progress` (when given) may stop the count:
    // false then, with an empty `error`.
    virtual bool Count(qint64 *count, const Progress &progress, QString *error);

    // As ForEach, from the row after the first `skip` ones on. This one walks
    // past them; a source that can seek does.
    virtual bool ForEachFrom(qint64 skip, const std::function<bool(const statistic::TestRow &)> &each,
                             QString *error);
};

} // namespace vrd::report
