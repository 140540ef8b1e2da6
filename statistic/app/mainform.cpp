#include "mainform.h"

#include "portform.h"

#include "exchangeactions.h"
#include "inputnumberform.h"
#include "loadform.h"
#include "portform.h"
#include "reportactions.h"
#include "rowmarkerheader.h"
#include "searchform.h"
#include "testsmodel.h"
#include "ui_mainform.h"
#include "windowplacement.h"

#include "statistic/core/eventtexts.h"
#include "statistic/core/messages.h"
#include "statistic/core/oledate.h"
#include "statistic/core/privatefile.h"
#include "statistic/core/sqliteteststore.h"
#include "statistic/core/storefactory.h"

#include "link/clock.h"
#include "link/linuxserialdriver.h"
#include "seam/messageseam.h"
#include "seam/qtmessageseam.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCalendarWidget>
#include <QCloseEvent>
#include <QLineEdit>
#include <QDesktopServices>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QUrl>

namespace vrd::statistic {

namespace {

using Icon = seam::MessageSeam::Icon;
using Buttons = seam::MessageSeam::Buttons;
using Answer = seam::MessageSeam::Answer;

const QString kHintPressed = QStringLiteral("Показаны записи за выбранный промежуток");
const QString kHintReleased = QStringLiteral("Показать записи за выбранный период");
const QString kAllDevices = QStringLiteral("Все");
const QString kMakerUrl = QStringLiteral("http://www.kvelor.ru/");

} // namespace

TMainForm::TMainForm(Environment environment, QWidget *parent)
    : QWidget(parent), m_environment(std::move(environment)), m_location(ChosenLocation(m_environment)),
      m_ui(std::make_unique<Ui::TMainForm>())
{
    Q_ASSERT(m_environment.messages);
    m_ui->setupUi(this);
    m_grid = m_ui->StatDBGridEh;

    // The model keeps the store: the engine is chosen before it is made.
    m_store = NewTestStore(m_location);
    m_model = new TestsModel(*m_store, this);
    m_placement = std::make_unique<WindowPlacement>(*this, *m_grid);
    m_reports = std::make_unique<ReportActions>(
        *m_store, *m_model, *m_grid, Messages(),
        ReportActions::Hooks{m_environment.reportFolder, m_environment.preview, m_environment.openUrl,
                             m_environment.progress},
        *this);
    m_exchange = std::make_unique<ExchangeActions>(*m_store, Messages(), m_environment.progress, this);
    SetUpControls();
    ConnectControls();

    QString failure;
    m_databaseOpened = OpenDatabase(&failure);
    if (!m_databaseOpened) {
        Messages().Show(failure, ErrorCaption(), Icon::Error);
        return;
    }

    if (!m_environment.clock)
        m_environment.clock = &link::SystemClock::Instance();
    m_driver = m_environment.driverFactory ? m_environment.driverFactory()
                                           : std::make_unique<link::LinuxSerialDriver>(link::PortLocator());
    // A desktop user sets no --port nor VRD_PORT: the window has its own choice.
    if (auto *serial = dynamic_cast<link::LinuxSerialDriver *>(m_driver.get()))
        serial->SetNoAdapterHint(QStringLiteral("подключите адаптер или выберите порт кнопкой «Порт…»"));
    m_inputNumberForm = new TInputNumberForm(this);
    m_loadForm = new TLoadForm(*m_driver, *m_environment.clock, *m_store, Messages(), this);
    QStringList titles;
    for (int c = 0; c < TestsModel::ColumnCount; ++c)
        titles << m_model->headerData(c, Qt::Horizontal).toString();
    m_searchForm = new TSearchForm(titles, [this](const QString &text, int column,
                                                  const std::function<bool()> &keepGoing) {
        using Outcome = TSearchForm::Outcome;
        const int current = m_grid->currentIndex().isValid() ? m_grid->currentIndex().row() : -1;
        bool stopped = false;
        const int row = m_model->FindNext(current, text, column, keepGoing, &stopped);
        if (stopped)
            return Outcome::Stopped;
        if (row < 0)
            return Outcome::NotFound;
        const QModelIndex index = m_model->index(row, column < 0 ? qMax(0, m_grid->currentIndex().column()) : column);
        m_grid->setCurrentIndex(index);
        m_grid->scrollTo(index);
        return Outcome::Found;
    }, this);
}

TMainForm::~TMainForm()
{
    // The dialog owns the device on the driver: gone before the driver is.
    delete m_loadForm;
    m_loadForm = nullptr;
}

void TMainForm::SetUpControls()
{
    const auto glyph = [this](QAbstractButton *button, QStyle::StandardPixmap pixmap) {
        button->setIcon(style()->standardIcon(pixmap));
    };
    glyph(m_ui->LoadBitBtn, QStyle::SP_ArrowDown);
    // "Порт…" under "Загрузить": which adapter the downloads use.
    m_portButton = new QPushButton(QStringLiteral("Порт…"), m_ui->LoadBitBtn->parentWidget());
    m_portButton->setObjectName(QStringLiteral("PortBitBtn"));
    m_portButton->setMinimumSize(m_ui->LoadBitBtn->minimumSize());
    m_portButton->setAutoDefault(false);
    m_portButton->setToolTip(QStringLiteral("Адаптер, через который загружаются журналы терминалов"));
    glyph(m_portButton, QStyle::SP_DriveNetIcon);
    if (auto *box = qobject_cast<QBoxLayout *>(m_ui->LoadBitBtn->parentWidget()->layout()))
        box->insertWidget(box->indexOf(m_ui->LoadBitBtn) + 1, m_portButton);
    setTabOrder(m_ui->LoadBitBtn, m_portButton);
    glyph(m_ui->PrintBitBtn, QStyle::SP_FileDialogDetailedView);
    glyph(m_ui->ExportBitBtn, QStyle::SP_DialogSaveButton);
    glyph(m_ui->ImportBitBtn, QStyle::SP_DialogOpenButton);
    glyph(m_ui->CloseBitBtn, QStyle::SP_DialogCloseButton);
    glyph(m_ui->NumberSpeedButton, QStyle::SP_FileDialogContentsView);
    glyph(m_ui->FilterSpeedButton, QStyle::SP_FileDialogListView);
    glyph(m_ui->FindButton, QStyle::SP_FileDialogContentsView);
    SetMakerLabelHot(false);
    SetUpCardFilter();
    SetUpSummary();
    // A whole date and the calendar button, in this style and font.
    for (QDateEdit *edit : {m_ui->DateTimePicker1, m_ui->DateTimePicker2})
        edit->setMinimumWidth(qMax(81, edit->sizeHint().width()));

    m_grid->setModel(m_model);
    SetUpRowMarkers();
    SetUpStatusBar();
    SetUpTerminals();
    FitDatabaseButtons();
    m_grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_grid->verticalHeader()->setDefaultSectionSize(m_grid->fontMetrics().height() + 6);
    QHeaderView *header = m_grid->horizontalHeader();
    header->setSectionsMovable(true);
    header->setSectionsClickable(true);
    header->setSortIndicator(-1, Qt::AscendingOrder);

    // No smaller than the controls need: the filter's row decides the width.
    setMinimumSize(layout()->minimumSize().expandedTo(QSize(640, 480)));
    m_placement->SizeToColumns();
}

void TMainForm::SetUpStatusBar()
{
    // Under the grid and the buttons: what the last action did to the view.
    m_statusBar = new QStatusBar(this);
    m_statusBar->setObjectName(QStringLiteral("StatusBar"));
    m_statusBar->setSizeGripEnabled(false);
    m_ui->RootLayout->addWidget(m_statusBar, m_ui->RootLayout->rowCount(), 0, 1, 2);
}

void TMainForm::SetUpRowMarkers()
{
    // The rows to print are ticked in the row header; the grid's own
    // selection is only the highlighted current row.
    m_grid->setVerticalHeader(new RowMarkerHeader(m_grid));
    m_grid->verticalHeader()->setVisible(true);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
}

bool TMainForm::MarkerKey(const QKeyEvent &key)
{
    // Space ticks or clears the current row's marker.
    if (key.key() != Qt::Key_Space || key.modifiers() != Qt::NoModifier)
        return false;
    const QModelIndex current = m_grid->currentIndex();
    if (current.isValid())
        m_model->SetMarked(current.row(), !m_model->IsMarked(current.row()));
    return true;
}

void TMainForm::ConnectControls()
{
    connect(m_ui->LoadBitBtn, &QPushButton::clicked, this, &TMainForm::LoadBitBtnClick);
    connect(m_portButton, &QPushButton::clicked, this, &TMainForm::PortBitBtnClick);
    connect(m_ui->PrintBitBtn, &QPushButton::clicked, this, &TMainForm::PrintBitBtnClick);
    connect(m_ui->ExportBitBtn, &QPushButton::clicked, this, &TMainForm::ExportBitBtnClick);
    connect(m_ui->ImportBitBtn, &QPushButton::clicked, this, &TMainForm::ImportBitBtnClick);
    connect(m_ui->CloseBitBtn, &QPushButton::clicked, this, &QWidget::close);
    connect(m_ui->DeviceComboBox, &QComboBox::activated, this, [this] { ApplyFilter(); });
    connect(m_ui->NumberSpeedButton, &QToolButton::clicked, this, &TMainForm::NumberSpeedButtonClick);
    connect(m_ui->FilterSpeedButton, &QToolButton::clicked, this, [this] { ApplyFilter(); });
    connect(m_ui->OnlyResultCheckBox, &QCheckBox::clicked, this, [this] { ApplyFilter(); });
    connect(m_ui->FindButton, &QPushButton::clicked, this, &TMainForm::FindButtonClick);
    connect(m_grid->horizontalHeader(), &QHeaderView::sectionClicked, this, &TMainForm::SortByColumn);
    connect(m_grid, &QTableView::doubleClicked, this, &TMainForm::StatDBGridEhDblClick);
    connect(m_model, &TestsModel::DatabaseFailed, this, &TMainForm::ShowDatabaseError);
    connect(m_model, &QAbstractItemModel::modelReset, this, &TMainForm::ShowRecordCount);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &TMainForm::ShowRecordCount);
    // The maker's name is a link.
    m_ui->URLLabel->installEventFilter(this);
    // A date typed in takes effect at the next query; closing the calendar
    // queries at once.
    m_ui->DateTimePicker1->calendarWidget()->installEventFilter(this);
    m_ui->DateTimePicker2->calendarWidget()->installEventFilter(this);
    // Ctrl+Del and Ctrl+F belong to the grid alone.
    m_grid->installEventFilter(this);
}

int TMainForm::Run(Environment environment)
{
    TMainForm form(std::move(environment));
    if (!form.DatabaseOpened())
        return 1;
    if (auto *boxes = dynamic_cast<seam::QtMessageSeam *>(&form.Messages()))
        boxes->SetParent(&form);
    form.show();
    return QApplication::exec();
}

QString TMainForm::ChosenLocation(const Environment &environment)
{
    if (!environment.databaseLocation.isEmpty())
        return environment.databaseLocation;
    return ConfiguredLocation();
}

bool TMainForm::OpenDatabase(QString *text)
{
    *text = DatabaseOpenFailedText();
    if (m_location.isEmpty()) {
        const QStringList candidates = m_environment.databaseCandidates.isEmpty()
                                           ? SqliteTestStore::Candidates(QCoreApplication::applicationDirPath())
                                           : m_environment.databaseCandidates;
        return OpenFirstCandidate(candidates, text);
    }
    QString reason;
    if (m_store->Open(m_location, &reason))
        return true;
    if (reason.isEmpty())
        return false;
    if (IsServerLocation(m_location)) {
        // A server's refusal is worth its reason (the server, the user, the
        // database it names); the store never puts the password in it.
        *text += QLatin1Char('\n') + reason;
    } else {
        // The file the user named: which one and why (missing, read-only,
        // not a test database), as the store puts it.
        *text = reason;
    }
    return false;
}

bool TMainForm::OpenFirstCandidate(const QStringList &candidates, QString *text)
{
    // The first place that opens wins, silently over the others. When none
    // does, a stat.mdb that is there but will not open is named with its
    // reason; places without one are left unsaid.
    QStringList reasons;
    for (const QString &path : candidates) {
        QString reason;
        if (m_store->Open(path, &reason))
            return true;
        if (QFileInfo(path).isFile() && !reason.isEmpty())
            reasons << reason;
    }
    if (!reasons.isEmpty())
        *text = reasons.join(QLatin1Char('\n'));
    return false;
}

void TMainForm::ShowOpenWarnings()
{
    // A file that holds repeated rows was opened as it is: the user hears it
    // once, over the window that shows those rows.
    const QString note = m_store->OpenNote();
    if (!note.isEmpty())
        Messages().Show(note, InfoCaption(), Icon::Information);
    // So is a file every account of the computer may read: card numbers and
    // results are in it.
    if (!IsServerLocation(m_store->Path())) {
        const QString warning = ReadableByOthersWarning(m_store->Path());
        if (!warning.isEmpty())
            Messages().Show(warning, WarningCaption(), Icon::Warning);
    }
    // And a server's password in a settings file others may read.
    if (m_environment.databaseLocation.isEmpty()) {
        const QString warning = ConfiguredPasswordWarning();
        if (!warning.isEmpty())
            Messages().Show(warning, WarningCaption(), Icon::Warning);
    }
}

void TMainForm::showEvent(QShowEvent *event)
{
    // The activation steps run once, at first display, not each time the
    // window gets the focus back from one of its own dialogs: a return from
    // the download or number dialog must not reset the dates and the filter
    // the user has just set.
    if (!m_activated && m_databaseOpened) {
        m_activated = true;
        FormActivate();
    }
    QWidget::showEvent(event);
}

void TMainForm::FormActivate()
{
    m_placement->Restore();
    m_ui->PrintBitBtn->setEnabled(m_reports->LoadTemplate());
    const QDate today = QDate::currentDate();
    m_ui->DateTimePicker2->setDate(today);
    m_ui->DateTimePicker1->setDate(today.addDays(-6));
    FillDeviceList();
    m_ui->DeviceComboBox->setCurrentIndex(0);
    m_ui->FilterSpeedButton->setChecked(true);
    ApplyFilter();
    ShowOverdueCount();
    WatchStore();
    ShowOpenWarnings();
}

void TMainForm::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The grid has its new width by now (the layout goes first).
    if (m_activated)
        m_placement->Refit();
}

void TMainForm::closeEvent(QCloseEvent *event)
{
    if (!m_databaseOpened) {
        event->accept();
        return;
    }
    if (Messages().Show(QStringLiteral("Выйти из программы?"), ExitCaption(), Icon::Question,
                        Buttons::YesNo)
        != Answer::Yes) {
        event->ignore();
        return;
    }
    m_placement->Save();
    HideSummary();
    m_model->Clear();
    m_reports->UnloadTemplate();
    event->accept();
}

bool TMainForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_grid && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::ControlModifier) {
            DeleteCurrentRow();
            return true;
        }
        if (key->matches(QKeySequence::Find)) {
            FindButtonClick();
            return true;
        }
        if (MarkerKey(*key))
            return true;
    } else if (watched == m_ui->URLLabel) {
        if (event->type() == QEvent::Enter)
            SetMakerLabelHot(true);
        else if (event->type() == QEvent::Leave)
            SetMakerLabelHot(false);
        else if (event->type() == QEvent::MouseButtonRelease)
            QDesktopServices::openUrl(QUrl(kMakerUrl));
    } else if (event->type() == QEvent::Hide
               && (watched == m_ui->DateTimePicker1->calendarWidget()
                   || watched == m_ui->DateTimePicker2->calendarWidget())) {
        // After the picker has taken the clicked date.
        QTimer::singleShot(0, this, &TMainForm::DateChange);
    }
    return QWidget::eventFilter(watched, event);
}

void TMainForm::SetMakerLabelHot(bool hot)
{
    QFont font = m_ui->URLLabel->font();
    font.setUnderline(hot);
    m_ui->URLLabel->setFont(font);
    QPalette palette = m_ui->URLLabel->palette();
    palette.setColor(QPalette::WindowText, hot ? QColor(255, 0, 0) : QColor(0, 0, 255));
    m_ui->URLLabel->setPalette(palette);
}

ViewFilter TMainForm::CurrentFilter() const
{
    ViewFilter filter;
    if (m_ui->DeviceComboBox->currentIndex() > 0)
        filter.DeviceID = m_ui->DeviceComboBox->currentText();
    filter.UseDates = m_ui->FilterSpeedButton->isChecked();
    filter.From = m_ui->DateTimePicker1->date();
    filter.To = m_ui->DateTimePicker2->date();
    filter.ResultsOnly = m_ui->OnlyResultCheckBox->isChecked();
    // A code not written as the log writes it is no card's: no rows.
    const QString card = m_cardEdit->text().trimmed();
    filter.Card = ParseCardCode(card).value_or(card);
    return filter;
}

void TMainForm::FillDeviceList()
{
    m_ui->DeviceComboBox->clear();
    m_ui->DeviceComboBox->addItem(kAllDevices);
    QStringList ids;
    QString error;
    if (!m_store->DeviceIds(&ids, &error)) {
        ShowDatabaseError(error);
        return;
    }
    m_ui->DeviceComboBox->addItems(ids);
}

void TMainForm::ApplyFilter()
{
    m_ui->FilterSpeedButton->setToolTip(m_ui->FilterSpeedButton->isChecked() ? kHintPressed : kHintReleased);
    ShowDateFilterState();
    m_grid->setUpdatesEnabled(false);
    m_sortColumn = -1;
    m_grid->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    m_grid->clearSelection();
    m_model->ClearMarks();
    m_statusBar->clearMessage();
    QString error;
    const bool ok = m_model->SetView(CurrentFilter(), QString(), &error);
    m_grid->setUpdatesEnabled(true);
    if (!ok)
        ShowDatabaseError(error);
}

void TMainForm::ShowDateFilterState()
{
    // Dates that do not apply are greyed; the pickers still open, and picking
    // a date turns the range on again.
    const bool applies = m_ui->FilterSpeedButton->isChecked();
    for (QDateEdit *edit : {m_ui->DateTimePicker1, m_ui->DateTimePicker2}) {
        QPalette palette = edit->parentWidget()->palette();
        if (!applies) {
            for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
                palette.setColor(group, QPalette::Text, palette.color(QPalette::Disabled, QPalette::Text));
        }
        edit->setPalette(palette);
    }
}

void TMainForm::ShowRecordCount()
{
    m_ui->RecordCountLabel->setText(RecordCountText(m_model->rowCount()));
}

QString TMainForm::RecordCountText(int rows)
{
    return QStringLiteral("Записей: ") + QString::number(rows);
}

void TMainForm::SelectDevice(const QString &id)
{
    ShowDevice(id);
    ApplyFilter();
}

void TMainForm::ShowDevice(const QString &id)
{
    int index = m_ui->DeviceComboBox->findText(id, Qt::MatchFixedString);
    if (index < 0) {
        m_ui->DeviceComboBox->addItem(id);
        index = m_ui->DeviceComboBox->count() - 1;
    }
    m_ui->DeviceComboBox->setCurrentIndex(index);
}

void TMainForm::SortByColumn(int column)
{
    m_sortOrder = column == m_sortColumn && m_sortOrder == Qt::AscendingOrder ? Qt::DescendingOrder
                                                                                : Qt::AscendingOrder;
    m_sortColumn = column;
    m_grid->horizontalHeader()->setSortIndicator(column, m_sortOrder);
    // The user's place survives the new order: the same row stays current
    // and is brought into view where it now is.
    const QModelIndex current = m_grid->currentIndex();
    const qint64 key = current.isValid() ? m_model->Key(current.row()) : -1;
    const int currentColumn = current.isValid() ? current.column() : 0;
    m_model->sort(column, m_sortOrder);
    const int row = m_model->RowOfKey(key);
    if (row >= 0) {
        const QModelIndex moved = m_model->index(row, currentColumn);
        m_grid->setCurrentIndex(moved);
        m_grid->scrollTo(moved, QAbstractItemView::PositionAtCenter);
    }
}

void TMainForm::DateChange()
{
    m_ui->FilterSpeedButton->setChecked(true);
    ApplyFilter();
}

void TMainForm::LoadBitBtnClick()
{
    if (m_loadForm->Prepare()) {
        const qint64 before = TerminalRowCount(m_loadForm->DeviceID());
        if (m_loadForm->exec() == QDialog::Accepted)
            ShowDownloadedRows(m_loadForm->DeviceID(), before);
        else if (m_loadForm->StoredRows() > 0)
            ShowNewRows(true);   // a stopped download keeps what it stored
        ShowOverdueCount();
    }
    m_grid->setFocus();
}

void TMainForm::PortBitBtnClick()
{
    TPortForm form(m_environment.serialById.isEmpty() ? QStringLiteral("/dev/serial/by-id") : m_environment.serialById,
                   this);
    form.exec();
    m_grid->setFocus();
}

qint64 TMainForm::TerminalRowCount(const QString &id)
{
    ViewFilter filter;
    filter.DeviceID = id;
    qint64 count = 0;
    QString error;
    return m_store->CountRows(filter, &count, &error) ? count : -1;
}

void TMainForm::ShowDownloadedRows(const QString &id, qint64 before)
{
    // The terminal's rows, and among them those just stored: they are the
    // terminal's last ones stored, and their dates are the terminal's, which
    // may lie before the range shown. The range grows to take them in.
    const qint64 after = TerminalRowCount(id);
    const qint64 stored = before >= 0 && after > before ? after - before : 0;
    QDate oldest, newest;
    if (stored > 0) {
        ViewFilter filter;
        filter.DeviceID = id;
        qint64 seen = 0;
        QString error;
        m_store->ForEachRow(filter, QStringLiteral("Counter DESC"), [&](const TestRow &row) {
            const QDate day = FromOleDate(row.DateTime).date();
            if (!oldest.isValid() || day < oldest)
                oldest = day;
            if (!newest.isValid() || day > newest)
                newest = day;
            return ++seen < stored;
        }, &error);
    }
    bool widened = false;
    if (oldest.isValid() && m_ui->FilterSpeedButton->isChecked()) {
        if (oldest < m_ui->DateTimePicker1->date()) {
            m_ui->DateTimePicker1->setDate(oldest);
            widened = true;
        }
        if (newest > m_ui->DateTimePicker2->date()) {
            m_ui->DateTimePicker2->setDate(newest);
            widened = true;
        }
    }
    SelectDevice(id);
    if (stored > 0) {
        QString text = QStringLiteral("Загружено записей: %1 (%2 – %3).")
                           .arg(stored)
                           .arg(QLocale().toString(oldest, QStringLiteral("dd.MM.yyyy")),
                                QLocale().toString(newest, QStringLiteral("dd.MM.yyyy")));
        if (widened)
            text += QStringLiteral(" Период расширен, чтобы показать их.");
        m_statusBar->showMessage(text);
    }
}

void TMainForm::ShowNewRows(bool added)
{
    // Terminals new to the database join the list (also those whose rows
    // were all known); the view keeps the terminal it shows and runs again,
    // so the new rows show under its filter.
    const QString previous = m_ui->DeviceComboBox->currentText();
    FillDeviceList();
    ShowDevice(previous);
    if (!added)
        return;
    QString error;
    m_grid->setUpdatesEnabled(false);
    const bool ok = m_model->SetView(m_model->Filter(), m_model->OrderBy(), &error);
    m_grid->setUpdatesEnabled(true);
    if (!ok)
        ShowDatabaseError(error);
}

void TMainForm::NumberSpeedButtonClick()
{
    if (m_inputNumberForm->exec() != QDialog::Accepted)
        return;
    // A number that is not in the list is ignored without a word.
    const int index = m_ui->DeviceComboBox->findText(m_inputNumberForm->Text(), Qt::MatchFixedString);
    if (index < 0)
        return;
    m_ui->DeviceComboBox->setCurrentIndex(index);
    ApplyFilter();
}

void TMainForm::FindButtonClick()
{
    m_searchForm->Reset();
    m_searchForm->exec();
    m_grid->setFocus();
}

void TMainForm::DeleteCurrentRow()
{
    const QModelIndex current = m_grid->currentIndex();
    if (!current.isValid())
        return;
    if (Messages().Show(QStringLiteral("Удалить запись?"), ConfirmCaption(), Icon::Question,
                        Buttons::YesNo)
        != Answer::Yes)
        return;
    QString error;
    if (!m_model->DeleteRow(current.row(), &error) && !error.isEmpty())
        ShowDatabaseError(error);
}

void TMainForm::PrintBitBtnClick()
{
    if (m_ui->PrintBitBtn->isEnabled())
        m_reports->PrintRows();
}

void TMainForm::StatDBGridEhDblClick()
{
    if (m_ui->PrintBitBtn->isEnabled())
        m_reports->PrintCurrentRow();
}

void TMainForm::ExportBitBtnClick()
{
    m_exchange->Export(m_model->Filter(), CurrentFilter());
}

void TMainForm::ImportBitBtnClick()
{
    const std::optional<qint64> added = m_exchange->Import();
    if (!added)
        return;
    ShowNewRows(*added != 0);
}

void TMainForm::ShowDatabaseError(const QString &text)
{
    Messages().Show(text, ErrorCaption(), Icon::Error);
}

} // namespace vrd::statistic
