#pragma once

#include "statistic/core/teststore.h"

#include <QString>

#include <functional>

namespace vrd::report {

// The rows a report prints, in print order. A rendering walks them twice (the
// pages are counted first, for [TotalPages#]), so every walk must give the same
// rows; a source streams them and need not hold them.
class ReportRows
{
public:
    virtual ~ReportRows() = default;
    // Calls `each` for every row until it returns false. False, with `error`,
    // when the source fails.
    virtual bool ForEach(const std::function<bool(const statistic::TestRow &)> &each, QString *error) = 0;
};

} // namespace vrd::report
