#pragma once

#include "setup/core/boxpresenter.h"
#include "setup/core/control.h"
#include "setup/core/flownotice.h"
#include "setup/core/settingsfile.h"
#include "setup/core/ruletable.h"
#include "setup/core/statusbar.h"
#include "setup/core/terminalflows.h"
#include "setup/core/units.h"

#include <QDateTime>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QMenu;
class QPushButton;

namespace Ui {
class TMainForm;
}

namespace vrd::seam {
class MessageSeam;
}

namespace vrd::link {
class Clock;
class LinkChannel;
class SerialDriver;
}

namespace vrd::setup {

class TUnitsForm;
class TWiegant26Form;
class WidgetFields;
struct Wiegand26Codes;

// The configurator's window: the three units' pages, the read and write
// menus, the status bar. It holds the settings in its widgets, the units
// state and the rule table; reading, writing and files are the core's.
class TMainForm : public QWidget, public StatusBar
{
    Q_OBJECT
public:
    using DriverFactory = std::function<std::unique_ptr<link::SerialDriver>()>;

    // What the window is given rather than finds itself, so tests can put a
    // simulated terminal and a scripted user in place.
    struct Environment {
        seam::MessageSeam *messages = nullptr;   // required
        // The adapter; empty: the serial driver on the port the locator
        // names (`port`, VRD_PORT, the settings, the first FTDI adapter).
        DriverFactory driverFactory;
        QString port;
        link::Clock *clock = nullptr;            // null: the system clock
        // The PC's time for the clock button; null: now.
        std::function<QDateTime()> now;
        // Shows the units dialog over the state; null: the units dialog.
        std::function<bool(Units &)> runUnitsDialog;
        // Shows the calculator over the codes; null: the calculator.
        std::function<bool(Wiegand26Codes &)> runWiegand26Dialog;
    };

    static constexpr int kClientWidth = 881;
    static constexpr int kClientHeight = 446;

    explicit TMainForm(Environment environment, QWidget *parent = nullptr);
    ~TMainForm() override;

    // The whole program once the application object exists.
    static int Run(Environment environment);

    // The status bar: panel 0 what, panel 1 what happened.
    QString Panel(int panel) const override;
    void SetPanel(int panel, const QString &text) override;

    WidgetFields &Fields() { return *m_fields; }
    Units &UnitsState() { return m_units; }
    RuleTable &Rules() { return m_rules; }
    seam::MessageSeam &Messages() { return *m_environment.messages; }
    Page ActivePage() const;
    void SetActivePage(Page page);
    QMenu *ReadPopupMenu() const { return m_readMenu; }
    QMenu *WritePopupMenu() const { return m_writeMenu; }

    // Where a page's values came from: nothing yet (the program's start-up
    // values), this terminal, a file, a read that failed (the page holds
    // no terminal values; its tab says so), or a read that found the unit
    // absent (a whole-terminal write does not write it).
    enum class Source { StartUp, Terminal, File, ReadFailed, Absent };
    Source PageSource(Page page) const { return m_source[static_cast<int>(page)]; }
    // The fields differ from what was last read, loaded, written or saved.
    bool HasUnwrittenChanges() const;

    // Where a button's menu opens: one pixel right of its left edge, just
    // below it, in screen coordinates.
    static QPoint PopupPoint(const QWidget &button);

    // Menu items and buttons, as the user triggers them.
    void DevReadBitBtnClick();
    void DevWriteBitBtnClick();
    void BlockReadNClick();
    void DevReadNClick();
    void FileReadNClick();
    void BlockWriteNClick();
    void DevWriteNClick();
    void FileWriteNClick();
    void CompareNClick();
    void HistoryReadNClick();
    void CloseButtonClick();
    void SynchroBitBtnClick();
    void DisplayTestBitBtnClick();
    void ChangeUnitsButtonClick();
    void Wiegand26ButtonClick();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void BuildPages();
    void BuildMenus();
    void BuildStatusBar();
    void SetUpGasAnalyserPage();
    void FixWindowSize();
    void FormCreate();
    void ShowFirstPages();
    link::LinkChannel &Channel();
    // What the terminal flows work on: the link and this window's pages.
    FlowContext Context();
    BoxPresenter Presenter();
    bool RunUnitsDialog(Units &units);
    bool RunWiegand26Dialog(Wiegand26Codes &codes);
    // A terminal flow run with the wait cursor and the waiting text shown.
    FlowOutcome Waiting(const std::function<FlowOutcome()> &flow);
    // What a page's fields hold now (the gas analyser's with the units, the
    // interface unit's with the rules), to tell unwritten changes.
    QStringList SettingsSnapshot(Page page) const;
    // The pages now hold what was read, loaded, written or saved.
    void MarkClean(const QList<Page> &pages);
    // True when there is nothing unwritten to lose or the user lets it go.
    bool MayDiscardChanges();
    // After a terminal flow: the pages it read or wrote and those it failed to read.
    void NoteTerminalOutcome(const FlowOutcome &outcome);
    void SetSource(Page page, Source source);
    // A write of `scope` with its guard: the terminal's units copied into the
    // history before (no copy, no write), read back after; what did not go
    // as asked is named, and after a write that stopped midway the copy is
    // offered.
    void GuardedWrite(SettingsScope scope);
    // A question whose Enter answers No; true on Yes.
    bool AskDefaultNo(const FlowNotice &question);
    // After a read: the terminal it came from, and a whole read kept in the
    // history when it differs from the newest copy.
    void NoteTerminalRead(const FlowOutcome &outcome);
    // A file whose factory number is another terminal's loads only when the user says so.
    bool MayLoadFile(const QString &fileName);
    // The pages a loaded file covers hold its values now.
    void NoteFileLoaded(const QString &fileName);
    // Loads a settings file (a copy from the history) into the fields and tells it.
    void LoadSettingsCopy(const QString &fileName);
    // The factory number of the terminal last read, else the one the window shows.
    QString TerminalNumber() const;
    // The folder the file dialogs last went to, kept for the next run too.
    QString FileFolder() const;
    void KeepFileFolder(const QString &folder);

    std::unique_ptr<Ui::TMainForm> ui;
    Environment m_environment;
    std::unique_ptr<link::SerialDriver> m_driver;
    std::unique_ptr<link::LinkChannel> m_channel;
    Units m_units;
    RuleTable m_rules;
    WidgetFields *m_fields = nullptr;
    QWidget *m_interfacePage = nullptr;
    QWidget *m_rs485Page = nullptr;
    TUnitsForm *m_unitsForm = nullptr;
    TWiegant26Form *m_wiegandForm = nullptr;
    QMenu *m_readMenu = nullptr;
    QMenu *m_writeMenu = nullptr;
    QLabel *m_panels[2] = {nullptr, nullptr};
    Source m_source[3] = {Source::StartUp, Source::StartUp, Source::StartUp};
    QStringList m_clean[3];
    QString m_terminal;   // the factory number of the terminal last read
};

} // namespace vrd::setup
