/*
 * Renders a grouped summary in two ways. PaintSummary lays the title, scope lines, an optional
 * chart and the table on any paged device as landscape A4, counting the pages first so each footer
 * can show the total, and repeating the column titles on every page; WriteSummaryPdf runs it into
 * a PDF. WriteSummaryXlsx writes the same title, scope and rows to one worksheet, with a stacked
 * column chart and a line chart beside the table. Both writers build into a
 * statistic::ReplacementFile and commit it only once everything before has succeeded.
 */
#include "summaryreport.h"

#include "reportfiles.h"

#include <QFile>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <xlsxwriter.h>

#include <algorithm>

namespace vrd::report {

using statistic::SummaryRow;

namespace {

// The key column is as wide as two figure columns.
constexpr double kKeyWeight = 2.0;

// Where a table cell's text sits: the key on the left, figures on the right.
Qt::Alignment CellAlignment(int column)
{
    return (column == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter;
}

// The table's column edges across `width`, from 0.
QList<double> ColumnEdges(int columns, double width)
{
    // The key column gets kKeyWeight units and every other column one, so the last edge equals
    // `width`: 3 columns over 400 give a unit of 100 and edges 0, 200, 300, 400.
    const double unit = width / (kKeyWeight + columns - 1);
    QList<double> edges{0, kKeyWeight * unit};
    for (int c = 1; c < columns; ++c)
        edges << edges.constLast() + unit;
    return edges;
}

struct PageGeometry {
    QRectF page;        // inside the margins, device pixels
    double mm = 1;      // device pixels per millimetre
};

void PaintRow(QPainter &painter, const QStringList &cells, const QList<double> &edges, double left, double top,
              double height, double pad, bool header)
{
    // Pen, fill and font changes stay inside this call; callers set the font before calling.
    painter.save();
    if (header)
        painter.fillRect(QRectF(left, top, edges.constLast(), height), QColor(0xe8, 0xe8, 0xe8));
    // Pen width 0 is cosmetic: one device pixel whatever the resolution.
    painter.setPen(QPen(QColor(0x80, 0x80, 0x80), 0));
    painter.drawLine(QPointF(left, top + height), QPointF(left + edges.constLast(), top + height));
    painter.setPen(Qt::black);
    // A cell with no column edge after it is not drawn, so cells beyond the number of titles are
    // dropped.
    for (int c = 0; c < cells.size() && c + 1 < edges.size(); ++c) {
        const QRectF cell(left + edges[c] + pad, top, edges[c + 1] - edges[c] - 2 * pad, height);
        // Header titles are centred and may wrap, which the taller header row (2.6 text lines)
        // leaves room for.
        const int flags = int(header ? (Qt::AlignCenter | Qt::TextWordWrap) : CellAlignment(c));
        painter.drawText(cell, flags, cells[c]);
    }
    painter.restore();
}

} // namespace

bool PaintSummary(QPagedPaintDevice *device, const SummaryDocument &document, QString *error)
{
    device->setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(12, 10, 12, 10),
                                      QPageLayout::Millimeter));
    QPainter painter;
    if (!painter.begin(device)) {
        if (error)
            *error = QStringLiteral("невозможно начать печать");
        return false;
    }
    PageGeometry geometry;
    geometry.mm = device->logicalDpiX() / 25.4;
    geometry.page = QRectF(QPointF(0, 0), QSizeF(device->width(), device->height()));

    QFont titleFont = painter.font();
    titleFont.setPointSizeF(14);
    titleFont.setBold(true);
    QFont textFont = painter.font();
    textFont.setPointSizeF(9);
    QFont headerFont = textFont;
    headerFont.setBold(true);

    const QStringList titles = statistic::SummaryTitles(document.grouping);
    const QList<double> edges = ColumnEdges(int(titles.size()), geometry.page.width());
    const double pad = 1.5 * geometry.mm;
    const double rowHeight = QFontMetricsF(textFont, device).height() * 1.5;
    const double headerHeight = QFontMetricsF(headerFont, device).height() * 2.6;
    const double footerHeight = QFontMetricsF(textFont, device).height() * 1.5;

    // The first page: title, scope, chart, then as many rows as fit.
    double top = 0;
    painter.setFont(titleFont);
    const double titleHeight = QFontMetricsF(titleFont, device).height() * 1.4;
    painter.drawText(QRectF(0, top, geometry.page.width(), titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     document.title);
    top += titleHeight;
    painter.setFont(textFont);
    for (const QString &line : document.scope) {
        painter.drawText(QRectF(0, top, geometry.page.width(), rowHeight), Qt::AlignLeft | Qt::AlignVCenter, line);
        top += rowHeight;
    }
    top += 2 * geometry.mm;
    // The chart is painted through the caller's callback in its own saved painter state, takes
    // half the page height, and is left out when there are no rows.
    if (document.paintChart && !document.rows.isEmpty()) {
        const QRectF chart(0, top, geometry.page.width(), geometry.page.height() * 0.5);
        painter.save();
        document.paintChart(painter, chart);
        painter.restore();
        top = chart.bottom() + 4 * geometry.mm;
    }

    const double bottom = geometry.page.height() - footerHeight;
    // Page numbers need the count of pages first: the rows that fit below
    // the chart, then whole pages of rows under the repeated titles.
    const auto rowsFitting = [&](double from) {
        // This mirrors the row loop's break test, where rows fit while top + rowHeight stays
        // within bottom; the count is never below one, so the division below cannot be by zero.
        return std::max(1, int((bottom - from - headerHeight) / rowHeight));
    };
    const int firstRows = rowsFitting(top);
    const int laterRows = rowsFitting(0);
    const qsizetype rest = std::max<qsizetype>(0, document.rows.size() - firstRows);
    // Ceiling division of the remaining rows: with 75 rows, 10 on the first page and 30 on later
    // ones, rest is 65 and pages is 1 + 3 = 4. No rows gives one page.
    const int pages = 1 + int((rest + laterRows - 1) / laterRows);

    int page = 1;
    // Reads `page` and `pages` when called, so it prints the current page's number.
    const auto footer = [&] {
        painter.setFont(textFont);
        painter.drawText(QRectF(0, bottom, geometry.page.width(), footerHeight), Qt::AlignRight | Qt::AlignBottom,
                         QStringLiteral("Страница %1 из %2").arg(page).arg(pages));
    };
    // Advances `top` past the titles and leaves the text font set for the rows.
    const auto header = [&] {
        painter.setFont(headerFont);
        PaintRow(painter, titles, edges, 0, top, headerHeight, pad, true);
        top += headerHeight;
        painter.setFont(textFont);
    };
    header();
    for (const SummaryRow &row : document.rows) {
        // Breaks before any row that would cross into the footer, painting the finished page's
        // footer first.
        if (top + rowHeight > bottom) {
            footer();
            if (!device->newPage()) {
                painter.end();
                if (error)
                    *error = QStringLiteral("невозможно начать новую страницу");
                return false;
            }
            ++page;
            top = 0;
            header();
        }
        PaintRow(painter, statistic::SummaryCells(row), edges, 0, top, rowHeight, pad, false);
        top += rowHeight;
    }
    // The last page's footer; with no rows this is page 1 of 1, under the titles alone.
    footer();
    return painter.end();
}

RenderResult WriteSummaryPdf(const QString &path, const SummaryDocument &document, QString *error)
{
    const auto fail = [&](const QString &fault) {
        if (error)
            *error = PdfFault(path, fault);
        return RenderResult::Failed;
    };
    statistic::ReplacementFile target(path);
    QString fault;
    // The replacement target is created first; the PDF is written through its descriptor.
    if (!target.Create(&fault))
        return fail(fault);
    bool painted = false;
    DescriptorOutput file(target.Descriptor());
    {
        // The inner scope destroys the writer before the output is flushed and checked.
        QPdfWriter writer(&file);
        writer.setCreator(QStringLiteral("StatisticVRD"));
        writer.setTitle(document.title);
        // 300 dpi sets the device pixels that PaintSummary measures in: 300 / 25.4 ≈ 11.8 per
        // millimetre.
        writer.setResolution(300);
        painted = PaintSummary(&writer, document, &fault);
    }
    // The writer only says that painting failed; the descriptor tells why.
    if (!file.Flush()) {
        // A write fault from the descriptor replaces whatever painting reported and marks the
        // result as failed.
        fault = target.WriteFault(file.Error());
        painted = false;
    }
    // The target is committed only after painting and flushing have both succeeded.
    if (!painted || !target.Commit(&fault))
        return fail(fault);
    return RenderResult::Done;
}

namespace {

// Columns of the workbook's table, as SummaryTitles() names them.
enum SheetColumn { KeyColumn, TestsColumn, AboveColumn, BelowColumn, ShareColumn, StoppedColumn, InterruptedColumn,
                   FaultsColumn, HighestColumn, ColumnCount };

// Writes one summary row at `at`. Each write runs only while every earlier one has succeeded, and
// the first error is returned.
lxw_error WriteFigures(lxw_worksheet *sheet, lxw_row_t at, const SummaryRow &row, lxw_format *share,
                       lxw_format *concentration)
{
    // The UTF-8 copy must stay alive through the write call that reads its buffer.
    const QByteArray key = row.Key.toUtf8();
    lxw_error written = worksheet_write_string(sheet, at, KeyColumn, key.constData(), nullptr);
    const std::pair<SheetColumn, qint64> counts[] = {
        {TestsColumn, row.Tests},         {AboveColumn, row.Above},   {BelowColumn, row.Below},
        {StoppedColumn, row.Stopped},     {InterruptedColumn, row.Interrupted}, {FaultsColumn, row.Faults}};
    for (const auto &[column, value] : counts)
        if (written == LXW_NO_ERROR)
            written = worksheet_write_number(sheet, at, lxw_col_t(column), double(value), nullptr);
    // A row without a share or a highest value leaves that cell empty.
    if (written == LXW_NO_ERROR && row.ShareAbove())
        written = worksheet_write_number(sheet, at, ShareColumn, *row.ShareAbove(), share);
    if (written == LXW_NO_ERROR && row.Highest)
        written = worksheet_write_number(sheet, at, HighestColumn, *row.Highest, concentration);
    return written;
}

// The charts beside the table, whose titles are in row `header` and whose
// figures are in the rows after it.
void InsertCharts(lxw_workbook *workbook, lxw_worksheet *sheet, lxw_row_t header, lxw_row_t last)
{
    const char *name = sheet->name;
    lxw_chart *bars = workbook_add_chart(workbook, LXW_CHART_COLUMN_STACKED);
    // One stacked column per key, built from four count columns, each with a fixed colour.
    for (const auto &[column, colour] : {std::pair{BelowColumn, 0x4CAF50u}, std::pair{AboveColumn, 0xE53935u},
                                         std::pair{StoppedColumn, 0x9E9E9Eu}, std::pair{InterruptedColumn, 0xBDBDBDu}}) {
        lxw_chart_series *series = chart_add_series(bars, nullptr, nullptr);
        chart_series_set_categories(series, name, header + 1, KeyColumn, last, KeyColumn);
        chart_series_set_values(series, name, header + 1, lxw_col_t(column), last, lxw_col_t(column));
        // Each series is named by its column's title cell in the header row.
        chart_series_set_name_range(series, name, header, lxw_col_t(column));
        lxw_chart_fill fill = {};
        fill.color = colour;
        chart_series_set_fill(series, &fill);
    }
    chart_set_series_gap(bars, 30);
    chart_title_set_name(bars, "Тесты");
    chart_legend_set_position(bars, LXW_CHART_LEGEND_BOTTOM);
    lxw_chart_options place = {};
    place.x_scale = 1.6;
    place.y_scale = 1.2;
    // The chart is placed at the header row in column ColumnCount + 1, leaving one empty column to
    // the right of the table's columns 0 to 8.
    worksheet_insert_chart_opt(sheet, header, ColumnCount + 1, bars, &place);

    lxw_chart *line = workbook_add_chart(workbook, LXW_CHART_LINE);
    lxw_chart_series *share = chart_add_series(line, nullptr, nullptr);
    chart_series_set_categories(share, name, header + 1, KeyColumn, last, KeyColumn);
    chart_series_set_values(share, name, header + 1, ShareColumn, last, ShareColumn);
    chart_series_set_name_range(share, name, header, ShareColumn);
    chart_title_set_name(line, "Выше порога, %");
    chart_legend_set_position(line, LXW_CHART_LEGEND_NONE);
    // Shares are fractions, as the sheet's 0.0% cell format shows, so the axis prints them as
    // percentages.
    chart_axis_set_num_format(line->y_axis, "0%");
    // The second chart sits 22 rows below the first, in the same column.
    worksheet_insert_chart_opt(sheet, header + 22, ColumnCount + 1, line, &place);
}

} // namespace

RenderResult WriteSummaryXlsx(const QString &path, const SummaryDocument &document, QString *error)
{
    const auto fail = [&](const QString &fault) {
        if (error)
            *error = XlsxFault(path, fault);
        return RenderResult::Failed;
    };
    statistic::ReplacementFile target(path);
    QString why;
    lxw_workbook_options settings = {};
    // The workbook writes into the replacement target; if it cannot be made, there is nothing to
    // close.
    lxw_workbook *workbook = NewWorkbookOver(target, &settings, &why);
    if (!workbook)
        return fail(why);
    lxw_worksheet *sheet = workbook_add_worksheet(workbook, "Сводка");
    lxw_format *bold = workbook_add_format(workbook);
    format_set_bold(bold);
    lxw_format *titles = workbook_add_format(workbook);
    format_set_bold(titles);
    format_set_text_wrap(titles);
    format_set_align(titles, LXW_ALIGN_CENTER);
    lxw_format *share = workbook_add_format(workbook);
    format_set_num_format(share, "0.0%");
    lxw_format *concentration = workbook_add_format(workbook);
    format_set_num_format(concentration, "0.00");

    worksheet_set_column(sheet, KeyColumn, KeyColumn, 14, nullptr);
    worksheet_set_column(sheet, TestsColumn, HighestColumn, 11, nullptr);
    lxw_row_t at = 0;
    const QByteArray title = document.title.toUtf8();
    // `at` counts the title and scope rows actually written; after the first error, the loop
    // writes nothing more.
    lxw_error written = worksheet_write_string(sheet, at++, 0, title.constData(), bold);
    for (const QString &line : document.scope) {
        const QByteArray text = line.toUtf8();
        if (written == LXW_NO_ERROR)
            written = worksheet_write_string(sheet, at++, 0, text.constData(), nullptr);
    }
    // One blank row comes before the titles: a title and two scope lines fill rows 0 to 2, `at` is
    // 3, and the header becomes row 4.
    const lxw_row_t header = ++at;
    const QStringList names = statistic::SummaryTitles(document.grouping);
    for (int column = 0; column < names.size() && written == LXW_NO_ERROR; ++column) {
        const QByteArray text = names[column].toUtf8();
        written = worksheet_write_string(sheet, header, lxw_col_t(column), text.constData(), titles);
    }
    if (written == LXW_NO_ERROR)
        worksheet_freeze_panes(sheet, header + 1, 1);
    at = header + 1;
    for (const SummaryRow &row : document.rows) {
        if (written != LXW_NO_ERROR)
            break;
        // LXW_ROW_MAX rows is the sheet's limit; the workbook is closed before failing, so it is
        // freed.
        if (at >= LXW_ROW_MAX) {
            workbook_close(workbook);
            return fail(QStringLiteral("больше %1 строк на одном листе не помещается").arg(LXW_ROW_MAX - 1));
        }
        written = WriteFigures(sheet, at++, row, share, concentration);
    }
    // `at - 1` is the last data row; charts are inserted only when there is at least one row.
    if (written == LXW_NO_ERROR && !document.rows.isEmpty())
        InsertCharts(workbook, sheet, header, at - 1);
    QString closeFault;
    const bool closed = CloseWorkbook(workbook, path, &closeFault);   // frees the workbook on every path
    // A write error takes precedence over a close failure, and the target is committed only when
    // both have succeeded.
    if (written != LXW_NO_ERROR)
        return fail(QString::fromUtf8(lxw_strerror(written)));
    if (!closed)
        return fail(closeFault);
    if (!target.Commit(&why))
        return fail(why);
    return RenderResult::Done;
}

} // namespace vrd::report
