#pragma once

#include "reportrows.h"
#include "reporttemplate.h"

#include <QDateTime>
#include <QStringList>

#include <functional>

class QPagedPaintDevice;

namespace vrd::report {

struct RenderOptions {
    // False leaves out the band "ReportPageFooter" (the one-row preview).
    bool pageFooter = true;
    // What [Date], [Time] and [Now] print; invalid: the time the rendering starts.
    QDateTime now;
};

enum class RenderResult {
    Done,
    NoPageFooter,   // the template has no "ReportPageFooter": nothing is shown, nothing written
    Failed,         // `error` says why; no file is left behind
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

    // Paints every page onto a printer, a PDF writer or a preview's printer.
    RenderResult Paint(QPagedPaintDevice *device, ReportRows &rows, const RenderOptions &options,
                       QString *error, int *pages = nullptr) const;
    RenderResult WritePdf(const QString &path, ReportRows &rows, const RenderOptions &options,
                          QString *error, int *pages = nullptr) const;
    // An .xlsx workbook of the data only: one spreadsheet row per printed data
    // line, one cell per memo of "MasterData1" from left to right, as text.
    RenderResult WriteXlsx(const QString &path, ReportRows &rows, const RenderOptions &options,
                           QString *error, qint64 *lines = nullptr) const;

    // The cells of one data line, as WriteXlsx writes them.
    QStringList DataLine(const statistic::TestRow &row, qint64 line, const RenderOptions &options) const;

private:
    struct Context;
    using BandSink = std::function<void(const ReportBand &band, double top, const Context &context)>;
    using PageSink = std::function<void(int page)>;

    bool Walk(ReportRows &rows, const RenderOptions &options, int totalPages, const PageSink &onPage,
              const BandSink &onBand, int *pages, QString *error) const;
    static QString Text(const ReportObject &object, const Context &context);

    ReportTemplate m_template;
    std::vector<int> m_dataCells;   // memos of MasterData1, left to right
};

} // namespace vrd::report
