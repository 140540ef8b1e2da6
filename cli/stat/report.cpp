/*
 * Implements the report command, which renders the filtered rows through a report template into a
 * PDF, an .xlsx workbook or both. It requires at least one output, reads the filter and loads the
 * template before opening the store, so a bad template fails without touching the database. The
 * PDF is written first. The workbook follows only when the PDF succeeded or was not asked for. The
 * RenderResult of the last write decides the exit status and the message.
 */
#include "statcommon.h"

#include "statistic/core/sqliteteststore.h"
#include "statistic/report/reportrenderer.h"
#include "statistic/report/storerows.h"

namespace vrd::cli {

using namespace vrd::report;
using namespace vrd::statistic;

int Report(const QStringList &args)
{
    QCommandLineParser parser;
    parser.addOption(DbOption());
    AddFilterOptions(parser);
    const QCommandLineOption pdf({QStringLiteral("pdf")}, QStringLiteral("Write the printout as PDF."),
                                 QStringLiteral("FILE"));
    const QCommandLineOption xlsx({QStringLiteral("xlsx")}, QStringLiteral("Write the data lines as an .xlsx workbook."),
                                  QStringLiteral("FILE"));
    const QCommandLineOption templateOption({QStringLiteral("template")},
                                            QStringLiteral("Report template (default: report.fr3 beside vrd-stat, else "
                                                           "the installed one in ../share/statisticvrd/)."),
                                            QStringLiteral("PATH"));
    parser.addOptions({pdf, xlsx, templateOption});
    int code = 0;
    if (!Parse(parser, args,
               QStringLiteral("Prints the rows of the view through the report template, to PDF and/or a workbook."),
               &code))
        return code;
    // Asking for neither output is a usage error, status 2.
    if (!parser.isSet(pdf) && !parser.isSet(xlsx)) {
        Err() << "Укажите, что писать: --pdf FILE или --xlsx FILE\n";
        return 2;
    }

    ViewFilter filter;
    if (!ReadFilter(parser, &filter))
        return 2;
    QString error;
    // path is kept after loading because the page-footer message below names it.
    const QString path = parser.isSet(templateOption) ? parser.value(templateOption) : ReportTemplate::DefaultPath();
    std::optional<ReportTemplate> report = ReportTemplate::Load(path, &error);
    if (!report) {
        Err() << error << "\n";
        return 1;
    }
    const std::unique_ptr<TestStore> opened = OpenStore(parser);
    if (!opened)
        return 1;
    TestStore &store = *opened;

    // The renderer takes the loaded template by move, and report is not read again after this.
    const ReportRenderer renderer(std::move(*report));
    // The same StoreRows object, built from the store and filter, is handed to both writes.
    StoreRows rows(store, filter);
    RenderOptions options;
    options.scope = ReportScope::Of(filter);
    RenderResult result = RenderResult::Done;
    if (parser.isSet(pdf)) {
        int pages = 0;
        result = renderer.WritePdf(parser.value(pdf), rows, options, &error, &pages);
        if (result == RenderResult::Done)
            Out() << parser.value(pdf) << ": страниц: " << pages << "\n";
    }
    // result starts as Done, so the workbook is written without --pdf, but not after a failed PDF.
    if (result == RenderResult::Done && parser.isSet(xlsx)) {
        qint64 lines = 0;
        result = renderer.WriteXlsx(parser.value(xlsx), rows, options, &error, &lines);
        if (result == RenderResult::Done)
            Out() << parser.value(xlsx) << ": строк: " << lines << "\n";
    }
    Out().flush();
    switch (result) {
    case RenderResult::Done:
        return 0;
    case RenderResult::NoPageFooter:
        // The program shows nothing for such a template; here we say why nothing was written.
        Err() << ReportTemplate::Fault(path, ReportTemplate::NoBandFault(kPageFooterBand))
              << ", печатать нечего\n";
        return 1;
    case RenderResult::Failed:
    case RenderResult::Cancelled:   // nothing here cancels
        break;
    }
    // Failed and Cancelled leave the switch and print the text the failed write put into error.
    Err() << error << "\n";
    return 1;
}

} // namespace vrd::cli
