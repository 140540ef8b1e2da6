#pragma once

#include "statistic/core/teststore.h"
#include "statistic/report/reportrenderer.h"

#include <QList>
#include <QString>

namespace vrd::statistic {

// What one print or preview shows, decided from the grid before anything is
// painted: the whole view, the selected rows, or the row under the cursor.
struct PrintJob {
    enum class Source { View, Selection, CurrentRow };

    Source source = Source::View;
    // View: the view's rows in the grid's order.
    ViewFilter filter;
    QString orderBy;
    // Selection and CurrentRow: row ids in print order.
    QList<qint64> keys;
    // Selection: the grid rows of `keys`, which the cursor steps through.
    QList<int> gridRows;
    report::RenderOptions options;
};

} // namespace vrd::statistic
