#include "mainform.h"

#include "exchangeactions.h"
#include "inputnumberform.h"
#include "loadform.h"
#include "reportactions.h"
#include "searchform.h"
#include "testsmodel.h"
#include "ui_mainform.h"
#include "windowplacement.h"

#include "statistic/core/eventtexts.h"
#include "statistic/core/messages.h"
#include "statistic/core/sqliteteststore.h"
#include "statistic/core/storefactory.h"

#include "link/clock.h"
#include "link/linuxserialdriver.h"
#include "seam/messageseam.h"
#include "seam/qtmessageseam.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCloseEvent>
#include <QLineEdit>
#include <QDesktopServices>
#include <QHeaderView>
#include <QKeyEvent>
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
    m_exchange = std::make_unique<ExchangeActions>(*m_store, Messages());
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
    m_inputNumberForm = new TInputNumberForm(this);
    m_loadForm = new TLoadForm(*m_driver, *m_environment.clock, *m_store, Messages(), this);
    QStringList titles;
    for (int c = 0; c < TestsModel::ColumnCount; ++c)
        titles << m_model->headerData(c, Qt::Horizontal).toString();
    m_searchForm = new TSearchForm(titles, [this](const QString &text, int column) {
        const int from = m_grid->currentIndex().isValid() ? m_grid->currentIndex().row() + 1 : 0;
        const int row = m_model->FindNext(from, text, column);
        if (row < 0)
            return false;
        const QModelIndex index = m_model->index(row, column < 0 ? qMax(0, m_grid->currentIndex().column()) : column);
        m_grid->setCurrentIndex(index);
        m_grid->scrollTo(index);
        return true;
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
    glyph(m_ui->PrintBitBtn, QStyle::SP_FileDialogDetailedView);
    glyph(m_ui->ExportBitBtn, QStyle::SP_DialogSaveButton);
    glyph(m_ui->ImportBitBtn, QStyle::SP_DialogOpenButton);
    glyph(m_ui->CloseBitBtn, QStyle::SP_DialogCloseButton);
    glyph(m_ui->NumberSpeedButton, QStyle::SP_FileDialogContentsView);
    glyph(m_ui->FilterSpeedButton, QStyle::SP_FileDialogListView);
    glyph(m_ui->FindButton, QStyle::SP_FileDialogContentsView);
    SetMakerLabelHot(false);
    SetUpCardFilter();
    // A whole date and the calendar button, in this style and font.
    for (QDateEdit *edit : {m_ui->DateTimePicker1, m_ui->DateTimePicker2})
        edit->setMinimumWidth(qMax(81, edit->sizeHint().width()));

    m_grid->setModel(m_model);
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

void TMainForm::ConnectControls()
{
    connect(m_ui->LoadBitBtn, &QPushButton::clicked, this, &TMainForm::LoadBitBtnClick);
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
        // Failures at single places are not reported: only "none at all" is.
        return m_store->OpenFirst(candidates, nullptr, nullptr);
    }
    QString reason;
    if (m_store->Open(m_location, &reason))
        return true;
    // A server's refusal is worth its reason (the server, the user, the
    // database it names); the store never puts the password in it.
    if (IsServerLocation(m_location) && !reason.isEmpty())
        *text += QLatin1Char('\n') + reason;
    return false;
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
    // A file that holds repeated rows was opened as it is: the user hears it
    // once, over the window that shows those rows.
    const QString note = m_store->OpenNote();
    if (!note.isEmpty())
        Messages().Show(note, InfoCaption(), Icon::Information);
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
    m_grid->setUpdatesEnabled(false);
    m_sortColumn = -1;
    m_grid->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    m_grid->clearSelection();
    QString error;
    const bool ok = m_model->SetView(CurrentFilter(), QString(), &error);
    m_grid->setUpdatesEnabled(true);
    if (!ok)
        ShowDatabaseError(error);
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
    if (m_loadForm->Prepare() && m_loadForm->exec() == QDialog::Accepted)
        SelectDevice(m_loadForm->DeviceID());
    m_grid->setFocus();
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
    // Terminals that came only from the file join the list; the view keeps
    // the terminal it shows.
    const QString previous = m_ui->DeviceComboBox->currentText();
    FillDeviceList();
    ShowDevice(previous);
    if (*added != 0) {
        // The same statement again, so the new rows show under the current filter.
        QString error;
        m_grid->setUpdatesEnabled(false);
        const bool ok = m_model->SetView(m_model->Filter(), m_model->OrderBy(), &error);
        m_grid->setUpdatesEnabled(true);
        if (!ok)
            ShowDatabaseError(error);
    }
}

void TMainForm::ShowDatabaseError(const QString &text)
{
    Messages().Show(text, ErrorCaption(), Icon::Error);
}

} // namespace vrd::statistic
