#pragma once

#include "printjob.h"
#include "progressseam.h"

#include "statistic/report/reportrenderer.h"

#include <QString>

#include <functional>
#include <memory>

class QPagedPaintDevice;
class QTableView;
class QUrl;
class QWidget;

namespace vrd::seam {
class MessageSeam;
}

namespace vrd::statistic {

class TestStore;
class TestsModel;

// Printing and exporting the grid's rows: what a print takes (the view, the
// marked rows or the current row), the preview with its print, PDF and
// spreadsheet buttons, and the progress of long reports.
class ReportActions
{
public:
    // What the window was given for its reports (see TMainForm::Environment).
    struct Hooks {
        QString reportFolder;
        std::function<void(const PrintJob &)> preview;
        std::function<bool(const QUrl &)> openUrl;
        ProgressSeam *progress = nullptr;
    };

    // Dialogs and the progress stand over `window`, which holds `grid`.
    ReportActions(TestStore &store, TestsModel &model, QTableView &grid, seam::MessageSeam &messages, Hooks hooks,
                  QWidget &window);

    // Loads the report template; true when printing can go on.
    bool LoadTemplate();
    void UnloadTemplate();
    bool ReportLoaded() const { return m_report != nullptr; }
    const report::ReportRenderer *Report() const { return m_report.get(); }

    // The print button: the marked rows, else the whole view.
    void PrintRows();
    // A double click: the row under the cursor alone.
    void PrintCurrentRow();

    // What a print (all rows or the selection) or a one-row preview would show now.
    PrintJob BuildPrintJob(bool currentRowOnly) const;
    // Paints the job, stepping the grid's cursor through a selection.
    report::RenderResult PaintJob(QPagedPaintDevice *device, const PrintJob &job, QString *error,
                                  int *pages = nullptr);
    // The preview's export buttons: ask for a file, write it, open it.
    void ExportJobToPdf(const PrintJob &job);
    void ExportJobToSpreadsheet(const PrintJob &job);

    ProgressSeam &Progress() const;

    // What an export asks for: the dialog's caption, the proposed name, the
    // file type and its suffix.
    struct ExportTarget {
        QString caption;
        QString name;
        QString filter;
        QString suffix;
    };
    static ExportTarget PdfTarget(const QString &name);
    static ExportTarget SpreadsheetTarget(const QString &name);
    using FileWriter = std::function<report::RenderResult(const QString &path, QString *error)>;
    // Asks for the file, writes it with `write`, opens it; a failure is
    // shown with its reason.
    void ExportFile(const ExportTarget &target, const FileWriter &write);

private:
    using ExportWriter = std::function<report::RenderResult(const report::ReportRenderer &, const QString &path,
                                                            report::ReportRows &, const report::RenderOptions &,
                                                            QString *error, ProgressRun &)>;

    // A template without the page footer prints nothing, without a word.
    bool CanPrint() const;
    void RunPrintJob(const PrintJob &job);
    void ShowPreview(const PrintJob &job);
    std::unique_ptr<report::ReportRows> JobRows(const PrintJob &job);
    bool OpenUrl(const QUrl &url);
    // Prints pages of the preview's report on a printer the user chooses.
    void PrintPreviewed(const report::ReportRenderer &renderer, report::ReportRows &rows,
                        const report::Pagination &pagination, const PrintJob &job);
    // Asks for the file, writes the job there, opens it.
    void ExportJob(const PrintJob &job, const ExportTarget &target, ExportWriter write);
    void ShowError(const QString &text);

    TestStore &m_store;
    TestsModel &m_model;
    QTableView &m_grid;
    seam::MessageSeam &m_messages;
    Hooks m_hooks;
    QWidget &m_window;
    mutable std::unique_ptr<DialogProgress> m_dialogProgress;
    std::unique_ptr<report::ReportRenderer> m_report;
};

} // namespace vrd::statistic
