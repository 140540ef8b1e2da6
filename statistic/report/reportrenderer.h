#pragma once

#include "reportrows.h"
#include "reporttemplate.h"

#include <QDateTime>
#include <QStringList>

#include <functional>
#include <limits>
#include <vector>

class QPagedPaintDevice;
class QPaintDevice;
class QPainter;

namespace vrd::statistic {
struct ViewFilter;
}

namespace vrd::report {

// What a report covers, as its heading fields print it.
struct ReportScope {
    QString period;      // [Period]: "01.03.2025 – 07.03.2025", "весь период"
    QString terminals;   // [Terminals]: "012345", "все"
    bool resultsOnly = false;   // [ResultsOnly]: "только результаты", else empty
    // The scope of a view under `filter`.
    static ReportScope Of(const statistic::ViewFilter &filter);
};

struct RenderOptions {
    // False leaves out the band "ReportPageFooter" (the one-row preview).
    bool pageFooter = true;
    // What [Date], [Time] and [Now] print; invalid: the time the rendering starts.
    QDateTime now;
    // What [Period], [Terminals] and [ResultsOnly] print; [RowCount] is the
    // number of data lines of the report.
    ReportScope scope;
};

enum class RenderResult {
    Done,
    NoPageFooter,   // the template has no "ReportPageFooter": nothing is shown, nothing written
    Failed,         // `error` says why; no file is left behind
    Cancelled,      // the progress callback said stop; no file is left behind
};

// Where each page of a report starts, counted without painting: the bands
// have fixed heights, so the number of rows decides the pages.
struct Pagination {
    RenderOptions options;             // `now` fixed, so every page prints the same moment
    qint64 rows = 0;
    std::vector<qint64> rowsBefore;    // page N (from 1) starts after rowsBefore[N - 1] data rows
    int Pages() const { return static_cast<int>(rowsBefore.size()); }
    // The data rows printed on pages first..last.
    qint64 RowsOn(int first, int last) const;
};

// Lays out a template's bands over a sequence of rows and paints the pages,
// or writes the data lines to a workbook. Band heights are fixed, so the pages
// are counted by a walk over the rows without painting, then painted.
class ReportRenderer
{
public:
    explicit ReportRenderer(ReportTemplate report);

    const ReportTemplate &Template() const { return m_template; }

    // The template's paper size and orientation on the device, without margins
    // (the template's own margins are painted). Paint() does this itself; a
    // preview calls it first so that its pages have the report's size.
    bool ApplyPageLayout(QPagedPaintDevice *device) const;

    // The paper in millimetres, as the page is printed (width across).
    QSizeF PaperSize() const;

    // Counts the rows (ReportRows::Count) and lays out the pages without
    // painting. False when the rows fail (`error`) or `progress` stopped the
    // count (`error` empty).
    bool Paginate(ReportRows &rows, const RenderOptions &options, Pagination *pagination,
                  const Progress &progress, QString *error) const;

    // Paints every page onto a printer or a PDF writer. `progress` counts the
    // rows (when the source must walk them to count) and then the rows painted.
    // `pageProgress` hears of each page as it starts.
    RenderResult Paint(QPagedPaintDevice *device, ReportRows &rows, const RenderOptions &options,
                       QString *error, int *pages = nullptr, const Progress &progress = {},
                       const PageProgress &pageProgress = {}) const;
    // Pages first..last (from 1) of a paginated report onto a printer.
    RenderResult PaintPages(QPagedPaintDevice *device, ReportRows &rows, const Pagination &pagination, int first,
                            int last, QString *error, const Progress &progress = {},
                            const PageProgress &pageProgress = {}) const;
    // One page onto `painter`, whose device has `dpi` dots per inch and the
    // paper's top left corner at its origin: a preview's picture of a page,
    // reading only that page's rows.
    RenderResult PaintPage(QPainter &painter, double dpi, ReportRows &rows, const Pagination &pagination, int page,
                           QString *error) const;

    RenderResult WritePdf(const QString &path, ReportRows &rows, const RenderOptions &options,
                          QString *error, int *pages = nullptr, const Progress &progress = {},
                          const PageProgress &pageProgress = {}) const;
    // An .xlsx workbook of the data: a first row of column titles, then one
    // spreadsheet row per printed data line, one cell per memo of
    // "MasterData1" from left to right. A memo that shows one column alone
    // gives numbers as numbers and the date as a date; others their text.
    // With `progress`, the rows are counted first.
    RenderResult WriteXlsx(const QString &path, ReportRows &rows, const RenderOptions &options,
                           QString *error, qint64 *lines = nullptr, const Progress &progress = {}) const;

    // The cells of one data line, as WriteXlsx writes them.
    QStringList DataLine(const statistic::TestRow &row, qint64 line, const RenderOptions &options) const;

private:
    struct Context;
    struct Canvas;
    using BandSink = std::function<void(const ReportBand &band, double top, const Context &context)>;
    using PageSink = std::function<void(int page, qint64 rowsBefore)>;
    // The part of a walk that is wanted: from the page `firstPage`, which
    // starts after `rowsBefore` rows, to the page `lastPage`.
    struct Range {
        int firstPage = 1;
        qint64 rowsBefore = 0;
        int lastPage = std::numeric_limits<int>::max();
        qint64 rows = 0;   // the rows in the range, for `progress`
        bool seek = false;  // read with ForEachFrom even from the first row
        qint64 rowCount = 0;   // all data lines of the report, for [RowCount]
    };

    RenderResult Walk(ReportRows &rows, const RenderOptions &options, int totalPages, const Range &range,
                      const PageSink &onPage, const BandSink &onBand, const Progress &progress, int *pages,
                      QString *error) const;
    void PaintBand(const Canvas &canvas, const ReportBand &band, double top, const Context &context) const;
    static QString Text(const ReportObject &object, const Context &context);
    // The spreadsheet's title of data memo `index`: its column's title, else
    // the text of the header memo above it.
    QString ColumnTitle(int index) const;

    ReportTemplate m_template;
    std::vector<int> m_dataCells;   // memos of MasterData1, left to right
};

} // namespace vrd::report
