#pragma once

#include "printjob.h"

#include "statistic/core/teststore.h"

#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class QKeyEvent;
class QStatusBar;
class QPushButton;
class QLabel;
class QLineEdit;
class QTimer;
class QMenu;
class QTableView;
class QUrl;

namespace vrd::seam {
class MessageSeam;
}

namespace vrd::link {
class Clock;
class SerialDriver;
}

namespace vrd::statistic {

namespace Ui {
class TMainForm;
}

class ExchangeActions;
class ProgressSeam;
class ReportActions;
class StoreWatch;
class TestsModel;
class TInputNumberForm;
class TLoadForm;
class TSearchForm;
class TSummaryForm;
class WindowPlacement;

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
        // Where "Порт…" looks for adapters; empty: /dev/serial/by-id.
        QString serialById;
        // The collection settings whose [Collect] MaxAgeDays= says when a
        // terminal is overdue; empty: the system's.
        QString collectConfig;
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
    // The database the window opened (a file or a server URI), as it could be
    // opened again on another connection.
    QString OpenedLocation() const;

    TestStore &Store() { return *m_store; }
    ViewFilter CurrentFilter() const;
    TestsModel *Model() const { return m_model; }
    QTableView *Grid() const { return m_grid; }
    QStatusBar *StatusBar() const { return m_statusBar; }
    seam::MessageSeam &Messages() const { return *m_environment.messages; }
    TLoadForm *LoadForm() const { return m_loadForm; }
    TInputNumberForm *InputNumberForm() const { return m_inputNumberForm; }
    TSearchForm *SearchForm() const { return m_searchForm; }
    // Printing and export of the grid's rows.
    ReportActions &Reports() const { return *m_reports; }
    // The window's and the columns' stored places.
    WindowPlacement &Placement() const { return *m_placement; }

    void FillDeviceList();
    void ApplyFilter();
    // "Записей: N" under the filter, for a view of `rows` rows.
    static QString RecordCountText(int rows);
    // Shows the terminal's rows, the terminal added to the list if need be.
    void SelectDevice(const QString &id);
    // Every row of one card: the card field set to `card` and the view run.
    void ShowCard(const QString &card);
    // The grid's context menu for `row`: an item for every event of the
    // row's card. False when the row has nothing to offer.
    bool AddGridMenuActions(int row, QMenu *menu);
    // The rows of the days `from`..`to` (the date range turned on).
    void ShowPeriod(const QDate &from, const QDate &to);
    // "Сводка", made at its first opening; null before.
    TSummaryForm *SummaryForm() const { return m_summaryForm; }

public slots:
    void LoadBitBtnClick();
    void PortBitBtnClick();
    void PrintBitBtnClick();
    void ExportBitBtnClick();
    void ImportBitBtnClick();
    void StatDBGridEhDblClick();
    void NumberSpeedButtonClick();
    void FindButtonClick();
    void SummaryBitBtnClick();
    void DateChange();
    // Ctrl+Del: the current row, after a question.
    void DeleteCurrentRow();
    // "Терминалы": every terminal's last download; a double click shows its rows.
    void TerminalsBitBtnClick();
    // The view and the device list read again after another program changed
    // the database: the current row, the marks and the scroll stay.
    void RefreshFromStore();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // What the form cannot say: glyphs, sizes from fonts, the grid's header.
    void SetUpControls();
    void ConnectControls();
    void SetUpRowMarkers();
    void SetUpStatusBar();
    // All rows of the terminal; -1 when they cannot be counted.
    qint64 TerminalRowCount(const QString &id);
    // After a download: the terminal, with the date range grown to the rows
    // stored since it had `before` rows, and a word on it in the status bar.
    void ShowDownloadedRows(const QString &id, qint64 before);
    // The grid's key for the row markers; true when it was one.
    bool MarkerKey(const QKeyEvent &key);
    void FormActivate();
    // Opens the chosen database; false with what the user is told in `text`.
    bool OpenDatabase(QString *text);
    bool OpenFirstCandidate(const QStringList &candidates, QString *text);
    // Once, over the shown window: what the opened database is worth a word about.
    void ShowOpenWarnings();
    // Puts the terminal in the list, without querying the view.
    void ShowDevice(const QString &id);
    // After a download or an import: the device list read again, and the
    // view run again when rows were `added`.
    void ShowNewRows(bool added);
    void SortByColumn(int column);
    void ShowDatabaseError(const QString &text);
    void ShowRecordCount();
    // Greys the date pickers while the range is off.
    void ShowDateFilterState();
    void SetMakerLabelHot(bool hot);
    // The card field beside the other filters and the grid's context menu.
    void SetUpCardFilter();
    // "Терминалы", the overdue count in the status bar and the refresh when
    // another program stores rows.
    void SetUpTerminals();
    // How many days a terminal may go without a download.
    int MaxAgeDays() const;
    // "Просрочено терминалов: N" in the status bar; nothing when none.
    void ShowOverdueCount();
    // From now on, what other programs store shows within seconds.
    void WatchStore();
    // The "Сводка" button under "Печать".
    void SetUpSummary();
    void HideSummary();
    // The database buttons' box as high as the buttons put in it.
    void FitDatabaseButtons();

    Environment m_environment;
    QString m_location;   // see ChosenLocation()
    std::unique_ptr<TestStore> m_store;
    std::unique_ptr<link::SerialDriver> m_driver;
    bool m_databaseOpened = false;
    bool m_activated = false;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;

    std::unique_ptr<Ui::TMainForm> m_ui;
    TestsModel *m_model = nullptr;
    QTableView *m_grid = nullptr;
    QStatusBar *m_statusBar = nullptr;
    std::unique_ptr<WindowPlacement> m_placement;
    std::unique_ptr<ReportActions> m_reports;
    std::unique_ptr<ExchangeActions> m_exchange;
    TLoadForm *m_loadForm = nullptr;
    TInputNumberForm *m_inputNumberForm = nullptr;
    QPushButton *m_portButton = nullptr;
    TSearchForm *m_searchForm = nullptr;
    QLineEdit *m_cardEdit = nullptr;
    QPushButton *m_terminalsButton = nullptr;
    QLabel *m_overdueLabel = nullptr;
    StoreWatch *m_watch = nullptr;
    QTimer *m_refreshTimer = nullptr;
    TSummaryForm *m_summaryForm = nullptr;
};

} // namespace vrd::statistic
