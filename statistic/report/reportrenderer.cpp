/*
 * Lays a report template out over a stream of rows and sends it to a paged device, a PDF file or a
 * workbook. Walk is the single layout loop: it places bands top to bottom, opens a page when a
 * band would cross the footer, and reports each page start and each placed band to callbacks.
 * Paginate walks CountedRows once to record where each page's rows begin. PaintPages and PaintPage
 * then walk the real rows for a page range and draw through PaintBand. WritePdf and WriteXlsx
 * write under a ReplacementFile and commit it only on success.
 */
#include "reportrenderer.h"

#include "reportformat.h"

#include "statistic/core/messages.h"
#include "statistic/core/privatefile.h"
#include "statistic/core/teststore.h"

#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>

#include "reportfiles.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <unordered_map>
#include <unistd.h>

namespace vrd::report {

using statistic::TestRow;

namespace {

// 96 / 25.4 ≈ 3.78 pixels per millimetre, so a 10 mm margin is about 37.8 pixels.
constexpr double kPixelsPerMm = 96.0 / 25.4;   // template geometry is in pixels at 96 dpi
constexpr int kResultAboveThreshold = 5;        // the event code
const QColor kAboveThresholdColor(255, 0, 0);

// Built once per object before painting and cached in Canvas::fonts, where PaintBand looks fonts
// up by object address.
QFont FontOf(const ReportObject &object)
{
    QFont font(object.fontName);
    font.setPointSizeF(object.fontPointSize);
    font.setBold(object.bold);
    font.setItalic(object.italic);
    font.setUnderline(object.underline);
    font.setStrikeOut(object.strikeOut);
    return font;
}

} // namespace

// One Context lives through a whole Walk, and its lambdas update it between band placements.
// DataLine builds its own Context for the workbook.
struct ReportRenderer::Context {
    const TestRow *row = nullptr;   // only inside the data band
    qint64 line = 0;
    int page = 0;                   // 0: no pages (the workbook)
    int totalPages = 0;
    qint64 rowCount = 0;
    QDateTime now;
    const ReportScope *scope = nullptr;
};

// Builds the period text from the filter's dates. If the date filter is off, or both dates are
// invalid, the text names the whole period. One valid date gives an open range; two give "From –
// To", such as 01.03.2024 – 31.03.2024. An empty DeviceID names all terminals.
ReportScope ReportScope::Of(const statistic::ViewFilter &filter)
{
    ReportScope scope;
    const auto day = [](const QDate &date) { return date.toString(QStringLiteral("dd.MM.yyyy")); };
    if (!filter.UseDates || (!filter.From.isValid() && !filter.To.isValid()))
        scope.period = QStringLiteral("весь период");
    else if (!filter.To.isValid())
        scope.period = QStringLiteral("с ") + day(filter.From);
    else if (!filter.From.isValid())
        scope.period = QStringLiteral("по ") + day(filter.To);
    else
        scope.period = day(filter.From) + QStringLiteral(" – ") + day(filter.To);
    scope.terminals = filter.DeviceID.isEmpty() ? QStringLiteral("все") : filter.DeviceID;
    scope.resultsOnly = filter.ResultsOnly;
    return scope;
}

// Collects the indexes of the data band's memos. stable_sort orders them by left edge and keeps
// template order for equal edges; this order is the workbook's columns and DataLine's cells.
ReportRenderer::ReportRenderer(ReportTemplate report)
    : m_template(std::move(report))
{
    if (const ReportBand *data = m_template.MasterData()) {
        for (int i = 0; i < int(data->objects.size()); ++i)
            if (data->objects[i].kind == ReportObject::Kind::Memo)
                m_dataCells.push_back(i);
        std::stable_sort(m_dataCells.begin(), m_dataCells.end(), [&](int a, int b) {
            return data->objects[a].rect.left() < data->objects[b].rect.left();
        });
    }
}

// Joins the memo's parts, each through its own format or else the object's. Parts that need a row,
// a page or a scope print empty when the context lacks it, so header bands never show row fields.
QString ReportRenderer::Text(const ReportObject &object, const Context &context)
{
    QString text;
    for (const TextPart &part : object.text) {
        const DisplayFormat &format = part.format ? *part.format : object.format;
        switch (part.kind) {
        case TextPart::Kind::Literal:
            text += part.text;
            break;
        case TextPart::Kind::Field:
            // A column the dataset does not have prints empty.
            if (context.row)
                text += FormatValue(part.column ? statistic::ValueOf(*context.row, *part.column) : QVariant(), format);
            break;
        case TextPart::Kind::Page:
            if (context.page > 0)
                text += FormatValue(context.page, format);
            break;
        case TextPart::Kind::TotalPages:
            if (context.totalPages > 0)
                text += FormatValue(context.totalPages, format);
            break;
        case TextPart::Kind::Line:
            if (context.row)
                text += FormatValue(context.line, format);
            break;
        case TextPart::Kind::Date:
            text += FormatValue(context.now.date(), format);
            break;
        case TextPart::Kind::Time:
            text += FormatValue(context.now.time(), format);
            break;
        case TextPart::Kind::Now:
            text += FormatValue(context.now, format);
            break;
        case TextPart::Kind::Period:
            if (context.scope)
                text += context.scope->period;
            break;
        case TextPart::Kind::Terminals:
            if (context.scope)
                text += context.scope->terminals;
            break;
        case TextPart::Kind::ResultsOnly:
            if (context.scope && context.scope->resultsOnly)
                text += QStringLiteral("только результаты");
            break;
        case TextPart::Kind::RowCount:
            text += FormatValue(context.rowCount, format);
            break;
        case TextPart::Kind::Unknown:
            break;   // an expression this engine does not evaluate prints empty
        }
    }
    return text;
}

// rowsBefore[p-1] counts the rows before page p. The rows on first..last are therefore the start
// of the page after last (or the total) minus the start of first. With rowsBefore {0, 40, 80} and
// 95 rows, RowsOn(2, 3) = 95 - 40 = 55. Pages out of range give 0.
qint64 Pagination::RowsOn(int first, int last) const
{
    if (first < 1 || first > Pages() || last < first)
        return 0;
    const qint64 end = last < Pages() ? rowsBefore[size_t(last)] : rows;
    return end - rowsBefore[size_t(first - 1)];
}

namespace {

// As many empty rows as a view holds: enough to lay out its pages.
class CountedRows : public ReportRows
{
public:
    explicit CountedRows(qint64 count) : m_count(count) {}
    // The same empty row is handed over each time; layout needs only the count, since every data
    // band has the same height.
    bool ForEach(const std::function<bool(const TestRow &)> &each, QString *) override
    {
        const TestRow row;
        for (qint64 i = 0; i < m_count; ++i)
            if (!each(row))
                break;
        return true;
    }

private:
    qint64 m_count;
};

} // namespace

// Lays out pages range.firstPage to range.lastPage, reading rows from range.rowsBefore. When a
// page past lastPage would open, past is set and the row callback stops the source. onBand gets
// each band with its top y in template pixels; onPage gets each page with the rows printed before
// it. *pages gets the last page opened.
RenderResult ReportRenderer::Walk(ReportRows &rows, const RenderOptions &options, int totalPages,
                                  const Range &range, const PageSink &onPage, const BandSink &onBand,
                                  const Progress &progress, int *pages, QString *error) const
{
    const ReportBand *data = m_template.MasterData();
    // Takes the first visible band of a kind. With options.pageFooter off, the band named
    // kPageFooterBand is skipped, so another band of that kind can take its place.
    auto shown = [&](ReportBand::Kind kind) -> const ReportBand * {
        for (const ReportBand &band : m_template.Bands()) {
            if (band.kind != kind || !band.visible)
                continue;
            if (!options.pageFooter && band.name.compare(QLatin1String(kPageFooterBand), Qt::CaseInsensitive) == 0)
                continue;
            return &band;
        }
        return nullptr;
    };
    const ReportBand *title = shown(ReportBand::Kind::ReportTitle);
    const ReportBand *header = shown(ReportBand::Kind::PageHeader);
    const ReportBand *columnHeader = shown(ReportBand::Kind::ColumnHeader);
    const ReportBand *summary = shown(ReportBand::Kind::ReportSummary);
    const ReportBand *footer = shown(ReportBand::Kind::PageFooter);

    const ReportPage &paper = m_template.Page();
    const double top = paper.topMargin * kPixelsPerMm;
    // The footer's top in template pixels. On a 297 mm page with a 10 mm bottom margin and a 40 px
    // footer, it is 287 × 3.78 − 40 ≈ 1044.7.
    const double footerTop = (paper.height - paper.bottomMargin) * kPixelsPerMm - (footer ? footer->height : 0);
    // Where the data starts on a page after the first; a band that does not
    // fit there either is printed anyway, cut at the footer, rather than
    // pushing empty pages.
    const double freshTop = top + (header ? header->height : 0) + (columnHeader ? columnHeader->height : 0);

    Context context;
    context.totalPages = totalPages;
    context.rowCount = range.rowCount;
    context.scope = &options.scope;
    // Paginate sets now in its options beforehand, so a paged report shares one moment across all
    // its pages.
    context.now = options.now.isValid() ? options.now : QDateTime::currentDateTime();
    // Page and line start one before the range, so the first newPage opens firstPage and the first
    // row gets number rowsBefore + 1.
    context.page = range.firstPage - 1;
    context.line = range.rowsBefore;
    bool started = false;   // a page of the range is open
    bool past = false;      // the walk has left the range
    double y = top;
    auto place = [&](const ReportBand *band) {
        if (onBand)
            onBand(*band, y, context);
        y += band->height;
    };
    // The footer is skipped on page 1 unless printOnFirstPage is set, and on the closing page
    // unless printOnLastPage is set. It is always drawn at footerTop, not at y.
    auto endPage = [&](bool last) {
        if (footer && (context.page > 1 || footer->printOnFirstPage) && (!last || footer->printOnLastPage)
            && onBand) {
            onBand(*footer, footerTop, context);
        }
    };
    // Closes the open page, then either marks the walk as past the range or opens the next page. A
    // new page gets the title (page 1 only), the page header and the column header.
    auto newPage = [&]() {
        if (started)
            endPage(false);
        if (context.page >= range.lastPage) {
            past = true;
            return;
        }
        started = true;
        ++context.page;
        if (onPage)
            onPage(context.page, context.line);
        y = top;
        const TestRow *row = context.row;
        context.row = nullptr;   // dataset fields print only in the data band
        if (context.page == 1 && title)
            place(title);
        if (header && (context.page > 1 || header->printOnFirstPage))
            place(header);
        if (columnHeader)
            place(columnHeader);
        context.row = row;
    };
    // The 0.01 px slack keeps rounding in band heights from forcing an extra break.
    auto makeRoom = [&](double height) {
        if (y + height > footerTop + 0.01 && y > freshTop + 0.01)
            newPage();
    };

    // The first page opens before any row is read, so an empty source still gets a page with its
    // title and headers.
    newPage();
    bool cancelled = false;
    auto each = [&](const TestRow &row) {
        // The room check comes before the line count, so a row that would open a page past the
        // range is not counted; returning false stops the source.
        makeRoom(data->height);
        if (past)
            return false;
        ++context.line;
        // Progress counts only the rows of this range, against range.rows.
        if (progress && !progress(context.line - range.rowsBefore, range.rows)) {
            cancelled = true;
            return false;
        }
        context.row = &row;
        if (data->visible)
            place(data);
        context.row = nullptr;
        return true;
    };
    // Seeking is used when the range starts after row 0 or asks for it; otherwise the rows are
    // read from the start.
    const bool ok = range.seek || range.rowsBefore > 0 ? rows.ForEachFrom(range.rowsBefore, each, error)
                                                       : rows.ForEach(each, error);
    if (!ok)
        return RenderResult::Failed;
    if (cancelled)
        return RenderResult::Cancelled;
    // The summary is placed only if the walk stayed in the range, and its own makeRoom can still
    // push the walk past it.
    if (!past && summary) {
        makeRoom(summary->height);
        if (!past)
            place(summary);
    }
    // When the walk is past the range, newPage has already closed the last page with
    // endPage(false), so the footer is not drawn again.
    if (!past)
        endPage(true);
    if (pages)
        *pages = context.page;
    return RenderResult::Done;
}

// Qt page sizes are given in portrait, so a wider template swaps width and height and sets
// landscape: 297 × 210 mm becomes 210 × 297 landscape. Margins are zero because the template
// places everything itself.
bool ReportRenderer::ApplyPageLayout(QPagedPaintDevice *device) const
{
    const ReportPage &paper = m_template.Page();
    const bool landscape = paper.width > paper.height;
    const QSizeF portrait = landscape ? QSizeF(paper.height, paper.width) : QSizeF(paper.width, paper.height);
    const QPageLayout layout(QPageSize(portrait, QPageSize::Millimeter, QString(), QPageSize::ExactMatch),
                             landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                             QPageLayout::Millimeter);
    return device->setPageLayout(layout);
}

QSizeF ReportRenderer::PaperSize() const
{
    return QSizeF(m_template.Page().width, m_template.Page().height);
}

// Counts the rows, walks that many empty rows over all pages, and records how many rows come
// before each page. The now set here is reused by every later PaintPages or PaintPage. After a
// cancelled count the error stays empty, and Paint reads that as a cancel.
bool ReportRenderer::Paginate(ReportRows &rows, const RenderOptions &given, Pagination *pagination,
                              const Progress &progress, QString *error) const
{
    Pagination laid;
    laid.options = given;
    if (!laid.options.now.isValid())
        laid.options.now = QDateTime::currentDateTime();   // the same moment on every page
    qint64 count = 0;
    if (!rows.Count(&count, progress, error))
        return false;
    CountedRows counted(count);
    laid.rows = count;
    Range all;
    all.rowCount = count;
    // totalPages is 0 during this walk, since it is not known yet.
    const RenderResult walked = Walk(counted, laid.options, 0, all, [&](int, qint64 rowsBefore) {
        laid.rowsBefore.push_back(rowsBefore);
    }, {}, {}, nullptr, error);
    if (walked != RenderResult::Done)
        return false;
    *pagination = std::move(laid);
    return true;
}

// Shared by PaintBand for one paint. Fonts are keyed by object address, so the template must not
// change while painting.
struct ReportRenderer::Canvas {
    QPainter &painter;
    QPaintDevice *device;
    double scale;     // device pixels per template pixel
    QPointF paper;    // where the template's page origin is on the device
    std::unordered_map<const ReportObject *, QFont> fonts;
};

// Maps each template rect to the device: coordinates are scaled, y is offset by the band's top,
// and everything is shifted by paper. At 300 dpi the scale is 3.125, so an object at x 10 lands at
// paper.x + 31.25.
void ReportRenderer::PaintBand(const Canvas &canvas, const ReportBand &band, double top, const Context &context) const
{
    QPainter &painter = canvas.painter;
    const double scale = canvas.scale;
    const QPointF &paper = canvas.paper;
    for (const ReportObject &object : band.objects) {
        const QRectF r(paper.x() + object.rect.x() * scale, paper.y() + (top + object.rect.y()) * scale,
                       object.rect.width() * scale, object.rect.height() * scale);
        if (object.kind == ReportObject::Kind::Line) {
            // A line runs corner to corner of its rect and is at least 0.1 px wide before scaling.
            painter.setPen(QPen(object.frameColor, qMax(object.frameWidth, 0.1) * scale, Qt::SolidLine, Qt::FlatCap));
            painter.drawLine(r.topLeft(), r.bottomRight());
            continue;
        }
        if (object.fill.isValid())
            painter.fillRect(r, object.fill);
        const QString text = Text(object, context);
        if (!text.isEmpty()) {
            // at() throws on a missing object; both paint paths register every object of every
            // band first.
            painter.setFont(canvas.fonts.at(&object));
            // A result above the threshold is printed in the grid's red.
            const bool above = band.kind == ReportBand::Kind::MasterData && context.row
                               && context.row->EventCode == kResultAboveThreshold && object.fontColor == Qt::black;
            painter.setPen(above ? kAboveThresholdColor : object.fontColor);
            QRectF inner = r.adjusted(object.gapX * scale, object.gapY * scale, -object.gapX * scale,
                                      -object.gapY * scale);
            // Long texts wrap within the memo (unless WordWrap is off) and are cut at its
            // edges; text taller than the memo starts at its top, so the first lines show.
            int flags = object.hAlign | object.vAlign | (object.wordWrap ? Qt::TextWordWrap : 0);
            // Top-aligned text needs no check, since it already starts at the top.
            if (object.vAlign != Qt::AlignTop) {
                const QFontMetricsF metrics(painter.font(), canvas.device);
                // A single line that fits the width is left to its alignment without measuring its
                // height.
                const bool oneLine = !text.contains(u'\n') && metrics.horizontalAdvance(text) <= inner.width();
                if (!oneLine && metrics.boundingRect(inner, flags, text).height() > inner.height()) {
                    flags = (flags & ~Qt::AlignVertical_Mask) | Qt::AlignTop;
                    // Whole lines only: no half-cut line at the bottom.
                    const double lines = std::floor(inner.height() / metrics.lineSpacing());
                    if (lines >= 1)
                        inner.setHeight(lines * metrics.lineSpacing());
                }
            }
            painter.drawText(inner, flags, text);
        }
        // Frames are drawn after the text, so the borders stay on top of it.
        if (object.frameSides && object.frameWidth > 0) {
            painter.setPen(QPen(object.frameColor, object.frameWidth * scale, Qt::SolidLine, Qt::SquareCap));
            if (object.frameSides & ReportObject::Top)
                painter.drawLine(r.topLeft(), r.topRight());
            if (object.frameSides & ReportObject::Bottom)
                painter.drawLine(r.bottomLeft(), r.bottomRight());
            if (object.frameSides & ReportObject::Left)
                painter.drawLine(r.topLeft(), r.bottomLeft());
            if (object.frameSides & ReportObject::Right)
                painter.drawLine(r.topRight(), r.bottomRight());
        }
    }
}

RenderResult ReportRenderer::Paint(QPagedPaintDevice *device, ReportRows &rows, const RenderOptions &options,
                                   QString *error, int *pages, const Progress &progress,
                                   const PageProgress &pageProgress) const
{
    if (!m_template.HasPageFooter())
        return RenderResult::NoPageFooter;
    Pagination pagination;
    QString fault;
    // An empty fault after a failed Paginate means the progress callback refused, which is
    // reported as Cancelled.
    if (!Paginate(rows, options, &pagination, progress, &fault)) {
        if (fault.isEmpty())
            return RenderResult::Cancelled;
        if (error)
            *error = fault;
        return RenderResult::Failed;
    }
    const RenderResult result =
        PaintPages(device, rows, pagination, 1, pagination.Pages(), error, progress, pageProgress);
    if (pages && result == RenderResult::Done)
        *pages = pagination.Pages();
    return result;
}

RenderResult ReportRenderer::PaintPages(QPagedPaintDevice *device, ReportRows &rows, const Pagination &pagination,
                                        int first, int last, QString *error, const Progress &progress,
                                        const PageProgress &pageProgress) const
{
    if (!m_template.HasPageFooter())
        return RenderResult::NoPageFooter;
    // The range is clamped: first 0 and last 99 on a 5-page report become 1 and 5.
    first = qBound(1, first, pagination.Pages());
    last = qBound(first, last, pagination.Pages());

    ApplyPageLayout(device);   // a printer that keeps its own margins is painted relative to the paper below
    QPainter painter;
    if (!painter.begin(device)) {
        if (error)
            *error = QStringLiteral("Невозможно вывести отчёт на это устройство");
        return RenderResult::Failed;
    }
    const double dpi = device->logicalDpiX();
    const double scale = dpi / 96.0;
    const QRect paintRect = device->pageLayout().paintRectPixels(int(dpi));
    // Subtracting the printable rect's origin puts the template's page origin at the paper corner.
    // The left margin is added here in device pixels, while Walk applies the top margin through y.
    Canvas canvas{painter, device, scale,
                  QPointF(-paintRect.left() + m_template.Page().leftMargin * kPixelsPerMm * scale, -paintRect.top()),
                  {}};
    painter.setRenderHint(QPainter::Antialiasing);
    // Fonts are built for every band, shown or not, so PaintBand's lookup never misses.
    for (const ReportBand &band : m_template.Bands())
        for (const ReportObject &object : band.objects)
            canvas.fonts.emplace(&object, FontOf(object));

    bool deviceOk = true;
    auto onPage = [&](int page, qint64) {
        if (pageProgress)
            pageProgress(page, last);
        // The device starts on its first page, so newPage is asked for only for later pages. A
        // refused page is reported only after painting ends.
        if (page > first && !device->newPage())
            deviceOk = false;
    };
    auto onBand = [&](const ReportBand &band, double top, const Context &context) {
        PaintBand(canvas, band, top, context);
    };
    Range range;
    range.firstPage = first;
    // rowsBefore of the first page tells Walk where to start reading; an empty pagination starts
    // at row 0.
    range.rowsBefore = pagination.rowsBefore.empty() ? 0 : pagination.rowsBefore[size_t(first - 1)];
    range.lastPage = last;
    range.rows = pagination.RowsOn(first, last);
    range.rowCount = pagination.rows;
    const RenderResult result = Walk(rows, pagination.options, pagination.Pages(), range, onPage, onBand, progress,
                                     nullptr, error);
    // The painter is ended before any result is returned, so the device closes its output even
    // after a failure or cancel.
    painter.end();
    if (result != RenderResult::Done)
        return result;
    if (!deviceOk) {
        if (error)
            *error = QStringLiteral("Устройство вывода не приняло новую страницу");
        return RenderResult::Failed;
    }
    return RenderResult::Done;
}

// Paints one page onto a painter the caller has already begun, with the page origin at the
// painter's origin plus the left margin; no device paging is done. Each call reads the rows again
// from that page's first row.
RenderResult ReportRenderer::PaintPage(QPainter &painter, double dpi, ReportRows &rows, const Pagination &pagination,
                                       int page, QString *error) const
{
    if (!m_template.HasPageFooter())
        return RenderResult::NoPageFooter;
    if (page < 1 || page > pagination.Pages())
        return RenderResult::Failed;
    const double scale = dpi / 96.0;
    Canvas canvas{painter, painter.device(), scale, QPointF(m_template.Page().leftMargin * kPixelsPerMm * scale, 0),
                  {}};
    for (const ReportBand &band : m_template.Bands())
        for (const ReportObject &object : band.objects)
            canvas.fonts.emplace(&object, FontOf(object));
    Range range;
    range.firstPage = page;
    range.rowsBefore = pagination.rowsBefore[size_t(page - 1)];
    range.lastPage = page;
    range.seek = true;   // the same reading for every page, the first one too
    range.rowCount = pagination.rows;
    return Walk(rows, pagination.options, pagination.Pages(), range, {},
                [&](const ReportBand &band, double top, const Context &context) {
                    PaintBand(canvas, band, top, context);
                },
                {}, nullptr, error);
}

lxw_workbook *NewWorkbookOver(statistic::ReplacementFile &target, lxw_workbook_options *options, QString *why)
{
    QString building;
    if (!target.CreateForNamedWriter(&building, why))
        return nullptr;
    // encodeName converts the path to the file system's encoding for the C library.
    const QByteArray file = QFile::encodeName(building);
    lxw_workbook *workbook = workbook_new_opt(file.constData(), options);
    // Null here means the library refused the file, since a failed CreateForNamedWriter has
    // already returned.
    if (!workbook)
        *why = QStringLiteral("невозможно создать");
    return workbook;
}

bool CloseWorkbook(lxw_workbook *workbook, const QString &path, QString *why)
{
    // errno is reset first, so a stale value cannot be taken as this close's reason.
    errno = 0;
    const lxw_error closed = workbook_close(workbook);
    // The library words a failed write by its own step ("Zip generic error");
    // the system's reason is still in errno when the disk is full.
    const int closeErrno = errno;
    // On failure, a full disk gets DiskFullText with the user's path; any other reason gets the
    // library's own text.
    if (closed == LXW_NO_ERROR)
        return true;
    *why = statistic::IsNoRoom(closeErrno) ? statistic::DiskFullText(path) : QString::fromUtf8(lxw_strerror(closed));
    return false;
}

RenderResult ReportRenderer::WritePdf(const QString &path, ReportRows &rows, const RenderOptions &options,
                                      QString *error, int *pages, const Progress &progress,
                                      const PageProgress &pageProgress) const
{
    if (!m_template.HasPageFooter())
        return RenderResult::NoPageFooter;
    // Written under a temporary name beside the file, readable by its owner
    // only, and put in place when complete: a failed or cancelled report
    // keeps an earlier file of that name, and a replaced one keeps its owner,
    // group and mode.
    statistic::ReplacementFile target(path);
    QString fault;
    if (!target.Create(&fault)) {
        if (error)
            *error = PdfFault(path, fault);
        return RenderResult::Failed;
    }
    RenderResult result = RenderResult::Failed;
    // The writer lives in the inner block, so it is destroyed before file is flushed; file
    // outlives it.
    DescriptorOutput file(target.Descriptor());
    {
        QPdfWriter writer(&file);
        writer.setCreator(QStringLiteral("StatisticVRD"));
        writer.setTitle(QStringLiteral("Статистика Вирдан"));
        result = Paint(&writer, rows, options, &fault, pages, progress, pageProgress);
    }
    // The writer only says that painting failed; the file's own error tells why.
    if (!file.Flush() && result != RenderResult::Cancelled) {
        fault = target.WriteFault(file.Error());
        result = RenderResult::Failed;
    }
    // Commit can still fail, and then the whole report counts as failed.
    if (result == RenderResult::Done && !target.Commit(&fault))
        result = RenderResult::Failed;
    if (result == RenderResult::Failed && error)
        *error = PdfFault(path, fault);
    return result;
}

// Prints one row's data-band memos in m_dataCells order. Page stays 0, so page parts print empty,
// and line is the number the caller passes.
QStringList ReportRenderer::DataLine(const TestRow &row, qint64 line, const RenderOptions &options) const
{
    Context context;
    context.row = &row;
    context.line = line;
    context.scope = &options.scope;
    context.now = options.now.isValid() ? options.now : QDateTime::currentDateTime();
    QStringList cells;
    const ReportBand *data = m_template.MasterData();
    for (int index : m_dataCells)
        cells << Text(data->objects[index], context);
    return cells;
}

namespace {

// The column a memo shows when its text is that one field and nothing else.
std::optional<statistic::TestColumn> SoleColumn(const ReportObject &object)
{
    // Literal text or a second part beside the field means no sole column. The part's own column,
    // which may be empty, is returned.
    if (object.text.size() != 1 || object.text.front().kind != TextPart::Kind::Field)
        return std::nullopt;
    return object.text.front().column;
}

// Joins only the literal parts, dropping fields and expressions, and collapses whitespace, so a
// header memo's words compare as one title.
QString Trimmed(const ReportObject &object)
{
    QString text;
    for (const TextPart &part : object.text)
        if (part.kind == TextPart::Kind::Literal)
            text += part.text;
    return text.simplified();
}

} // namespace

// Titles are chosen in this order: the store's title for a sole-field memo; the text of a memo
// whose left edge is within 1 px, first in a column header band and then in a page header; and
// last the memo's name.
QString ReportRenderer::ColumnTitle(int index) const
{
    const ReportObject &memo = m_template.MasterData()->objects[size_t(index)];
    if (const std::optional<statistic::TestColumn> column = SoleColumn(memo)) {
        const QString title = statistic::TitleOf(*column);
        if (!title.isEmpty())
            return title;
    }
    // The column header the template prints above the memo.
    for (const ReportBand::Kind kind : {ReportBand::Kind::ColumnHeader, ReportBand::Kind::PageHeader})
        for (const ReportBand &band : m_template.Bands()) {
            if (band.kind != kind)
                continue;
            for (const ReportObject &object : band.objects)
                if (object.kind == ReportObject::Kind::Memo && std::abs(object.rect.left() - memo.rect.left()) < 1
                    && !Trimmed(object).isEmpty())
                    return Trimmed(object);
        }
    return memo.name;
}

RenderResult ReportRenderer::WriteXlsx(const QString &path, ReportRows &rows, const RenderOptions &given,
                                       QString *error, qint64 *lines, const Progress &progress) const
{
    if (!m_template.HasPageFooter())
        return RenderResult::NoPageFooter;
    // The rows are counted first so that the progress has its end.
    qint64 total = 0;
    // The rows are counted only when there is a progress callback to report to.
    if (progress) {
        QString fault;
        if (!rows.Count(&total, progress, &fault)) {
            if (fault.isEmpty())
                return RenderResult::Cancelled;
            if (error)
                *error = XlsxFault(path, fault);
            return RenderResult::Failed;
        }
    }
    RenderOptions options = given;
    if (!options.now.isValid())
        options.now = QDateTime::currentDateTime();
    auto fail = [&](const QString &fault) {
        if (error)
            *error = XlsxFault(path, fault);
        return RenderResult::Failed;
    };

    statistic::ReplacementFile target(path);
    QString why;
    // Rows go straight to the file, not held: the library's constant-memory mode.
    lxw_workbook_options settings = {};
    settings.constant_memory = LXW_TRUE;
    lxw_workbook *workbook = NewWorkbookOver(target, &settings, &why);
    if (!workbook)
        return fail(why);
    lxw_worksheet *sheet = workbook_add_worksheet(workbook, nullptr);
    const ReportBand *data = m_template.MasterData();
    // Numbers as numbers and dates as dates, so that the sheet sums, sorts
    // and filters; the first row holds the titles.
    lxw_format *titleFormat = workbook_add_format(workbook);
    format_set_bold(titleFormat);
    lxw_format *dateFormat = workbook_add_format(workbook);
    format_set_num_format(dateFormat, "dd.mm.yyyy hh:mm:ss");
    lxw_format *resultFormat = workbook_add_format(workbook);
    format_set_num_format(resultFormat, "0.00");
    std::vector<std::optional<statistic::TestColumn>> typed;
    for (int index : m_dataCells)
        typed.push_back(SoleColumn(data->objects[size_t(index)]));
    for (int column = 0; column < int(m_dataCells.size()); ++column) {
        // Excel's column width is in characters of about 7 pixels.
        const double pixels = data->objects[m_dataCells[column]].rect.width();
        // A 110 px memo becomes (110 − 5) / 7 = 15 characters wide; narrow memos get at least 4.
        worksheet_set_column(sheet, lxw_col_t(column), lxw_col_t(column), qMax(4.0, (pixels - 5) / 7.0), nullptr);
    }
    lxw_error written = LXW_NO_ERROR;
    for (int column = 0; column < int(m_dataCells.size()) && written == LXW_NO_ERROR; ++column) {
        const QByteArray title = ColumnTitle(m_dataCells[size_t(column)]).toUtf8();
        written = worksheet_write_string(sheet, 0, lxw_col_t(column), title.constData(), titleFormat);
    }
    if (written == LXW_NO_ERROR && !m_dataCells.empty()) {
        // Freezes the title row so it stays visible while scrolling.
        worksheet_freeze_panes(sheet, 1, 0);
    }
    if (written != LXW_NO_ERROR) {
        // The workbook is closed here only to free it; the title error is what gets reported.
        workbook_close(workbook);
        return fail(QString::fromUtf8(lxw_strerror(written)));
    }
    // A typed cell: false when the value is null (the cell stays empty).
    const auto writeTyped = [&](lxw_row_t at, lxw_col_t column, statistic::TestColumn field, const TestRow &row,
                                bool *done) {
        *done = true;
        // Integer and real columns are written as numbers, and the result column gets two
        // decimals. Date-time columns are written as the row's OLE day number under a date format.
        // Text falls through with done false, so the caller writes the formatted string.
        switch (statistic::InfoOf(field).type) {
        case statistic::TestColumnInfo::Type::Integer:
        case statistic::TestColumnInfo::Type::Real: {
            const QVariant value = statistic::ValueOf(row, field);
            // A null value leaves the cell empty but still counts as done, so no text is written
            // either.
            if (value.isNull())
                return LXW_NO_ERROR;
            return worksheet_write_number(sheet, at, column, value.toDouble(),
                                          field == statistic::TestColumn::Result ? resultFormat : nullptr);
        }
        case statistic::TestColumnInfo::Type::DateTime:
            // Days since 30.12.1899: the spreadsheet's own date numbers.
            return worksheet_write_number(sheet, at, column, row.DateTime, dateFormat);
        case statistic::TestColumnInfo::Type::Text:
            break;
        }
        *done = false;
        return LXW_NO_ERROR;
    };

    qint64 line = 0;
    QString fault;
    bool cancelled = false;
    const bool ok = rows.ForEach([&](const TestRow &row) {
        // progress gets the number of the row about to be written and the total counted above.
        if (progress && !progress(line + 1, total)) {
            cancelled = true;
            return false;
        }
        // Row 0 holds the titles, so at most LXW_ROW_MAX − 1 data rows fit; the first row that
        // does not fit stops the walk with a fault.
        if (line + 1 >= LXW_ROW_MAX) {
            fault = QStringLiteral("больше %1 строк на одном листе не помещается").arg(LXW_ROW_MAX - 1);
            return false;
        }
        const lxw_row_t at = lxw_row_t(line + 1);   // below the titles
        // The text of every cell is built, because a typed column whose type is text falls back to
        // it.
        const QStringList cells = DataLine(row, line + 1, options);
        for (int column = 0; column < cells.size(); ++column) {
            if (typed[size_t(column)]) {
                bool done = false;
                written = writeTyped(at, lxw_col_t(column), *typed[size_t(column)], row, &done);
                if (written != LXW_NO_ERROR) {
                    fault = QString::fromUtf8(lxw_strerror(written));
                    return false;
                }
                if (done)
                    continue;
            }
            // Empty text leaves the cell blank instead of writing an empty string.
            if (cells[column].isEmpty())
                continue;
            // A cell holds at most 32767 characters.
            const QByteArray utf8 = cells[column].left(32767).toUtf8();
            written = worksheet_write_string(sheet, at, lxw_col_t(column), utf8.constData(), nullptr);
            if (written != LXW_NO_ERROR) {
                fault = QString::fromUtf8(lxw_strerror(written));
                return false;
            }
        }
        ++line;
        return true;
    }, &fault);
    QString closeFault;
    // The workbook is closed before any result is judged, so it is freed on every path; its error
    // is reported only if the rows went well.
    const bool closed = CloseWorkbook(workbook, path, &closeFault);   // frees the workbook on every path
    // A cancel counts only when the source itself succeeded.
    if (ok && cancelled)
        return RenderResult::Cancelled;
    // A store failure or a row fault takes precedence over a close failure.
    if (!ok || !fault.isEmpty())
        return fail(fault);
    if (!closed)
        return fail(closeFault);
    // The temporary file replaces the target only after a clean close.
    if (!target.Commit(&why))
        return fail(why);
    // Counts the data rows written, without the title row.
    if (lines)
        *lines = line;
    return RenderResult::Done;
}

} // namespace vrd::report
