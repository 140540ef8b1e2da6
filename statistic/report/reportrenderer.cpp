#include "reportrenderer.h"

#include "reportformat.h"

#include "statistic/core/privatefile.h"

#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>

#include <xlsxwriter.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace vrd::report {

using statistic::TestRow;

namespace {

constexpr double kPixelsPerMm = 96.0 / 25.4;   // template geometry is in pixels at 96 dpi

QString PdfFault(const QString &path, const QString &fault)
{
    return QStringLiteral("Файл PDF %1: %2").arg(path, fault);
}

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

struct ReportRenderer::Context {
    const TestRow *row = nullptr;   // only inside the data band
    qint64 line = 0;
    int page = 0;                   // 0: no pages (the workbook)
    int totalPages = 0;
    QDateTime now;
};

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
        case TextPart::Kind::Unknown:
            break;   // an expression this engine does not evaluate prints empty
        }
    }
    return text;
}

bool ReportRenderer::Walk(ReportRows &rows, const RenderOptions &options, int totalPages, const PageSink &onPage,
                          const BandSink &onBand, int *pages, QString *error) const
{
    const ReportBand *data = m_template.MasterData();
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
    const double footerTop = (paper.height - paper.bottomMargin) * kPixelsPerMm - (footer ? footer->height : 0);
    // Where the data starts on a page after the first; a band that does not
    // fit there either is printed anyway, cut at the footer, rather than
    // pushing empty pages.
    const double freshTop = top + (header ? header->height : 0) + (columnHeader ? columnHeader->height : 0);

    Context context;
    context.totalPages = totalPages;
    context.now = options.now.isValid() ? options.now : QDateTime::currentDateTime();
    double y = top;
    auto place = [&](const ReportBand *band) {
        if (onBand)
            onBand(*band, y, context);
        y += band->height;
    };
    auto endPage = [&](bool last) {
        if (footer && (context.page > 1 || footer->printOnFirstPage) && (!last || footer->printOnLastPage)
            && onBand) {
            onBand(*footer, footerTop, context);
        }
    };
    auto newPage = [&]() {
        if (context.page > 0)
            endPage(false);
        ++context.page;
        if (onPage)
            onPage(context.page);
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
    auto makeRoom = [&](double height) {
        if (y + height > footerTop + 0.01 && y > freshTop + 0.01)
            newPage();
    };

    newPage();
    const bool ok = rows.ForEach([&](const TestRow &row) {
        ++context.line;
        makeRoom(data->height);
        context.row = &row;
        if (data->visible)
            place(data);
        context.row = nullptr;
        return true;
    }, error);
    if (!ok)
        return false;
    if (summary) {
        makeRoom(summary->height);
        place(summary);
    }
    endPage(true);
    if (pages)
        *pages = context.page;
    return true;
}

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

RenderResult ReportRenderer::Paint(QPagedPaintDevice *device, ReportRows &rows, const RenderOptions &given,
                                   QString *error, int *pages) const
{
    if (!m_template.HasPageFooter())
        return RenderResult::NoPageFooter;
    RenderOptions options = given;
    if (!options.now.isValid())
        options.now = QDateTime::currentDateTime();   // the same moment on every page and in both walks

    int total = 0;
    if (!Walk(rows, options, 0, {}, {}, &total, error))
        return RenderResult::Failed;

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
    const QPointF paper(-paintRect.left() + m_template.Page().leftMargin * kPixelsPerMm * scale, -paintRect.top());
    painter.setRenderHint(QPainter::Antialiasing);

    std::unordered_map<const ReportObject *, QFont> fonts;
    for (const ReportBand &band : m_template.Bands())
        for (const ReportObject &object : band.objects)
            fonts.emplace(&object, FontOf(object));

    bool deviceOk = true;
    auto onPage = [&](int page) {
        if (page > 1 && !device->newPage())
            deviceOk = false;
    };
    auto onBand = [&](const ReportBand &band, double top, const Context &context) {
        for (const ReportObject &object : band.objects) {
            const QRectF r(paper.x() + object.rect.x() * scale, paper.y() + (top + object.rect.y()) * scale,
                           object.rect.width() * scale, object.rect.height() * scale);
            if (object.kind == ReportObject::Kind::Line) {
                painter.setPen(QPen(object.frameColor, qMax(object.frameWidth, 0.1) * scale, Qt::SolidLine, Qt::FlatCap));
                painter.drawLine(r.topLeft(), r.bottomRight());
                continue;
            }
            if (object.fill.isValid())
                painter.fillRect(r, object.fill);
            const QString text = Text(object, context);
            if (!text.isEmpty()) {
                painter.setFont(fonts.at(&object));
                painter.setPen(object.fontColor);
                QRectF inner = r.adjusted(object.gapX * scale, object.gapY * scale, -object.gapX * scale,
                                                -object.gapY * scale);
                // Long texts wrap within the memo (unless WordWrap is off) and are cut at its
                // edges; text taller than the memo starts at its top, so the first lines show.
                int flags = object.hAlign | object.vAlign | (object.wordWrap ? Qt::TextWordWrap : 0);
                if (object.vAlign != Qt::AlignTop) {
                    const QFontMetricsF metrics(painter.font(), device);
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
    };
    const bool ok = Walk(rows, options, total, onPage, onBand, pages, error);
    painter.end();
    if (!ok)
        return RenderResult::Failed;
    if (!deviceOk) {
        if (error)
            *error = QStringLiteral("Устройство вывода не приняло новую страницу");
        return RenderResult::Failed;
    }
    return RenderResult::Done;
}

RenderResult ReportRenderer::WritePdf(const QString &path, ReportRows &rows, const RenderOptions &options,
                                      QString *error, int *pages) const
{
    if (!m_template.HasPageFooter())
        return RenderResult::NoPageFooter;
    // Written under a temporary name beside the file, readable by its owner
    // only, and put in place when complete: a failed report keeps an earlier
    // file of that name, and a replaced one keeps its owner, group and mode.
    statistic::ReplacementFile target(path);
    QString fault;
    QFile file;
    if (!target.Create(&fault)
        || !file.open(target.Descriptor(), QIODevice::WriteOnly, QFileDevice::DontCloseHandle)) {
        if (error)
            *error = PdfFault(path, fault.isEmpty() ? file.errorString() : fault);
        return RenderResult::Failed;
    }
    RenderResult result = RenderResult::Failed;
    {
        QPdfWriter writer(&file);
        writer.setCreator(QStringLiteral("StatisticVRD"));
        writer.setTitle(QStringLiteral("Статистика Вирдан"));
        result = Paint(&writer, rows, options, &fault, pages);
    }
    // The writer only says that painting failed; the file's own error tells why.
    if (result == RenderResult::Done && (!file.flush() || file.error() != QFileDevice::NoError)) {
        fault = file.errorString();
        result = RenderResult::Failed;
    }
    file.close();
    if (result == RenderResult::Done && !target.Commit(&fault))
        result = RenderResult::Failed;
    if (result == RenderResult::Failed && error)
        *error = PdfFault(path, fault);
    return result;
}

QStringList ReportRenderer::DataLine(const TestRow &row, qint64 line, const RenderOptions &options) const
{
    Context context;
    context.row = &row;
    context.line = line;
    context.now = options.now.isValid() ? options.now : QDateTime::currentDateTime();
    QStringList cells;
    const ReportBand *data = m_template.MasterData();
    for (int index : m_dataCells)
        cells << Text(data->objects[index], context);
    return cells;
}

RenderResult ReportRenderer::WriteXlsx(const QString &path, ReportRows &rows, const RenderOptions &given,
                                       QString *error, qint64 *lines) const
{
    if (!m_template.HasPageFooter())
        return RenderResult::NoPageFooter;
    RenderOptions options = given;
    if (!options.now.isValid())
        options.now = QDateTime::currentDateTime();
    auto fail = [&](const QString &fault) {
        if (error)
            *error = QStringLiteral("Файл таблицы %1: %2").arg(path, fault);
        return RenderResult::Failed;
    };

    // The library writes the workbook by name over an empty file made
    // beforehand, which keeps that file's owner-only mode; it takes the
    // target's place when complete, as the PDF does.
    statistic::ReplacementFile target(path);
    QString why;
    if (!target.Create(&why))
        return fail(why);
    target.Close();

    // Rows go straight to the file, not held: the library's constant-memory mode.
    lxw_workbook_options settings = {};
    settings.constant_memory = LXW_TRUE;
    const QByteArray file = QFile::encodeName(target.TemporaryPath());
    lxw_workbook *workbook = workbook_new_opt(file.constData(), &settings);
    if (!workbook)
        return fail(QStringLiteral("невозможно создать"));
    lxw_worksheet *sheet = workbook_add_worksheet(workbook, nullptr);
    const ReportBand *data = m_template.MasterData();
    for (int column = 0; column < int(m_dataCells.size()); ++column) {
        // Excel's column width is in characters of about 7 pixels.
        const double pixels = data->objects[m_dataCells[column]].rect.width();
        worksheet_set_column(sheet, lxw_col_t(column), lxw_col_t(column), qMax(4.0, (pixels - 5) / 7.0), nullptr);
    }

    qint64 line = 0;
    QString fault;
    lxw_error written = LXW_NO_ERROR;
    const bool ok = rows.ForEach([&](const TestRow &row) {
        if (line >= LXW_ROW_MAX) {
            fault = QStringLiteral("больше %1 строк на одном листе не помещается").arg(LXW_ROW_MAX);
            return false;
        }
        const QStringList cells = DataLine(row, line + 1, options);
        for (int column = 0; column < cells.size(); ++column) {
            if (cells[column].isEmpty())
                continue;
            // A cell holds at most 32767 characters.
            const QByteArray utf8 = cells[column].left(32767).toUtf8();
            written = worksheet_write_string(sheet, lxw_row_t(line), lxw_col_t(column), utf8.constData(), nullptr);
            if (written != LXW_NO_ERROR) {
                fault = QString::fromUtf8(lxw_strerror(written));
                return false;
            }
        }
        ++line;
        return true;
    }, &fault);
    const lxw_error closed = workbook_close(workbook);   // frees the workbook on every path
    if (!ok || !fault.isEmpty())
        return fail(fault);
    if (closed != LXW_NO_ERROR)
        return fail(QString::fromUtf8(lxw_strerror(closed)));
    if (!target.Commit(&why))
        return fail(why);
    if (lines)
        *lines = line;
    return RenderResult::Done;
}

} // namespace vrd::report
