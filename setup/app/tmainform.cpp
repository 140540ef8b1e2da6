/*
 * The setup program's main window. It holds three pages (gas analyser, interface with its rules,
 * and RS-485), read and write pop-up menus, and a two-panel status bar. Terminal reads and writes
 * run flow functions over a FlowContext built from a LinkChannel created on first use, the widget
 * fields, the units and the rules. File loads and saves go through the settings-file functions.
 * For each page the window keeps a text snapshot from the last clean state, to ask before losing
 * unwritten changes, and the page's source, to warn before writing a page not loaded from the
 * terminal or a file.
 */
#include "tmainform.h"

#include "interfacepage.h"
#include "labelededit.h"
#include "rs485page.h"
#include "tunitsform.h"
#include "twiegant26form.h"
#include "widgetfields.h"

#include "ui_tmainform.h"

#include "setup/core/boxpresenter.h"
#include "setup/core/controlflows.h"
#include "setup/core/controltable.h"
#include "setup/core/rule.h"
#include "setup/core/settingsfile.h"
#include "setup/core/terminalflows.h"
#include "setup/core/unitsbutton.h"
#include "setup/core/wiegand26.h"

#include "link/clock.h"
#include "link/linkchannel.h"
#include "link/linuxserialdriver.h"
#include "link/portlocator.h"
#include "seam/messageseam.h"
#include "seam/qtmessageseam.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QShortcut>
#include <QStatusBar>
#include <QTabWidget>

#include <algorithm>

namespace vrd::setup {

namespace {

// Also used as the title of the discard-changes question.
const QString kCaption = QStringLiteral("Настройка ВИРДАН ") + QStringLiteral("0.06");

// The numeric fields of the gas analyser page and how many characters each takes.
struct NumberField {
    const char *name;
    int maxLength;
};
constexpr NumberField kNumberFields[] = {
    {"DevBlowTimeoutLabeledEdit", 3}, {"DevLowResViewLabeledEdit", 3}, {"DevHightResViewLabeledEdit", 3},
    {"DevMinResValueLabeledEdit", 5}, {"DevPressLevelLabeledEdit", 3}, {"DevResTimeoutLabeledEdit", 3},
    {"DevPulseLabeledEdit", 4},
};

// Shown only, never typed into: they come from the terminal.
constexpr const char *kReadOnlyFields[] = {
    "DevSerialLabeledEdit", "DevFWLabeledEdit", "DevDateLabeledEdit",
    "VerifyDateLabeledEdit", "DevTimeLabeledEdit", "DevUnitsLabeledEdit",
};

// The length of each display text field, also used for its width.
constexpr int kDisplayTextLength = 16;

// Gives the action an object name as well as its shown text.
QAction *MenuItem(QMenu *menu, const char *name, const QString &text)
{
    QAction *action = menu->addAction(text);
    action->setObjectName(QLatin1String(name));
    return action;
}

} // namespace

TMainForm::TMainForm(Environment environment, QWidget *parent)
    : QWidget(parent), ui(std::make_unique<Ui::TMainForm>()), m_environment(std::move(environment))
{
    // Messages() relies on a message seam being supplied.
    Q_ASSERT(m_environment.messages);
    // No maximize button: together with the fixed size from FixWindowSize, the window keeps one
    // size.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    ui->setupUi(this);
    m_fields = new WidgetFields(*this, this);
    BuildPages();
    BuildMenus();
    BuildStatusBar();
    SetUpGasAnalyserPage();
    m_unitsForm = new TUnitsForm(this);
    m_wiegandForm = new TWiegant26Form(this);

    connect(ui->DevReadBitBtn, &QPushButton::clicked, this, &TMainForm::DevReadBitBtnClick);
    connect(ui->DevWriteBitBtn, &QPushButton::clicked, this, &TMainForm::DevWriteBitBtnClick);
    connect(ui->CloseButton, &QPushButton::clicked, this, &TMainForm::CloseButtonClick);
    connect(ui->SynchroBitBtn, &QPushButton::clicked, this, &TMainForm::SynchroBitBtnClick);
    connect(ui->DisplayTestBitBtn, &QPushButton::clicked, this, &TMainForm::DisplayTestBitBtnClick);
    connect(ui->UnitsBitBtn, &QPushButton::clicked, this, &TMainForm::ChangeUnitsButtonClick);
    // The Wiegand 26 button is connected only if the form has one.
    if (auto *wiegand = findChild<QPushButton *>(QStringLiteral("Wiegand26Button")))
        connect(wiegand, &QPushButton::clicked, this, &TMainForm::Wiegand26ButtonClick);

    // The main actions from the keyboard.
    const struct {
        QKeySequence keys;
        void (TMainForm::*action)();
    } shortcuts[] = {
        {QKeySequence(Qt::Key_F5), &TMainForm::DevReadNClick},
        {QKeySequence(Qt::CTRL | Qt::Key_S), &TMainForm::FileWriteNClick},
        {QKeySequence(Qt::CTRL | Qt::Key_O), &TMainForm::FileReadNClick},
    };
    // Each shortcut calls its member function through the pointer stored above.
    for (const auto &shortcut : shortcuts)
        connect(new QShortcut(shortcut.keys, this), &QShortcut::activated, this, shortcut.action);

    FormCreate();
    // The watchers are attached after FormCreate, so filling the lists is not seen as user edits.
    m_fields->WatchLeaving(Messages());
    m_fields->WatchValues(m_units);
    FixWindowSize();
    // Run last, so that the start-up values count as clean and closing at once asks nothing.
    MarkClean({Page::GasAnalyser, Page::Interface, Page::Rs485});
}

TMainForm::~TMainForm() = default;

int TMainForm::Run(Environment environment)
{
    seam::MessageSeam *messages = environment.messages;
    // The form lives on the stack until the event loop ends.
    TMainForm form(std::move(environment));
    // Only the Qt seam takes the form as its parent; other seams are left as they are.
    if (auto *boxes = dynamic_cast<seam::QtMessageSeam *>(messages))
        boxes->SetParent(&form);
    // Centred on the screen it opens on.
    if (QScreen *screen = form.screen())
        form.move(screen->availableGeometry().center() - form.rect().center());
    form.show();
    return QApplication::exec();
}

void TMainForm::BuildPages()
{
    // Added after the .ui file's own tab, so they sit at indexes 1 and 2, which ActivePage and
    // SetActivePage rely on.
    m_interfacePage = new InterfacePage(m_rules, Messages(), ui->MainPageControl);
    m_rs485Page = new Rs485Page(ui->MainPageControl);
    ui->MainPageControl->addTab(m_interfacePage, ControlTable::PageCaption(Page::Interface));
    ui->MainPageControl->addTab(m_rs485Page, ControlTable::PageCaption(Page::Rs485));
}

void TMainForm::BuildMenus()
{
    m_readMenu = new QMenu(this);
    m_readMenu->setObjectName(QStringLiteral("ReadPopupMenu"));
    connect(MenuItem(m_readMenu, "BlockReadN", QStringLiteral("Блок")), &QAction::triggered, this,
            &TMainForm::BlockReadNClick);
    connect(MenuItem(m_readMenu, "DevReadN", QStringLiteral("Устройство")), &QAction::triggered, this,
            &TMainForm::DevReadNClick);
    m_readMenu->addSeparator();
    connect(MenuItem(m_readMenu, "FileReadN", QStringLiteral("Файл")), &QAction::triggered, this,
            &TMainForm::FileReadNClick);
    connect(MenuItem(m_readMenu, "HistoryReadN", QStringLiteral("Из истории…")), &QAction::triggered, this,
            &TMainForm::HistoryReadNClick);

    m_writeMenu = new QMenu(this);
    m_writeMenu->setObjectName(QStringLiteral("WritePopupMenu"));
    connect(MenuItem(m_writeMenu, "BlockWriteN", QStringLiteral("Блок")), &QAction::triggered, this,
            &TMainForm::BlockWriteNClick);
    connect(MenuItem(m_writeMenu, "DevWriteN", QStringLiteral("Устройство")), &QAction::triggered, this,
            &TMainForm::DevWriteNClick);
    m_writeMenu->addSeparator();
    connect(MenuItem(m_writeMenu, "FileWriteN", QStringLiteral("Файл")), &QAction::triggered, this,
            &TMainForm::FileWriteNClick);
    m_writeMenu->addSeparator();
    connect(MenuItem(m_writeMenu, "CompareN", QStringLiteral("Сравнить с устройством")), &QAction::triggered, this,
            &TMainForm::CompareNClick);
}

void TMainForm::BuildStatusBar()
{
    ui->MainStatusBar->setSizeGripEnabled(false);
    const int widths[2] = {150, 50};
    for (int panel = 0; panel < 2; ++panel) {
        // Panel 1 is where Waiting shows its message and then restores the old text.
        m_panels[panel] = new QLabel(ui->MainStatusBar);
        m_panels[panel]->setObjectName(QStringLiteral("StatusPanel%1").arg(panel));
        m_panels[panel]->setFrameShape(QFrame::StyledPanel);
        m_panels[panel]->setFrameShadow(QFrame::Sunken);
    }
    // The first panel keeps its width; the last takes the rest of the bar.
    m_panels[0]->setFixedWidth(widths[0]);
    m_panels[1]->setMinimumWidth(widths[1]);
    ui->MainStatusBar->addWidget(m_panels[0]);
    ui->MainStatusBar->addWidget(m_panels[1], 1);
}

void TMainForm::SetUpGasAnalyserPage()
{
    for (const NumberField &field : kNumberFields) {
        auto *labeled = findChild<LabeledEdit *>(QLatin1String(field.name));
        labeled->Edit()->setMaxLength(field.maxLength);
        // Every field gets the width of five zeros plus 14 pixels, whatever its maxLength.
        labeled->Edit()->setFixedWidth(labeled->Edit()->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 5 + 14);
    }
    for (const char *name : kReadOnlyFields) {
        auto *labeled = findChild<LabeledEdit *>(QLatin1String(name));
        labeled->SetShownOnly();
        // Greyed like the other read-only fields of the window.
        QPalette palette = labeled->Edit()->palette();
        // The base colour takes the window colour, so these fields look like the rest of the
        // window's read-only fields.
        palette.setColor(QPalette::Base, palette.color(QPalette::Window));
        labeled->Edit()->setPalette(palette);
    }
    // The identity strip: each field as wide as what it shows.
    const struct {
        LabeledEdit *field;
        const char *sample;
    } strip[] = {
        {ui->DevSerialLabeledEdit, "00000000"},        {ui->DevFWLabeledEdit, "00.00"},
        {ui->DevDateLabeledEdit, "00.00.2000"},        {ui->VerifyDateLabeledEdit, "00.00.2000"},
        {ui->DevTimeLabeledEdit, "00.00.2000 00:00"},
    };
    for (const auto &entry : strip)
        entry.field->Edit()->setMinimumWidth(
            entry.field->Edit()->fontMetrics().horizontalAdvance(QLatin1String(entry.sample)) + 14);
    ui->DevUnitsLabeledEdit->Edit()->setMinimumWidth(
        ui->DevUnitsLabeledEdit->Edit()->fontMetrics().horizontalAdvance(QStringLiteral("BAC (2100:1), мг/100 мл")) + 10);
    // The threshold's label follows the unit: room for the longest one.
    int thresholdLabel = 0;
    // The widest threshold label over all units, so the layout does not shift when the unit
    // changes.
    for (int unit = 0; unit < Units::kUnitCount; ++unit) {
        Units units;
        units.SetUnit(unit);
        thresholdLabel = qMax(thresholdLabel,
                              ui->DevMinResValueLabeledEdit->Label()->fontMetrics().horizontalAdvance(units.ThresholdLabel()));
    }
    ui->DevMinResValueLabeledEdit->Label()->setMinimumWidth(thresholdLabel);
    ui->UnitsBitBtn->setToolTip(QStringLiteral("Единицы измерения"));
    // The button's width is its height plus 8 pixels, which keeps it close to square.
    ui->UnitsBitBtn->setFixedWidth(ui->UnitsBitBtn->sizeHint().height() + 8);

    ui->VerifyWarnComboBox->addItems(ControlTable::Items(ItemList::VerifyInterval));
    ui->VerifyWarnComboBox->setCurrentIndex(0);

    // The display texts: 16 characters each, in a fixed-pitch font so that
    // what is typed lines up as the terminal's display shows it.
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    const QFontMetrics metrics(fixed);
    for (int line = 1; line <= 4; ++line) {
        for (int part = 1; part <= 2; ++part) {
            auto *edit = findChild<QLineEdit *>(QStringLiteral("DevText%1Part%2Edit").arg(line).arg(part));
            edit->setFont(fixed);
            edit->setMaxLength(kDisplayTextLength);
            // Sized for 16 wide 'W' characters plus 10 pixels, so no text of full length is cut.
            edit->setFixedWidth(metrics.horizontalAdvance(QString(kDisplayTextLength, QLatin1Char('W'))) + 10);
        }
    }
}

void TMainForm::showEvent(QShowEvent *event)
{
    // Shown on a screen the fonts may measure differently than before.
    FixWindowSize();
    QWidget::showEvent(event);
}

void TMainForm::FixWindowSize()
{
    // The client area is 881 x 446 unless the fonts need more: nothing may be cut off.
    // The style's metrics count only once the widgets are polished.
    ensurePolished();
    layout()->activate();
    const QSize needed = layout()->totalMinimumSize();
    // Example: if the layout needs 900 x 440, the window is fixed at 900 x 446.
    setFixedSize(qMax(kClientWidth, needed.width()), qMax(kClientHeight, needed.height()));
}

void TMainForm::ShowFirstPages()
{
    ui->MainPageControl->setCurrentIndex(0);
    // Looked up by name; a missing tab widget is skipped.
    for (const char *name : {"ControlPageControl", "RS485PageControl"})
        if (auto *pages = findChild<QTabWidget *>(QLatin1String(name)))
            pages->setCurrentIndex(0);
}

void TMainForm::FormCreate()
{
    setWindowTitle(kCaption);
    ShowFirstPages();
    // The RS-485 unit's function lists: cleared, filled, the first entry chosen.
    for (const Control &control : ControlTable::All()) {
        if (control.items != ItemList::InputFunctions && control.items != ItemList::OutputFunctions)
            continue;
        // Only controls that are combo boxes are filled; any other widget found under the name is
        // skipped.
        if (auto *list = qobject_cast<QComboBox *>(m_fields->Widget(ControlTable::Name(control)))) {
            list->clear();
            list->addItems(ControlTable::Items(control.items));
            list->setCurrentIndex(0);
        }
    }
    m_rules.Clear();
    m_rules.ControlEventsMemTableEhCheckUpDownDel();
    ShowFirstPages();
}

link::LinkChannel &TMainForm::Channel()
{
    // Nothing is created until the first terminal action. A missing clock defaults to the system
    // clock, and a missing driver factory defaults to a serial driver for the configured port.
    if (!m_channel) {
        if (!m_environment.clock)
            m_environment.clock = &link::SystemClock::Instance();
        m_driver = m_environment.driverFactory
            ? m_environment.driverFactory()
            : std::make_unique<link::LinuxSerialDriver>(link::PortLocator(m_environment.port));
        m_channel = std::make_unique<link::LinkChannel>(*m_driver, *m_environment.clock,
                                                        link::LinkSettings::Configurator());
    }
    return *m_channel;
}

QString TMainForm::Panel(int panel) const
{
    // Any panel other than 0 or 1 reads as empty and is ignored on write.
    return panel == 0 || panel == 1 ? m_panels[panel]->text() : QString();
}

void TMainForm::SetPanel(int panel, const QString &text)
{
    if (panel == 0 || panel == 1)
        m_panels[panel]->setText(text);
}

Page TMainForm::ActivePage() const
{
    switch (ui->MainPageControl->currentIndex()) {
    case 1: return Page::Interface;
    case 2: return Page::Rs485;
    default: return Page::GasAnalyser;
    }
}

void TMainForm::SetActivePage(Page page)
{
    ui->MainPageControl->setCurrentIndex(static_cast<int>(page));
}

QPoint TMainForm::PopupPoint(const QWidget &button)
{
    // The point one pixel in from the button's bottom-left corner, in screen coordinates, so the
    // menu opens just under the button.
    return button.mapToGlobal(QPoint(1, button.height()));
}

void TMainForm::DevReadBitBtnClick()
{
    m_readMenu->popup(PopupPoint(*ui->DevReadBitBtn));
}

void TMainForm::DevWriteBitBtnClick()
{
    m_writeMenu->popup(PopupPoint(*ui->DevWriteBitBtn));
}

FlowContext TMainForm::Context()
{
    return {Channel(), *m_fields, m_units, m_rules};
}

BoxPresenter TMainForm::Presenter()
{
    return BoxPresenter(Messages(), *this);
}

FlowOutcome TMainForm::Waiting(const std::function<FlowOutcome()> &flow)
{
    // The terminal may take seconds to answer: say so, and show it at once.
    const QString before = Panel(1);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    SetPanel(1, QStringLiteral("Ожидание ответа терминала…"));
    // repaint draws at once, because the flow blocks the event loop until it returns.
    m_panels[1]->repaint();
    FlowOutcome outcome = flow();
    QApplication::restoreOverrideCursor();
    // The panel's earlier text comes back once the flow returns.
    SetPanel(1, before);
    return outcome;
}

QStringList TMainForm::SettingsSnapshot(Page page) const
{
    QStringList snapshot;
    for (const Control &control : ControlTable::All()) {
        if (control.page != page)
            continue;
        const QString name = ControlTable::Name(control);
        // One line per control of the page, name=text|item index|checked. Example: "X=12|-1|0".
        // Any change in any of the three parts makes the page unclean.
        snapshot << name + u'=' + m_fields->Text(name) + u'|' + QString::number(m_fields->ItemIndex(name)) + u'|'
                        + QString::number(m_fields->IsChecked(name));
    }
    if (page == Page::GasAnalyser)
        snapshot << QStringLiteral("units=%1/%2").arg(m_units.UnitsCode()).arg(m_units.ThresholdRaw());
    if (page == Page::Interface) {
        QString rules;
        for (const Rule &rule : m_rules.Rules())
            rules += QString::number(rule.Number()) + u',';
        snapshot << rules;
    }
    return snapshot;
}

void TMainForm::MarkClean(const QList<Page> &pages)
{
    for (Page page : pages)
        m_clean[static_cast<int>(page)] = SettingsSnapshot(page);
}

bool TMainForm::HasUnwrittenChanges() const
{
    for (Page page : {Page::GasAnalyser, Page::Interface, Page::Rs485}) {
        // Compares each page with the snapshot taken when it was last read, loaded or written.
        if (SettingsSnapshot(page) != m_clean[static_cast<int>(page)])
            return true;
    }
    return false;
}

bool TMainForm::MayDiscardChanges()
{
    if (!HasUnwrittenChanges())
        return true;
    // The default answer is No, so pressing Enter keeps the changes.
    return Messages().Show(QStringLiteral("Настройки изменены и не записаны. Изменения будут потеряны.\rПродолжить?"),
                           kCaption, seam::MessageSeam::Icon::Question, seam::MessageSeam::Buttons::YesNoDefaultNo)
           == seam::MessageSeam::Answer::Yes;
}

void TMainForm::SetSource(Page page, Source source)
{
    m_source[static_cast<int>(page)] = source;
    QString caption = ControlTable::PageCaption(page);
    // Any other source sets the plain caption again, which removes an earlier suffix.
    if (source == Source::ReadFailed)
        caption += QStringLiteral(" (не загружено)");
    ui->MainPageControl->setTabText(static_cast<int>(page), caption);
}

void TMainForm::NoteTerminalOutcome(const FlowOutcome &outcome)
{
    // Pages completed are marked as coming from the terminal, after a write as well as a read.
    for (Page page : outcome.done)
        SetSource(page, Source::Terminal);
    const bool read = outcome.flow == FlowKind::ReadTerminal || outcome.flow == FlowKind::ReadUnit;
    if (!read)
        return;
    for (const UnitNotDone &unit : outcome.notDone)
        SetSource(unit.unit, Source::ReadFailed);
    // After a successful full read, a page neither read nor failed is marked absent, and
    // DevWriteNClick lets such a page through without a warning.
    if (outcome.flow == FlowKind::ReadTerminal && outcome.Succeeded()) {
        for (Page page : {Page::Interface, Page::Rs485}) {
            const bool notDone = std::any_of(outcome.notDone.begin(), outcome.notDone.end(),
                                             [page](const UnitNotDone &unit) { return unit.unit == page; });
            if (!outcome.done.contains(page) && !notDone)
                SetSource(page, Source::Absent);
        }
    }
    // A unit that failed at the read or link step counts as not loaded. Failures at other steps
    // leave its source unchanged.
    if (outcome.failedUnit && (outcome.failedStep == FlowStep::Read || outcome.failedStep == FlowStep::Link))
        SetSource(*outcome.failedUnit, Source::ReadFailed);
}

void TMainForm::BlockReadNClick()
{
    if (!MayDiscardChanges())
        return;
    const Page page = ActivePage();
    const FlowOutcome outcome = Waiting([&] { return ReadUnit(Context(), page); });
    NoteTerminalOutcome(outcome);
    NoteTerminalRead(outcome);
    // Only the pages that were actually read become clean; the others keep their unwritten
    // changes.
    MarkClean(outcome.done);
    Presenter().Present(outcome);
}

void TMainForm::DevReadNClick()
{
    if (!MayDiscardChanges())
        return;
    const FlowOutcome outcome = Waiting([&] { return ReadTerminal(Context()); });
    NoteTerminalOutcome(outcome);
    NoteTerminalRead(outcome);
    MarkClean(outcome.done);
    Presenter().Present(outcome);
}

void TMainForm::BlockWriteNClick()
{
    // Writes only the active page.
    GuardedWrite(SettingsScope::Of(ActivePage()));
}

void TMainForm::DevWriteNClick()
{
    // A page that holds no values of this terminal nor of a file would put
    // the program's start-up values, or another terminal's, into this one.
    for (Page page : {Page::GasAnalyser, Page::Interface, Page::Rs485}) {
        const Source source = PageSource(page);
        // Pages from the terminal, from a file, or absent from the terminal pass. For every other
        // page the user is asked, and any No cancels the whole write.
        if (source == Source::Terminal || source == Source::File || source == Source::Absent)
            continue;
        const QString why = source == Source::ReadFailed ? QStringLiteral("её загрузка с терминала не удалась")
                                                         : QStringLiteral("она не загружена с терминала и не из файла");
        if (Messages().Show(QStringLiteral("Страница \"%1\": %2. Записать её значения в терминал?")
                                .arg(ControlTable::PageCaption(page), why),
                            QStringLiteral("Запись настроек"), seam::MessageSeam::Icon::Warning,
                            seam::MessageSeam::Buttons::YesNoDefaultNo)
            != seam::MessageSeam::Answer::Yes)
            return;
    }
    GuardedWrite(SettingsScope::All());
}

void TMainForm::FileReadNClick()
{
    if (!MayDiscardChanges())
        return;
    QString folder = FileFolder();
    // MayLoadFile is called back to approve the chosen file before it is loaded.
    const auto outcome = ChooseAndReadSettingsFile(ActivePage(), *m_fields, m_units, m_rules, Messages(), &folder,
                                                   [this](const QString &file) { return MayLoadFile(file); });
    // Kept even when the user cancels, as long as a folder came back.
    KeepFileFolder(folder);
    if (!outcome)
        return;
    if (outcome->done)
        NoteFileLoaded(outcome->fileName);
    Presenter().Present(*outcome);
}

void TMainForm::FileWriteNClick()
{
    QString folder = FileFolder();
    const auto outcome = ChooseAndWriteSettingsFile(ActivePage(), *m_fields, m_units, m_rules, Messages(), &folder);
    KeepFileFolder(folder);
    if (!outcome)
        return;
    // A one-page file marks only that page clean; a full file marks all three.
    if (outcome->done)
        MarkClean(outcome->scope.page ? QList<Page>{*outcome->scope.page}
                                      : QList<Page>{Page::GasAnalyser, Page::Interface, Page::Rs485});
    Presenter().Present(*outcome);
}

namespace {

QSettings ProgramSettings()
{
    return QSettings(QStringLiteral("zorvex"), QStringLiteral("SetupVRD"));
}

const QString kFileFolderKey = QStringLiteral("Files/LastFolder");

} // namespace

QString TMainForm::FileFolder() const
{
    return ProgramSettings().value(kFileFolderKey).toString();
}

void TMainForm::KeepFileFolder(const QString &folder)
{
    // Written only when non-empty and different, so a cancelled dialog or an unchanged folder
    // writes nothing.
    if (!folder.isEmpty() && folder != FileFolder())
        ProgramSettings().setValue(kFileFolderKey, folder);
}

void TMainForm::CloseButtonClick()
{
    // Goes through closeEvent, so the button also asks before unwritten changes are lost.
    close();
}

void TMainForm::closeEvent(QCloseEvent *event)
{
    if (MayDiscardChanges())
        event->accept();
    else
        event->ignore();
}

void TMainForm::SynchroBitBtnClick()
{
    // The PC's time is taken once, before the question shows it.
    const QDateTime now = m_environment.now ? m_environment.now() : QDateTime::currentDateTime();
    // The same `now` is shown in the question and sent to the terminal. Nothing is sent unless the
    // user confirms.
    BoxPresenter presenter = Presenter();
    if (presenter.Confirm(ClockQuestion(now)))
        presenter.Present(Waiting([&] { return SynchroniseClock(Channel(), now); }));
}

void TMainForm::DisplayTestBitBtnClick()
{
    BoxPresenter presenter = Presenter();
    // The callback shows the display-test notice through the same presenter while the test runs.
    presenter.Present(TestDisplayTexts(Channel(), [&presenter] { presenter.Show({DisplayTestNotice()}); }));
}

void TMainForm::ChangeUnitsButtonClick()
{
    vrd::setup::ChangeUnitsButtonClick(*m_fields, m_units, Messages(),
                                       [this](Units &units) { return RunUnitsDialog(units); });
}

void TMainForm::Wiegand26ButtonClick()
{
    vrd::setup::Wiegand26ButtonClick(*m_fields, [this](Wiegand26Codes &codes) { return RunWiegand26Dialog(codes); });
}

bool TMainForm::RunUnitsDialog(Units &units)
{
    // A dialog given in the environment replaces the window's own units form.
    if (m_environment.runUnitsDialog)
        return m_environment.runUnitsDialog(units);
    return m_unitsForm->Run(units);
}

bool TMainForm::RunWiegand26Dialog(Wiegand26Codes &codes)
{
    // Likewise, a Wiegand 26 dialog given in the environment replaces the window's own form.
    if (m_environment.runWiegand26Dialog)
        return m_environment.runWiegand26Dialog(codes);
    return m_wiegandForm->Run(codes);
}

} // namespace vrd::setup
