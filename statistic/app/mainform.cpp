#include "mainform.h"

#include "inputnumberform.h"
#include "loadform.h"
#include "reportpreview.h"
#include "searchform.h"
#include "testsmodel.h"

#include "statistic/core/exchangefile.h"
#include "statistic/core/messages.h"
#include "statistic/core/privatefile.h"
#include "statistic/core/sqliteteststore.h"
#include "statistic/core/storefactory.h"
#include "statistic/report/keyrows.h"
#include "statistic/report/storerows.h"

#include "link/clock.h"
#include "link/linuxserialdriver.h"
#include "seam/messageseam.h"
#include "seam/qtmessageseam.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCalendarWidget>
#include <QDateEdit>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLocale>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QKeyEvent>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace vrd::statistic {

namespace {

using Icon = seam::MessageSeam::Icon;
using Buttons = seam::MessageSeam::Buttons;
using Answer = seam::MessageSeam::Answer;

const QString kCaption = QStringLiteral("Статистика ВИРДАН ") + QStringLiteral("0.03");
const QString kHintPressed = QStringLiteral("Показаны записи за выбранный промежуток");
const QString kHintReleased = QStringLiteral("Показать записи за выбранный период");
const QString kAllDevices = QStringLiteral("Все");
const QString kMakerUrl = QStringLiteral("http://www.kvelor.ru/");
const QString kGridLayoutGroup = QStringLiteral("TMainFormStatDBGridEh");

const QString kExchangeFilter = QStringLiteral("Access Data Base (*.mdb)");

// Today's date as the system writes it short, usable as a file name: a
// separator that cannot stand in a name ('/' here, and what other systems
// refuse, since exchange files travel between PCs) becomes '.'.
QString ExportPresetName()
{
    QString name = QLocale().toString(QDate::currentDate(), QLocale::ShortFormat);
    for (QChar &c : name) {
        if (c == u'/' || c == u'\\' || c == u':' || c == u'*' || c == u'?' || c == u'"' || c == u'<'
            || c == u'>' || c == u'|' || c.unicode() < 0x20)
            c = u'.';
    }
    return name + QStringLiteral(".mdb");
}

QSettings Settings()
{
    return QSettings(QStringLiteral("zorvex"), QStringLiteral("StatisticVRD"));
}

// Reads one stored dimension; anything but a whole number leaves it as it was.
int StoredInt(QSettings &settings, const QString &key, int current)
{
    bool ok = false;
    const int value = settings.value(key).toString().trimmed().toInt(&ok);
    return ok ? value : current;
}

QPushButton *GlyphButton(const QString &name, const QString &text, QStyle::StandardPixmap glyph, QWidget *parent)
{
    auto *button = new QPushButton(parent->style()->standardIcon(glyph), text, parent);
    button->setObjectName(name);
    button->setAutoDefault(false);
    return button;
}

} // namespace

TMainForm::TMainForm(Environment environment, QWidget *parent)
    : QWidget(parent), m_environment(std::move(environment)), m_location(ChosenLocation(m_environment))
{
    Q_ASSERT(m_environment.messages);
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(kCaption);

    // The model keeps the store: the engine is chosen before it is made.
    m_store = NewTestStore(m_location);
    m_model = new TestsModel(*m_store, this);
    BuildWindow();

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

void TMainForm::BuildWindow()
{
    // Russian whatever the system's locale: the children inherit it, so the
    // calendars show Russian month and day names like the rest of the window.
    setLocale(QLocale(QLocale::Russian, QLocale::Russia));

    // Right panel: database buttons, the maker, exit.
    auto *rightPanel = new QWidget(this);
    rightPanel->setObjectName(QStringLiteral("RightPanel"));
    rightPanel->setFixedWidth(130);

    auto *dbBox = new QGroupBox(QStringLiteral("База данных"), rightPanel);
    dbBox->setObjectName(QStringLiteral("DataBaseGroupBox"));
    dbBox->setFixedHeight(176);
    m_loadButton = GlyphButton(QStringLiteral("LoadBitBtn"), QStringLiteral("Загрузить"), QStyle::SP_ArrowDown, dbBox);
    m_printButton = GlyphButton(QStringLiteral("PrintBitBtn"), QStringLiteral("Печать"),
                                QStyle::SP_FileDialogDetailedView, dbBox);
    m_exportButton = GlyphButton(QStringLiteral("ExportBitBtn"), QStringLiteral("Экспорт"),
                                 QStyle::SP_DialogSaveButton, dbBox);
    m_importButton = GlyphButton(QStringLiteral("ImportBitBtn"), QStringLiteral("Импорт"),
                                 QStyle::SP_DialogOpenButton, dbBox);
    auto *dbLayout = new QVBoxLayout(dbBox);
    dbLayout->setContentsMargins(14, 4, 14, 8);
    dbLayout->setSpacing(4);
    dbLayout->addWidget(m_loadButton);
    dbLayout->addWidget(m_printButton);
    dbLayout->addSpacing(23);   // printing apart from the exchange of files
    dbLayout->addWidget(m_exportButton);
    dbLayout->addWidget(m_importButton);
    dbLayout->addStretch();
    for (QPushButton *b : {m_loadButton, m_printButton, m_exportButton, m_importButton})
        b->setMinimumSize(85, 25);

    m_urlLabel = new QLabel(QStringLiteral("ООО \"КВЕЛОР\""), rightPanel);
    m_urlLabel->setObjectName(QStringLiteral("URLLabel"));
    m_urlLabel->setCursor(Qt::PointingHandCursor);
    m_urlLabel->setAlignment(Qt::AlignCenter);
    m_urlLabel->installEventFilter(this);
    SetMakerLabelHot(false);

    m_closeButton = GlyphButton(QStringLiteral("CloseBitBtn"), ExitCaption(), QStyle::SP_DialogCloseButton,
                                rightPanel);
    m_closeButton->setFixedSize(85, 25);

    auto *rightLayout = new QVBoxLayout(rightPanel);
    rightLayout->setContentsMargins(0, 0, 0, 25);   // exit 25 px above the bottom
    rightLayout->setSpacing(0);
    rightLayout->addWidget(dbBox);
    rightLayout->addStretch();
    rightLayout->addWidget(m_urlLabel);
    rightLayout->addSpacing(50);   // the maker 100 px above the bottom
    rightLayout->addWidget(m_closeButton, 0, Qt::AlignHCenter);

    // Main panel: filter and grid.
    auto *mainPanel = new QWidget(this);
    mainPanel->setObjectName(QStringLiteral("MainPanel"));

    auto *filterBox = new QGroupBox(QStringLiteral("Фильтр:"), mainPanel);
    filterBox->setObjectName(QStringLiteral("FilterGroupBox"));

    auto *deviceBox = new QGroupBox(QStringLiteral("Прибор:"), filterBox);
    deviceBox->setObjectName(QStringLiteral("DeviceGroupBox"));
    m_deviceCombo = new QComboBox(deviceBox);
    m_deviceCombo->setObjectName(QStringLiteral("DeviceComboBox"));
    m_deviceCombo->setEditable(false);
    m_deviceCombo->setMinimumWidth(88);
    m_deviceCombo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_numberButton = new QToolButton(deviceBox);
    m_numberButton->setObjectName(QStringLiteral("NumberSpeedButton"));
    m_numberButton->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    m_numberButton->setToolTip(QStringLiteral("Ввести номер"));
    m_numberButton->setFixedSize(23, 22);
    auto *deviceLayout = new QHBoxLayout(deviceBox);
    deviceLayout->setContentsMargins(8, 4, 8, 6);
    deviceLayout->addWidget(m_deviceCombo);
    deviceLayout->addWidget(m_numberButton);

    auto *dateBox = new QGroupBox(QStringLiteral("Дата:"), filterBox);
    dateBox->setObjectName(QStringLiteral("DateGroupBox"));
    const auto picker = [dateBox](const QString &name) {
        auto *edit = new QDateEdit(dateBox);
        edit->setObjectName(name);
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        // A whole date and the calendar button, in this style and font.
        edit->setMinimumWidth(qMax(81, edit->sizeHint().width()));
        return edit;
    };
    m_dateFrom = picker(QStringLiteral("DateTimePicker1"));
    m_dateTo = picker(QStringLiteral("DateTimePicker2"));
    m_filterButton = new QToolButton(dateBox);
    m_filterButton->setObjectName(QStringLiteral("FilterSpeedButton"));
    m_filterButton->setCheckable(true);
    m_filterButton->setAutoRaise(true);
    m_filterButton->setIcon(style()->standardIcon(QStyle::SP_FileDialogListView));
    m_filterButton->setFixedSize(23, 24);
    m_filterButton->setToolTip(kHintReleased);
    auto *dateLayout = new QHBoxLayout(dateBox);
    dateLayout->setContentsMargins(8, 4, 8, 6);
    dateLayout->addWidget(new QLabel(QStringLiteral("От:"), dateBox));
    dateLayout->addWidget(m_dateFrom);
    dateLayout->addSpacing(6);
    dateLayout->addWidget(new QLabel(QStringLiteral("до:"), dateBox));
    dateLayout->addWidget(m_dateTo);
    dateLayout->addWidget(m_filterButton);

    m_findButton = GlyphButton(QStringLiteral("FindButton"), QStringLiteral("Поиск"),
                               QStyle::SP_FileDialogContentsView, filterBox);
    m_findButton->setFixedSize(82, 25);

    m_onlyResults = new QCheckBox(QStringLiteral("Только результаты"), filterBox);
    m_onlyResults->setObjectName(QStringLiteral("OnlyResultCheckBox"));

    auto *filterRow = new QHBoxLayout;
    filterRow->addWidget(deviceBox);
    filterRow->addWidget(dateBox);
    filterRow->addSpacing(12);
    filterRow->addWidget(m_findButton, 0, Qt::AlignBottom);
    filterRow->addStretch();
    auto *filterLayout = new QVBoxLayout(filterBox);
    filterLayout->setContentsMargins(6, 2, 6, 4);
    filterLayout->setSpacing(2);
    filterLayout->addLayout(filterRow);
    // The size of the view the grid shows, as the filter left it.
    m_recordCount = new QLabel(filterBox);
    m_recordCount->setObjectName(QStringLiteral("RecordCountLabel"));
    m_recordCount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto *resultsRow = new QHBoxLayout;
    resultsRow->addWidget(m_onlyResults);
    resultsRow->addStretch();
    resultsRow->addWidget(m_recordCount);
    filterLayout->addLayout(resultsRow);

    m_grid = new QTableView(mainPanel);
    m_grid->setObjectName(QStringLiteral("StatDBGridEh"));
    m_grid->setModel(m_model);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setWordWrap(false);
    m_grid->setMouseTracking(true);
    m_grid->verticalHeader()->setVisible(false);
    m_grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_grid->verticalHeader()->setDefaultSectionSize(m_grid->fontMetrics().height() + 6);
    QHeaderView *header = m_grid->horizontalHeader();
    header->setSectionsMovable(true);
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    header->setSortIndicator(-1, Qt::AscendingOrder);
    header->setHighlightSections(false);
    // The last column takes what the window has to spare, and follows it.
    header->setStretchLastSection(true);
    for (int c = 0; c < TestsModel::ColumnCount; ++c)
        header->resizeSection(c, DefaultColumnWidth(c));

    auto *mainLayout = new QVBoxLayout(mainPanel);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->setSpacing(0);
    mainLayout->addWidget(filterBox);
    mainLayout->addWidget(m_grid, 1);

    auto *root = new QHBoxLayout(this);
    root->setContentsMargins(4, 4, 4, 4);
    root->setSpacing(4);
    root->addWidget(mainPanel, 1);
    root->addWidget(rightPanel);

    // No smaller than the controls need: the filter's row decides the width.
    setMinimumSize(root->minimumSize().expandedTo(QSize(640, 480)));
    // Wide enough for every column's longer texts where the screen allows.
    resize(853, 583);
    const int wanted = PreferredWidth();
    const QScreen *screen = this->screen();
    const int room = screen ? screen->availableGeometry().width() : wanted;
    resize(qBound(853, wanted, qMax(853, room)), 583);

    connect(m_loadButton, &QPushButton::clicked, this, &TMainForm::LoadBitBtnClick);
    connect(m_printButton, &QPushButton::clicked, this, &TMainForm::PrintBitBtnClick);
    connect(m_exportButton, &QPushButton::clicked, this, &TMainForm::ExportBitBtnClick);
    connect(m_importButton, &QPushButton::clicked, this, &TMainForm::ImportBitBtnClick);
    connect(m_closeButton, &QPushButton::clicked, this, &QWidget::close);
    connect(m_deviceCombo, &QComboBox::activated, this, [this] { ApplyFilter(); });
    connect(m_numberButton, &QToolButton::clicked, this, &TMainForm::NumberSpeedButtonClick);
    connect(m_filterButton, &QToolButton::clicked, this, [this] { ApplyFilter(); });
    connect(m_onlyResults, &QCheckBox::clicked, this, [this] { ApplyFilter(); });
    connect(m_findButton, &QPushButton::clicked, this, &TMainForm::FindButtonClick);
    connect(header, &QHeaderView::sectionClicked, this, &TMainForm::SortByColumn);
    connect(m_grid, &QTableView::doubleClicked, this, &TMainForm::StatDBGridEhDblClick);
    connect(m_model, &TestsModel::DatabaseFailed, this, &TMainForm::ShowDatabaseError);
    connect(m_model, &QAbstractItemModel::modelReset, this, &TMainForm::ShowRecordCount);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &TMainForm::ShowRecordCount);
    // A date typed in takes effect at the next query; closing the calendar
    // queries at once.
    m_dateFrom->calendarWidget()->installEventFilter(this);
    m_dateTo->calendarWidget()->installEventFilter(this);

    // Ctrl+Del and Ctrl+F belong to the grid alone.
    m_grid->installEventFilter(this);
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
    if (const QScreen *screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - rect().center());
    }
    LoadWindowLayout();
    m_reportLoaded = LoadReportTemplate();
    m_printButton->setEnabled(m_reportLoaded);
    const QDate today = QDate::currentDate();
    m_dateTo->setDate(today);
    m_dateFrom->setDate(today.addDays(-6));
    FillDeviceList();
    m_deviceCombo->setCurrentIndex(0);
    m_filterButton->setChecked(true);
    ApplyFilter();
    // A file that holds repeated rows was opened as it is: the user hears it
    // once, over the window that shows those rows.
    const QString note = m_store->OpenNote();
    if (!note.isEmpty())
        Messages().Show(note, InfoCaption(), Icon::Information);
}

bool TMainForm::LoadReportTemplate()
{
    m_report.reset();
    const QString path = m_environment.reportFolder.isEmpty()
        ? report::ReportTemplate::DefaultPath()
        : QDir(m_environment.reportFolder).filePath(QString::fromLatin1(report::kTemplateFileName));
    // Without a template the program simply does not print; a template that
    // is there but unusable is worth a word, or printing would vanish unexplained.
    if (!QFileInfo::exists(path))
        return false;
    QString error;
    std::optional<report::ReportTemplate> loaded = report::ReportTemplate::Load(path, &error);
    if (!loaded) {
        Messages().Show(error, ErrorCaption(), Icon::Error);
        return false;
    }
    m_report = std::make_unique<report::ReportRenderer>(std::move(*loaded));
    return true;
}

void TMainForm::LoadWindowLayout()
{
    QSettings settings = Settings();
    settings.beginGroup(QStringLiteral("Position"));
    // Each value applies at once, with the current one as its default.
    move(x(), StoredInt(settings, QStringLiteral("Top"), y()));
    move(StoredInt(settings, QStringLiteral("Left"), x()), y());
    resize(StoredInt(settings, QStringLiteral("Width"), width()), height());
    resize(width(), StoredInt(settings, QStringLiteral("Height"), height()));
    settings.endGroup();

    const QByteArray columns = settings.value(kGridLayoutGroup + QStringLiteral("/Columns")).toByteArray();
    if (!columns.isEmpty()) {
        QHeaderView *header = m_grid->horizontalHeader();
        header->restoreState(columns);
        // Order and widths only; the view decides the rest.
        header->setSortIndicator(-1, Qt::AscendingOrder);
        for (int c = 0; c < TestsModel::ColumnCount; ++c) {
            header->setSectionHidden(c, false);
            header->setSectionResizeMode(c, QHeaderView::Interactive);
        }
        header->setStretchLastSection(true);
    }
    FitColumnsToWindow();
}

int TMainForm::PreferredWidth()
{
    if (layout())
        layout()->activate();
    int wanted = width() - GridWidth();   // the buttons' panel, margins, frame and scroll bar
    for (int c = 0; c < TestsModel::ColumnCount; ++c)
        wanted += DefaultColumnWidth(c);
    return wanted;
}

int TMainForm::DefaultColumnWidth(int column) const
{
    const std::optional<TestColumn> shown = TestsModel::ShownColumn(column);
    if (!shown)
        return 0;
    // The titles and the longer values must fit in the grid's bold font.
    QFont bold = m_grid->font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    const TestColumnInfo &info = InfoOf(*shown);
    QString widest = QString::fromLatin1(info.widest);
    if (*shown == TestColumn::Event)
        widest = QStringLiteral("Выход из измерения из-за прерванного выдоха.");
    else if (*shown == TestColumn::Info)
        widest = QStringLiteral("Концентрация: 0.00 мг/л. Код карты: 000-00000.");
    return qMax(info.gridWidth, qMax(metrics.horizontalAdvance(widest) + 12, TitleWidth(column)));
}

int TMainForm::TitleWidth(int column) const
{
    QFont bold = m_grid->font();
    bold.setBold(true);
    // Room for the sort arrow beside the title.
    return QFontMetrics(bold).horizontalAdvance(m_model->headerData(column, Qt::Horizontal).toString()) + 26;
}

int TMainForm::GridWidth() const
{
    // From the grid's own geometry, which is current even before the window
    // is shown (the viewport's follows only with the resize event).
    return m_grid->width() - 2 * m_grid->frameWidth()
           - m_grid->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_grid);
}

void TMainForm::FitColumnsToWindow()
{
    QHeaderView *header = m_grid->horizontalHeader();
    if (layout())
        layout()->activate();
    const int available = GridWidth();
    if (available <= 0)
        return;
    // Columns squeezed to nothing come back to their own width.
    for (int c = 0; c < TestsModel::ColumnCount; ++c)
        if (header->sectionSize(c) < header->minimumSectionSize() * 2)
            header->resizeSection(c, DefaultColumnWidth(c));
    // Saved widths from a wider window: every column but the stretching last
    // one is narrowed alike until the last one is on screen again.
    const int last = header->logicalIndex(TestsModel::ColumnCount - 1);
    const int lastLeast = qMin(TitleWidth(last), available / 4);
    int others = 0;
    for (int c = 0; c < TestsModel::ColumnCount; ++c)
        if (c != last)
            others += header->sectionSize(c);
    // The event texts give way first, down to their title: the short columns
    // (number, date, result) are of no use cut.
    if (others + lastLeast > available && last != TestsModel::EventColumn) {
        const int event = header->sectionSize(TestsModel::EventColumn);
        const int narrower = qMax(TitleWidth(TestsModel::EventColumn), event - (others + lastLeast - available));
        if (narrower < event) {
            header->resizeSection(TestsModel::EventColumn, narrower);
            others -= event - narrower;
        }
    }
    if (others + lastLeast > available) {
        const double scale = static_cast<double>(qMax(0, available - lastLeast)) / others;
        for (int c = 0; c < TestsModel::ColumnCount; ++c)
            if (c != last)
                header->resizeSection(c, qMax(header->minimumSectionSize(),
                                              static_cast<int>(header->sectionSize(c) * scale)));
    }
    // The stretching column keeps a saved width wider than the room left
    // unless it is made narrow first; stretching then fills what remains.
    header->setStretchLastSection(false);
    header->resizeSection(last, lastLeast);
    header->setStretchLastSection(true);
}

void TMainForm::SaveWindowLayout()
{
    QSettings settings = Settings();
    settings.setValue(kGridLayoutGroup + QStringLiteral("/Columns"), m_grid->horizontalHeader()->saveState());
    settings.beginGroup(QStringLiteral("Position"));
    settings.setValue(QStringLiteral("Top"), QString::number(y()));
    settings.setValue(QStringLiteral("Left"), QString::number(x()));
    settings.setValue(QStringLiteral("Width"), QString::number(width()));
    settings.setValue(QStringLiteral("Height"), QString::number(height()));
    settings.endGroup();
    settings.sync();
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
    SaveWindowLayout();
    m_model->Clear();
    if (m_reportLoaded) {
        m_report.reset();
        m_reportLoaded = false;
    }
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
    } else if (watched == m_urlLabel) {
        if (event->type() == QEvent::Enter)
            SetMakerLabelHot(true);
        else if (event->type() == QEvent::Leave)
            SetMakerLabelHot(false);
        else if (event->type() == QEvent::MouseButtonRelease)
            QDesktopServices::openUrl(QUrl(kMakerUrl));
    } else if (event->type() == QEvent::Hide
               && (watched == m_dateFrom->calendarWidget() || watched == m_dateTo->calendarWidget())) {
        // After the picker has taken the clicked date.
        QTimer::singleShot(0, this, &TMainForm::DateChange);
    }
    return QWidget::eventFilter(watched, event);
}

void TMainForm::SetMakerLabelHot(bool hot)
{
    QFont font = m_urlLabel->font();
    font.setUnderline(hot);
    m_urlLabel->setFont(font);
    QPalette palette = m_urlLabel->palette();
    palette.setColor(QPalette::WindowText, hot ? QColor(255, 0, 0) : QColor(0, 0, 255));
    m_urlLabel->setPalette(palette);
}

ViewFilter TMainForm::CurrentFilter() const
{
    ViewFilter filter;
    if (m_deviceCombo->currentIndex() > 0)
        filter.DeviceID = m_deviceCombo->currentText();
    filter.UseDates = m_filterButton->isChecked();
    filter.From = m_dateFrom->date();
    filter.To = m_dateTo->date();
    filter.ResultsOnly = m_onlyResults->isChecked();
    return filter;
}

void TMainForm::FillDeviceList()
{
    m_deviceCombo->clear();
    m_deviceCombo->addItem(kAllDevices);
    QStringList ids;
    QString error;
    if (!m_store->DeviceIds(&ids, &error)) {
        ShowDatabaseError(error);
        return;
    }
    m_deviceCombo->addItems(ids);
}

void TMainForm::ApplyFilter()
{
    m_filterButton->setToolTip(m_filterButton->isChecked() ? kHintPressed : kHintReleased);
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
    m_recordCount->setText(RecordCountText(m_model->rowCount()));
}

QString TMainForm::RecordCountText(int rows)
{
    return QStringLiteral("Записей: ") + QString::number(rows);
}

void TMainForm::SelectDevice(const QString &id)
{
    int index = m_deviceCombo->findText(id, Qt::MatchFixedString);
    if (index < 0) {
        m_deviceCombo->addItem(id);
        index = m_deviceCombo->count() - 1;
    }
    m_deviceCombo->setCurrentIndex(index);
    ApplyFilter();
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
    m_filterButton->setChecked(true);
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
    const int index = m_deviceCombo->findText(m_inputNumberForm->Text(), Qt::MatchFixedString);
    if (index < 0)
        return;
    m_deviceCombo->setCurrentIndex(index);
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

PrintJob TMainForm::BuildPrintJob(bool currentRowOnly) const
{
    PrintJob job;
    if (currentRowOnly) {
        job.source = PrintJob::Source::CurrentRow;
        job.options.pageFooter = false;
        const QModelIndex current = m_grid->currentIndex();
        if (current.isValid())
            job.keys = {m_model->Key(current.row())};
        return job;
    }
    const QModelIndexList selected = m_grid->selectionModel()->selectedRows();
    if (selected.isEmpty()) {
        job.source = PrintJob::Source::View;
        job.filter = m_model->Filter();
        job.orderBy = m_model->OrderBy();
        return job;
    }
    job.source = PrintJob::Source::Selection;
    for (const QModelIndex &index : selected) {
        job.gridRows << index.row();
        job.keys << m_model->Key(index.row());
    }
    return job;
}

std::unique_ptr<report::ReportRows> TMainForm::JobRows(const PrintJob &job)
{
    switch (job.source) {
    case PrintJob::Source::View:
        return std::make_unique<report::StoreRows>(*m_store, job.filter, job.orderBy);
    case PrintJob::Source::CurrentRow:
        return std::make_unique<report::KeyRows>(*m_store, job.keys);
    case PrintJob::Source::Selection:
        break;
    }
    // The cursor visits each selected row as it is printed; the caller puts
    // it back on its own row afterwards.
    return std::make_unique<report::KeyRows>(*m_store, job.keys, [this, rows = job.gridRows](int index) {
        if (index < 0 || index >= rows.size() || rows[index] >= m_model->rowCount())
            return;
        const int column = qMax(0, m_grid->currentIndex().column());
        m_grid->selectionModel()->setCurrentIndex(m_model->index(rows[index], column),
                                                  QItemSelectionModel::NoUpdate);
    });
}

report::RenderResult TMainForm::PaintJob(QPagedPaintDevice *device, const PrintJob &job, QString *error, int *pages)
{
    if (!m_report)
        return report::RenderResult::Failed;
    std::unique_ptr<report::ReportRows> rows = JobRows(job);
    return m_report->Paint(device, *rows, job.options, error, pages);
}

ProgressSeam &TMainForm::Progress() const
{
    if (m_environment.progress)
        return *m_environment.progress;
    if (!m_dialogProgress)
        m_dialogProgress = std::make_unique<DialogProgress>(const_cast<TMainForm *>(this));
    return *m_dialogProgress;
}

bool TMainForm::OpenUrl(const QUrl &url)
{
    if (m_environment.openUrl)
        return m_environment.openUrl(url);
    return QDesktopServices::openUrl(url);
}

void TMainForm::ExportJobToPdf(const PrintJob &job)
{
    ExportJob(job, {QStringLiteral("Экспорт в PDF"), QStringLiteral("StatsticVRD.pdf"),
                    QStringLiteral("Документ PDF (*.pdf)"), QStringLiteral("pdf")},
              [](const report::ReportRenderer &r, const QString &path, report::ReportRows &rows,
                 const report::RenderOptions &options, QString *error, const report::Progress &progress) {
                  return r.WritePdf(path, rows, options, error, nullptr, progress);
              });
}

void TMainForm::ExportJobToSpreadsheet(const PrintJob &job)
{
    ExportJob(job, {QStringLiteral("Экспорт в таблицу"), QStringLiteral("StatsticVRD.xlsx"),
                    QStringLiteral("Книга Excel (*.xlsx)"), QStringLiteral("xlsx")},
              [](const report::ReportRenderer &r, const QString &path, report::ReportRows &rows,
                 const report::RenderOptions &options, QString *error, const report::Progress &progress) {
                  return r.WriteXlsx(path, rows, options, error, nullptr, progress);
              });
}

void TMainForm::ExportJob(const PrintJob &job, const ExportTarget &target, ExportWriter write)
{
    if (!m_report)
        return;
    const QString path = Messages().SaveFileName(target.caption, target.name, target.filter, target.suffix);
    if (path.isEmpty())
        return;
    std::unique_ptr<report::ReportRows> rows = JobRows(job);
    QString error;
    report::RenderResult result;
    {
        ProgressRun run(Progress(), target.caption + QStringLiteral("…"));
        result = write(*m_report, path, *rows, job.options, &error, run.Callback());
    }
    if (result == report::RenderResult::Failed) {
        Messages().Show(error, ErrorCaption(), Icon::Error);
    } else if (result == report::RenderResult::Done && !OpenUrl(QUrl::fromLocalFile(path))) {
        // Nothing on this desktop opens the file: say at least where it is.
        Messages().Show(QStringLiteral("Файл сохранён: %1\nПрограмма для его открытия не найдена.")
                            .arg(QDir::toNativeSeparators(path)),
                        InfoCaption(), Icon::Information);
    }
}

void TMainForm::PrintPreviewed(const report::ReportRenderer &renderer, report::ReportRows &rows,
                               const report::Pagination &pagination)
{
    // The system's default printer; the template decides paper and orientation.
    QPrinter printer(QPrinter::HighResolution);
    renderer.ApplyPageLayout(&printer);
    QPrintDialog dialog(&printer, QApplication::activeModalWidget() ? QApplication::activeModalWidget() : this);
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
        ProgressRun run(Progress(), QStringLiteral("Печать…"));
        result = renderer.PaintPages(&printer, rows, pagination, first, last, &error, run.Callback());
    }
    if (result == report::RenderResult::Cancelled)
        printer.abort();
    else if (result == report::RenderResult::Failed)
        Messages().Show(error, ErrorCaption(), Icon::Error);
}

void TMainForm::ShowPreview(const PrintJob &job)
{
    if (m_environment.preview) {
        m_environment.preview(job);
        return;
    }
    // Only the pages are laid out here; each page is painted when it is
    // looked at, so a view of any size opens at once.
    std::unique_ptr<report::ReportRows> rows = JobRows(job);
    report::Pagination pagination;
    QString error;
    bool laidOut = false;
    {
        ProgressRun run(Progress(), QStringLiteral("Подготовка отчёта…"));
        laidOut = m_report->Paginate(*rows, job.options, &pagination, run.Callback(), &error);
    }
    if (!laidOut) {
        if (!error.isEmpty())
            Messages().Show(error, ErrorCaption(), Icon::Error);
        return;   // cancelled or failed: no preview
    }
    ReportPreview dialog(*m_report, *rows, std::move(pagination), this);
    // One message per preview is enough.
    connect(&dialog, &ReportPreview::PageFailed, this,
            [this](const QString &text) { Messages().Show(text, ErrorCaption(), Icon::Error); },
            Qt::QueuedConnection);
    QToolBar *bar = dialog.ToolBar();
    bar->addSeparator();
    const auto add = [&](const char *name, QStyle::StandardPixmap icon, const QString &text, const QString &tip,
                         const std::function<void()> &run) {
        QAction *action = bar->addAction(style()->standardIcon(icon), text);
        action->setObjectName(QString::fromLatin1(name));
        action->setToolTip(tip);
        connect(action, &QAction::triggered, &dialog, run);
        if (auto *button = qobject_cast<QToolButton *>(bar->widgetForAction(action)))
            button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    };
    add("PrintAction", QStyle::SP_FileDialogDetailedView, QStringLiteral("Печать"), QStringLiteral("Печать"),
        [&] { PrintPreviewed(*m_report, *rows, dialog.Pages()); });
    add("PdfExportAction", QStyle::SP_DialogSaveButton, QStringLiteral("PDF"), QStringLiteral("Экспорт в PDF"),
        [&] { ExportJobToPdf(job); });
    add("XlsExportAction", QStyle::SP_FileDialogListView, QStringLiteral("Excel"),
        QStringLiteral("Экспорт в таблицу"), [&] { ExportJobToSpreadsheet(job); });
    dialog.exec();
}

void TMainForm::RunPrintJob(const PrintJob &job)
{
    // The grid stays still while the report runs over its rows; the cursor
    // ends where it was, whatever the report did with it.
    const QModelIndex current = m_grid->currentIndex();
    const int row = current.row();
    const int column = qMax(0, current.column());
    m_grid->setEnabled(false);
    ShowPreview(job);
#ifdef __GLIBC__
    // The preview's pictures and rows are freed; hand the memory back to the
    // system rather than keep it in the allocator's free lists.
    malloc_trim(0);
#endif
    if (row >= 0 && row < m_model->rowCount())
        m_grid->selectionModel()->setCurrentIndex(m_model->index(row, column), QItemSelectionModel::NoUpdate);
    m_grid->setEnabled(true);
    m_grid->setFocus();
}

void TMainForm::PrintBitBtnClick()
{
    if (!m_report || !m_printButton->isEnabled())
        return;
    // A template without the page footer prints nothing, without a word.
    if (!m_report->Template().HasPageFooter())
        return;
    RunPrintJob(BuildPrintJob(false));
}

void TMainForm::StatDBGridEhDblClick()
{
    if (!m_report || !m_printButton->isEnabled() || !m_report->Template().HasPageFooter())
        return;
    const PrintJob job = BuildPrintJob(true);
    if (job.keys.isEmpty())
        return;
    RunPrintJob(job);
}

void TMainForm::ExportBitBtnClick()
{
    using statistic::ExchangeFile;
    bool hasRows = false;
    QString error;
    if (!m_store->HasRows(m_model->Filter(), &hasRows, &error)) {
        ShowDatabaseError(error);
        return;
    }
    if (!hasRows) {
        Messages().Show(ExchangeFile::NoDataMessage(), ErrorCaption(), Icon::Error);
        return;
    }
    const QString path = Messages().SaveFileName(QStringLiteral("Экспорт данных из базы"), ExportPresetName(),
                                                 kExchangeFilter, QStringLiteral("mdb"));
    if (path.isEmpty())
        return;
    // The date range and the terminal as the controls stand; results-only is
    // not part of an export.
    const ExchangeFile::ExportResult result = ExchangeFile::Export(*m_store, path, CurrentFilter());
    if (!result.ok) {
        QString text = result.error;
        if (result.cannotCreate && !result.detail.isEmpty())
            text += QLatin1Char('\n') + result.detail;
        Messages().Show(text, ErrorCaption(), result.cannotCreate ? Icon::Warning : Icon::Error);
        return;
    }
    Messages().Show(ExchangeFile::ExportedMessage(result.rows), InfoCaption(), Icon::Information);
}

void TMainForm::ImportBitBtnClick()
{
    using statistic::ExchangeFile;
    const QString path = Messages().OpenFileName(QStringLiteral("Импорт файлов в базу"), kExchangeFilter);
    if (path.isEmpty())
        return;
    const ExchangeFile::ImportResult result = ExchangeFile::Import(*m_store, path);
    if (!result.ok) {
        Messages().Show(result.error, ErrorCaption(), Icon::Warning);
        return;
    }
    Messages().Show(ExchangeFile::ImportedMessage(result.total, result.added), InfoCaption(),
                    Icon::Information);

    // Terminals that came only from the file join the list; the view keeps
    // the terminal it shows.
    const QString previous = m_deviceCombo->currentText();
    FillDeviceList();
    int index = m_deviceCombo->findText(previous, Qt::MatchFixedString);
    if (index < 0) {
        m_deviceCombo->addItem(previous);
        index = m_deviceCombo->count() - 1;
    }
    m_deviceCombo->setCurrentIndex(index);

    if (result.added != 0) {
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
