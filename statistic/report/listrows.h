#pragma once

#include "reportrows.h"

#include <QList>

namespace vrd::report {

// Rows held by the caller: a one-row preview, a few rows picked by hand.
class ListRows : public ReportRows
{
public:
    explicit ListRows(QList<statistic::TestRow> rows);
    bool ForEach(const std::function<bool(const statistic::TestRow &)> &each, QString *error) override;

private:
    QList<statistic::TestRow> m_rows;
};

} // namespace vrd::report
