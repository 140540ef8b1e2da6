#pragma once

#include "statistic/core/teststore.h"
#include "statistic/report/reportrenderer.h"

#include <QList>
#include <QString>

namespace vrd::statistic {

// What one print or preview shows, decided from the grid before anything is
// painted: the whole view, the marked rows, or the row under the cursor.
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

    // What the preview and the progress add to their titles: the number of
    // marked rows when those are printed, else nothing.
    QString Scope() const
    {
        return source == Source::Selection ? QStringLiteral("выделенные записи: %1").arg(keys.size()) : QString();
    }
    // `text` with the scope in brackets, before a trailing ellipsis.
    QString WithScope(const QString &text) const
    {
        const QString scope = Scope();
        if (scope.isEmpty())
            return text;
        const bool ellipsis = text.endsWith(QChar(0x2026));
        const QString bare = ellipsis ? text.chopped(1) : text;
        return bare + QStringLiteral(" (") + scope + QLatin1Char(')') + (ellipsis ? QString(QChar(0x2026)) : QString());
    }
};

} // namespace vrd::statistic
