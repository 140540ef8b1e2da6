#pragma once

// A summary of the tests on paper and in a workbook: a title, what the
// figures cover, the chart and the table of figures.

#include "reportrenderer.h"

#include "statistic/core/summary.h"

#include <QList>
#include <QString>

#include <functional>

class QPagedPaintDevice;
class QPainter;
class QRectF;

namespace vrd::report {

struct SummaryDocument {
    QString title;          // "Сводка по дням"
    QStringList scope;      // lines under the title: period, terminals, card
    statistic::SummaryGrouping grouping = statistic::SummaryGrouping::Day;
    QList<statistic::SummaryRow> rows;
    // Paints the chart of the rows into the rectangle (device pixels);
    // null: a document without the chart.
    std::function<void(QPainter &, const QRectF &)> paintChart;
};

// The document on A4 landscape pages: the chart on the first page, then the
// table, its titles repeated on every page. False with `error` when the
// device cannot be painted on.
bool PaintSummary(QPagedPaintDevice *device, const SummaryDocument &document, QString *error);

// The same as a PDF file, put in place only when complete (see
// statistic::ReplacementFile).
RenderResult WriteSummaryPdf(const QString &path, const SummaryDocument &document, QString *error);

// A workbook: the title and scope lines, the table (counts and the highest
// concentration as numbers, the share above as a fraction shown in per cent)
// and, beside it, a stacked column chart of below / above / without a result
// and a line chart of the share above.
RenderResult WriteSummaryXlsx(const QString &path, const SummaryDocument &document, QString *error);

} // namespace vrd::report
