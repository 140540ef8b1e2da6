#pragma once

#include "printjob.h"
#include "progressseam.h"

#include "statistic/core/teststore.h"
#include "statistic/report/reportrenderer.h"

#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QPagedPaintDevice;
class QDateEdit;
class QLabel;
class QPushButton;
class QTableView;
class QToolButton;
class QUrl;

namespace vrd::seam {
class MessageSeam;
}

namespace vrd::link {
class Clock;
class SerialDriver;
}

namespace vrd::statistic {

class TestsModel;
class TInputNumberForm;
class TLoadForm;
class TSearchForm;

// The statistics program's main window: the test database, the filtered grid
// and the buttons that download, print, export and import.
class TMainForm : public QWidget
{
    Q_OBJECT
public:
    using DriverFactory = std::function<std::unique_ptr<link::SerialDriver>()>;

    // What the window is given rather than finds itself, so tests can put a
    // simulated terminal and a scripted user in place.
    struct Environment {
        seam::MessageSeam *messages = nullptr;  // required
        // Where stat.mdb is looked for, in order; empty: the program's folder,
        // then the user's and the system's data folders.
        QStringList databaseCandidates;
        // The database to open and no other (a file or a server URI); empty:
        // VRD_DB, else the setting [Database] Url=, else the candidates.
        QString databaseLocation;
        // The adapter; empty: the Linux serial driver on the port the
        // locator names (VRD_PORT, the settings, the first FTDI adapter).
        DriverFactory driverFactory;
        link::Clock *clock = nullptr;  // null: the system clock
        // Where "report.fr3" is; empty: the program's folder, else the installed one.
        QString reportFolder;
        // Shows a print job; null: the print preview dialog.
        std::function<void(const PrintJob &)> preview;
        // Opens a written file; false when nothing could open it. Null: the
        // desktop's application for it.
        std::function<bool(const QUrl &)> openUrl;
        // Progress and cancel of long reports; null: a progress dialog.
        ProgressSeam *progress = nullptr;
    };

    explicit TMainForm(Environment environment, QWidget *parent = nullptr);
    ~TMainForm() override;

    // The whole program after the application object exists: the window, or
    // the database message and a non-zero status when there is no database.
    static int Run(Environment environment);

    bool DatabaseOpened() const { return m_databaseOpened; }
    // The database the window uses, as `Environment::databaseLocation` would
    // name it; empty when stat.mdb is looked for among the candidates.
    static QString ChosenLocation(const Environment &environment);

    // For the report and exchange code.
    TestStore &Store() { return *m_store; }
    ViewFilter CurrentFilter() const;
    TestsModel *Model() const { return m_model; }
    QTableView *Grid() const { return m_grid; }
    seam::MessageSeam &Messages() const { return *m_environment.messages; }
    ProgressSeam &Progress() const;
    TLoadForm *LoadForm() const { return m_loadForm; }
    TInputNumberForm *InputNumberForm() const { return m_inputNumberForm; }
    TSearchForm *SearchForm() const { return m_searchForm; }

    // Printing: the loaded template (null without one) and what a print
    // (all rows or the selection) or a one-row preview would show now.
    bool ReportLoaded() const { return m_reportLoaded; }
    const report::ReportRenderer *Report() const { return m_report.get(); }
    PrintJob BuildPrintJob(bool currentRowOnly) const;
    // Paints the job, stepping the grid's cursor through a selection.
    report::RenderResult PaintJob(QPagedPaintDevice *device, const PrintJob &job, QString *error,
                                  int *pages = nullptr);
    // The preview's export buttons: ask for a file, write it, open it.
    void ExportJobToPdf(const PrintJob &job);
    void ExportJobToSpreadsheet(const PrintJob &job);

    void FillDeviceList();
    void ApplyFilter();
    // "Записей: N" under the filter, for a view of `rows` rows.
    static QString RecordCountText(int rows);
    void SelectDevice(const QString &id);

    void LoadWindowLayout();
    void SaveWindowLayout();
    // The window's width at which every column has its default width.
    int PreferredWidth();
    // A column's width when nothing was saved: its title and longer values fit.
    int DefaultColumnWidth(int column) const;
    // The title's width with room for the sort arrow.
    int TitleWidth(int column) const;

public slots:
    void LoadBitBtnClick();
    void PrintBitBtnClick();
    void ExportBitBtnClick();
    void ImportBitBtnClick();
    void StatDBGridEhDblClick();
    void NumberSpeedButtonClick();
    void FindButtonClick();
    void DateChange();
    // Ctrl+Del: the current row, after a question.
    void DeleteCurrentRow();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BuildWindow();
    void FormActivate();
    // Opens the chosen database; false with what the user is told in `text`.
    bool OpenDatabase(QString *text);
    // The report template; enables printing when it loads.
    bool LoadReportTemplate();
    void SortByColumn(int column);
    void ShowDatabaseError(const QString &text);
    void ShowRecordCount();
    // Narrows saved widths that would push the last column off the grid.
    void FitColumnsToWindow();
    // The width the grid's columns have, with room for its vertical scroll bar.
    int GridWidth() const;
    void SetMakerLabelHot(bool hot);
    void RunPrintJob(const PrintJob &job);
    void ShowPreview(const PrintJob &job);
    std::unique_ptr<report::ReportRows> JobRows(const PrintJob &job);
    bool OpenUrl(const QUrl &url);
    // Prints pages of the preview's report on a printer the user chooses.
    void PrintPreviewed(const report::ReportRenderer &renderer, report::ReportRows &rows,
                        const report::Pagination &pagination);

    Environment m_environment;
    QString m_location;   // see ChosenLocation()
    std::unique_ptr<TestStore> m_store;
    std::unique_ptr<link::SerialDriver> m_driver;
    bool m_databaseOpened = false;
    bool m_activated = false;
    struct ExportTarget {
        QString caption;
        QString name;
        QString filter;
        QString suffix;
    };
    using ExportWriter = std::function<report::RenderResult(const report::ReportRenderer &, const QString &path,
                                                            report::ReportRows &, const report::RenderOptions &,
                                                            QString *error, const report::Progress &)>;
    // Asks for the file, writes the job there, opens it.
    void ExportJob(const PrintJob &job, const ExportTarget &target, ExportWriter write);

    mutable std::unique_ptr<DialogProgress> m_dialogProgress;
    bool m_reportLoaded = false;
    std::unique_ptr<report::ReportRenderer> m_report;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;

    TestsModel *m_model = nullptr;
    TLoadForm *m_loadForm = nullptr;
    TInputNumberForm *m_inputNumberForm = nullptr;
    TSearchForm *m_searchForm = nullptr;

    QPushButton *m_loadButton = nullptr;
    QPushButton *m_printButton = nullptr;
    QPushButton *m_exportButton = nullptr;
    QPushButton *m_importButton = nullptr;
    QPushButton *m_closeButton = nullptr;
    QLabel *m_urlLabel = nullptr;
    QComboBox *m_deviceCombo = nullptr;
    QToolButton *m_numberButton = nullptr;
    QDateEdit *m_dateFrom = nullptr;
    QDateEdit *m_dateTo = nullptr;
    QToolButton *m_filterButton = nullptr;
    QPushButton *m_findButton = nullptr;
    QCheckBox *m_onlyResults = nullptr;
    QLabel *m_recordCount = nullptr;
    QTableView *m_grid = nullptr;
};

} // namespace vrd::statistic
