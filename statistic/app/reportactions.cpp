#include "reportactions.h"

#include "reportpreview.h"
#include "testsmodel.h"

#include "statistic/core/messages.h"
#include "statistic/core/privatefile.h"
#include "statistic/report/keyrows.h"
#include "statistic/report/storerows.h"

#include "seam/messageseam.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QStyle>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace vrd::statistic {

using Icon = seam::MessageSeam::Icon;

ReportActions::ReportActions(TestStore &store, TestsModel &model, QTableView &grid, seam::MessageSeam &messages,
                             Hooks hooks, QWidget &window)
    : m_store(store), m_model(model), m_grid(grid), m_messages(messages), m_hooks(std::move(hooks)), m_window(window)
{
}

bool ReportActions::LoadTemplate()
{
    m_report.reset();
    const QString path = m_hooks.reportFolder.isEmpty()
        ? report::ReportTemplate::DefaultPath()
        : QDir(m_hooks.reportFolder).filePath(QString::fromLatin1(report::kTemplateFileName));
    // Without a template the program simply does not print; a template that
    // is there but unusable is worth a word, or printing would vanish unexplained.
    if (!QFileInfo::exists(path))
        return false;
    QString error;
    std::optional<report::ReportTemplate> loaded = report::ReportTemplate::Load(path, &error);
    if (!loaded) {
        ShowError(error);
        return false;
    }
    m_report = std::make_unique<report::ReportRenderer>(std::move(*loaded));
    return true;
}

void ReportActions::UnloadTemplate()
{
    m_report.reset();
}

bool ReportActions::CanPrint() const
{
    return m_report && m_report->Template().HasPageFooter();
}

void ReportActions::PrintRows()
{
    if (CanPrint())
        RunPrintJob(BuildPrintJob(false));
}

void ReportActions::PrintCurrentRow()
{
    if (!CanPrint())
        return;
    const PrintJob job = BuildPrintJob(true);
    if (!job.keys.isEmpty())
        RunPrintJob(job);
}

PrintJob ReportActions::BuildPrintJob(bool currentRowOnly) const
{
    PrintJob job;
    // The heading says what the view holds: period, terminal, results only.
    job.options.scope = report::ReportScope::Of(m_model.Filter());
    if (currentRowOnly) {
        job.source = PrintJob::Source::CurrentRow;
        job.options.pageFooter = false;
        const QModelIndex current = m_grid.currentIndex();
        if (current.isValid())
            job.keys = {m_model.Key(current.row())};
        return job;
    }
    // The marked rows, in the view's order; the current row is not a mark.
    const QList<std::pair<int, qint64>> marked = m_model.MarkedCount() > 0 ? m_model.MarkedRows()
                                                                           : QList<std::pair<int, qint64>>();
    if (marked.isEmpty()) {
        job.source = PrintJob::Source::View;
        job.filter = m_model.Filter();
        job.orderBy = m_model.OrderBy();
        return job;
    }
    job.source = PrintJob::Source::Selection;
    for (const auto &[row, key] : marked) {
        job.gridRows << row;
        job.keys << key;
    }
    return job;
}

std::unique_ptr<report::ReportRows> ReportActions::JobRows(const PrintJob &job)
{
    switch (job.source) {
    case PrintJob::Source::View:
        return std::make_unique<report::StoreRows>(m_store, job.filter, job.orderBy);
    case PrintJob::Source::CurrentRow:
        return std::make_unique<report::KeyRows>(m_store, job.keys);
    case PrintJob::Source::Selection:
        break;
    }
    // The cursor visits each selected row as it is printed; the caller puts
    // it back on its own row afterwards.
    return std::make_unique<report::KeyRows>(m_store, job.keys, [this, rows = job.gridRows](int index) {
        if (index < 0 || index >= rows.size() || rows[index] >= m_model.rowCount())
            return;
        const int column = qMax(0, m_grid.currentIndex().column());
        m_grid.selectionModel()->setCurrentIndex(m_model.index(rows[index], column), QItemSelectionModel::NoUpdate);
    });
}

report::RenderResult ReportActions::PaintJob(QPagedPaintDevice *device, const PrintJob &job, QString *error,
                                             int *pages)
{
    if (!m_report)
        return report::RenderResult::Failed;
    std::unique_ptr<report::ReportRows> rows = JobRows(job);
    return m_report->Paint(device, *rows, job.options, error, pages);
}

ProgressSeam &ReportActions::Progress() const
{
    if (m_hooks.progress)
        return *m_hooks.progress;
    if (!m_dialogProgress)
        m_dialogProgress = std::make_unique<DialogProgress>(&m_window);
    return *m_dialogProgress;
}

bool ReportActions::OpenUrl(const QUrl &url)
{
    if (m_hooks.openUrl)
        return m_hooks.openUrl(url);
    return QDesktopServices::openUrl(url);
}

void ReportActions::ExportJobToPdf(const PrintJob &job)
{
    ExportJob(job, PdfTarget(QStringLiteral("StatsticVRD.pdf")),
              [](const report::ReportRenderer &r, const QString &path, report::ReportRows &rows,
                 const report::RenderOptions &options, QString *error, ProgressRun &run) {
                  return r.WritePdf(path, rows, options, error, nullptr, run.Callback(), run.PageCallback());
              });
}

void ReportActions::ExportJobToSpreadsheet(const PrintJob &job)
{
    ExportJob(job, SpreadsheetTarget(QStringLiteral("StatsticVRD.xlsx")),
              [](const report::ReportRenderer &r, const QString &path, report::ReportRows &rows,
                 const report::RenderOptions &options, QString *error, ProgressRun &run) {
                  return r.WriteXlsx(path, rows, options, error, nullptr, run.Callback());
              });
}

ReportActions::ExportTarget ReportActions::PdfTarget(const QString &name)
{
    return {QStringLiteral("Экспорт в PDF"), name, QStringLiteral("Документ PDF (*.pdf)"), QStringLiteral("pdf")};
}

ReportActions::ExportTarget ReportActions::SpreadsheetTarget(const QString &name)
{
    return {QStringLiteral("Экспорт в таблицу"), name, QStringLiteral("Книга Excel (*.xlsx)"), QStringLiteral("xlsx")};
}

void ReportActions::ExportJob(const PrintJob &job, const ExportTarget &target, ExportWriter write)
{
    if (!m_report)
        return;
    ExportFile(target, [&](const QString &path, QString *error) {
        std::unique_ptr<report::ReportRows> rows = JobRows(job);
        ProgressRun run(Progress(), job.WithScope(target.caption + QStringLiteral("…")));
        return write(*m_report, path, *rows, job.options, error, run);
    });
}

void ReportActions::ExportFile(const ExportTarget &target, const FileWriter &write)
{
    const QString path = m_messages.SaveFileName(target.caption, target.name, target.filter, target.suffix);
    if (path.isEmpty())
        return;
    QString error;
    const report::RenderResult result = write(path, &error);
    if (result == report::RenderResult::Failed) {
        ShowError(error);
    } else if (result == report::RenderResult::Done && !OpenUrl(QUrl::fromLocalFile(path))) {
        // Nothing on this desktop opens the file: say at least where it is.
        m_messages.Show(QStringLiteral("Файл сохранён: %1\nПрограмма для его открытия не найдена.")
                            .arg(QDir::toNativeSeparators(path)),
                        InfoCaption(), Icon::Information);
    }
}

void ReportActions::PrintPreviewed(const report::ReportRenderer &renderer, report::ReportRows &rows,
                                   const report::Pagination &pagination, const PrintJob &job)
{
    // The system's default printer; the template decides paper and orientation.
    QPrinter printer(QPrinter::HighResolution);
    renderer.ApplyPageLayout(&printer);
    QPrintDialog dialog(&printer, QApplication::activeModalWidget() ? QApplication::activeModalWidget() : &m_window);
    dialog.setWindowTitle(QStringLiteral("Печать"));
    dialog.setMinMax(1, qMax(1, pagination.Pages()));
    dialog.setOption(QAbstractPrintDialog::PrintPageRange);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Printed to a file (a PDF): the printer opens it by name and would
    // create it with the umask's mode; it is made owner-only first. Where
    // that fails, the printer fails too and the painting says so.
    QString ignored;
    statistic::PrepareFileForWriter(printer.outputFileName(), &ignored);
    int first = 1;
    int last = pagination.Pages();
    if (printer.printRange() == QPrinter::PageRange) {
        first = printer.fromPage();
        last = printer.toPage();
    }
    QString error;
    report::RenderResult result;
    {
        ProgressRun run(Progress(), job.WithScope(QStringLiteral("Печать…")));
        result = renderer.PaintPages(&printer, rows, pagination, first, last, &error, run.Callback(),
                                     run.PageCallback());
    }
    if (result == report::RenderResult::Cancelled)
        printer.abort();
    else if (result == report::RenderResult::Failed)
        ShowError(error);
}

void ReportActions::ShowPreview(const PrintJob &job)
{
    if (m_hooks.preview) {
        m_hooks.preview(job);
        return;
    }
    // Only the pages are laid out here; each page is painted when it is
    // looked at, so a view of any size opens at once.
    std::unique_ptr<report::ReportRows> rows = JobRows(job);
    report::Pagination pagination;
    QString error;
    bool laidOut = false;
    {
        ProgressRun run(Progress(), job.WithScope(QStringLiteral("Подготовка отчёта…")));
        laidOut = m_report->Paginate(*rows, job.options, &pagination, run.Callback(), &error);
    }
    if (!laidOut) {
        if (!error.isEmpty())
            ShowError(error);
        return;   // cancelled or failed: no preview
    }
    ReportPreview dialog(*m_report, *rows, std::move(pagination), &m_window);
    dialog.setWindowTitle(job.WithScope(dialog.windowTitle()));
    // One message per preview is enough.
    QObject::connect(&dialog, &ReportPreview::PageFailed, &m_window, [this](const QString &text) { ShowError(text); },
                     Qt::QueuedConnection);
    QToolBar *bar = dialog.ToolBar();
    bar->addSeparator();
    const auto add = [&](const char *name, QStyle::StandardPixmap icon, const QString &text, const QString &tip,
                         const std::function<void()> &run) {
        QAction *action = bar->addAction(m_window.style()->standardIcon(icon), text);
        action->setObjectName(QString::fromLatin1(name));
        action->setToolTip(tip);
        QObject::connect(action, &QAction::triggered, &dialog, run);
        if (auto *button = qobject_cast<QToolButton *>(bar->widgetForAction(action)))
            button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    };
    add("PrintAction", QStyle::SP_FileDialogDetailedView, QStringLiteral("Печать"), QStringLiteral("Печать"),
        [&] { PrintPreviewed(*m_report, *rows, dialog.Pages(), job); });
    add("PdfExportAction", QStyle::SP_DialogSaveButton, QStringLiteral("PDF"), QStringLiteral("Экспорт в PDF"),
        [&] { ExportJobToPdf(job); });
    add("XlsExportAction", QStyle::SP_FileDialogListView, QStringLiteral("Excel"),
        QStringLiteral("Экспорт в таблицу"), [&] { ExportJobToSpreadsheet(job); });
    if (!job.Scope().isEmpty()) {
        // Not the whole view: said where the pages are looked at.
        auto *scope = new QLabel(QStringLiteral("  ") + job.Scope().left(1).toUpper() + job.Scope().mid(1), bar);
        scope->setObjectName(QStringLiteral("ScopeLabel"));
        bar->addWidget(scope);
    }
    dialog.exec();
}

void ReportActions::RunPrintJob(const PrintJob &job)
{
    // The grid stays still while the report runs over its rows; the cursor
    // ends where it was, whatever the report did with it.
    const QModelIndex current = m_grid.currentIndex();
    const int row = current.row();
    const int column = qMax(0, current.column());
    m_grid.setEnabled(false);
    ShowPreview(job);
#ifdef __GLIBC__
    // The preview's pictures and rows are freed; hand the memory back to the
    // system rather than keep it in the allocator's free lists.
    malloc_trim(0);
#endif
    if (row >= 0 && row < m_model.rowCount())
        m_grid.selectionModel()->setCurrentIndex(m_model.index(row, column), QItemSelectionModel::NoUpdate);
    m_grid.setEnabled(true);
    m_grid.setFocus();
}

void ReportActions::ShowError(const QString &text)
{
    m_messages.Show(text, ErrorCaption(), Icon::Error);
}

} // namespace vrd::statistic
