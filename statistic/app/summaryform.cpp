/*
 * A window that sums up the main window's current view. Grouping changes and main-model resets or
 * removals call ScheduleRefresh, which merges them into one deferred Refresh and only while the
 * window is visible. Refresh hands the filter and grouping to a SummaryCounter on another thread.
 * Counted receives the answer and, on failure, counts again synchronously on the main window's
 * store, then ShowFigures fills the table, chart, title and scope line. The figures are kept
 * together with the filter and grouping they were counted under, and double clicks, titles and the
 * print, PDF and Excel exports all use those, not the combo's current choice.
 */
#include "summaryform.h"

#include "mainform.h"
#include "reportactions.h"
#include "summarychart.h"
#include "summarycounter.h"
#include "testsmodel.h"

#include "statistic/core/messages.h"
#include "statistic/core/privatefile.h"
#include "statistic/report/reportrenderer.h"

#include "seam/messageseam.h"

#include <QApplication>
#include <QBoxLayout>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QGraphicsScene>
#include <QHeaderView>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>

#include <memory>

namespace vrd::statistic {

namespace {

// One entry per grouping: the text in the combo and the words after "Сводка " in the title.
struct GroupingChoice {
    SummaryGrouping grouping;
    const char *item;    // in the grouping list
    const char *title;   // after "Сводка "
};

constexpr GroupingChoice kChoices[] = {
    {SummaryGrouping::Day, "по дням", "по дням"},
    {SummaryGrouping::Week, "по неделям", "по неделям"},
    {SummaryGrouping::Month, "по месяцам", "по месяцам"},
    {SummaryGrouping::Hour, "по часам суток", "по часам суток"},
    {SummaryGrouping::Terminal, "по приборам", "по приборам"},
    {SummaryGrouping::Card, "по картам", "по картам (больше всего результатов выше порога — первыми)"},
};

// A grouping missing from the table falls back to the first entry, by day.
const GroupingChoice &ChoiceOf(SummaryGrouping grouping)
{
    for (const GroupingChoice &choice : kChoices)
        if (choice.grouping == grouping)
            return choice;
    return kChoices[0];
}

// The chart drawn into a rectangle of a page: laid out at a screen's size and
// scaled, so that its texts keep their proportions at any resolution.
void PaintChart(const QList<SummaryRow> &rows, SummaryGrouping grouping, QPainter &painter, const QRectF &target)
{
    // The width is fixed at 1100 logical units and the height follows the target's proportions: a
    // 500×250 target lays out at 1100×550 and is scaled down on render.
    const QSizeF logical(1100, 1100 * target.height() / target.width());
    // The scene is local, so it and the chart it owns are destroyed when painting ends.
    QGraphicsScene scene;
    QChart *chart = NewSummaryChart(rows, grouping);
    scene.addItem(chart);   // the scene owns it
    chart->setGeometry(QRectF(QPointF(0, 0), logical));
    // With no background, the page shows through behind the chart.
    chart->setBackgroundVisible(false);
    scene.render(&painter, target, QRectF(QPointF(0, 0), logical));
}

} // namespace

TSummaryForm::TSummaryForm(TMainForm &main, QWidget *parent) : QWidget(parent, Qt::Window), m_main(main)
{
    setObjectName(QStringLiteral("SummaryForm"));
    setWindowTitle(QStringLiteral("Сводка"));

    m_grouping = new QComboBox(this);
    m_grouping->setObjectName(QStringLiteral("GroupingComboBox"));
    for (const GroupingChoice &choice : kChoices)
        m_grouping->addItem(QString::fromUtf8(choice.item), int(choice.grouping));
    auto *groupingLabel = new QLabel(QStringLiteral("Группировка:"), this);
    groupingLabel->setBuddy(m_grouping);
    m_scope = new QLabel(this);
    m_scope->setObjectName(QStringLiteral("ScopeLabel"));
    m_scope->setTextInteractionFlags(Qt::TextSelectableByMouse);

    const auto button = [this](const char *name, const QString &text, QStyle::StandardPixmap icon,
                               const QString &tip, void (TSummaryForm::*click)()) {
        auto *pushButton = new QPushButton(style()->standardIcon(icon), text, this);
        pushButton->setObjectName(QString::fromLatin1(name));
        pushButton->setToolTip(tip);
        // Without auto-default, Enter in the window does not press one of these buttons.
        pushButton->setAutoDefault(false);
        connect(pushButton, &QPushButton::clicked, this, click);
        return pushButton;
    };
    QPushButton *print = button("SummaryPrintButton", QStringLiteral("Печать…"), QStyle::SP_FileDialogDetailedView,
                                QStringLiteral("Печать таблицы и графика"), &TSummaryForm::PrintClick);
    QPushButton *pdf = button("SummaryPdfButton", QStringLiteral("PDF…"), QStyle::SP_DialogSaveButton,
                              QStringLiteral("Экспорт таблицы и графика в PDF"), &TSummaryForm::PdfClick);
    QPushButton *xlsx = button("SummaryXlsxButton", QStringLiteral("Excel…"), QStyle::SP_FileDialogListView,
                               QStringLiteral("Экспорт таблицы и графика в таблицу Excel"),
                               &TSummaryForm::SpreadsheetClick);

    auto *top = new QHBoxLayout;
    top->addWidget(groupingLabel);
    top->addWidget(m_grouping);
    top->addSpacing(12);
    top->addWidget(m_scope, 1);
    top->addWidget(print);
    top->addWidget(pdf);
    top->addWidget(xlsx);

    m_chart = new QChartView(this);
    m_chart->setObjectName(QStringLiteral("SummaryChart"));
    m_chart->setRenderHint(QPainter::Antialiasing);
    m_chart->setMinimumHeight(220);

    // The Day titles only fix the column count at start; ShowFigures sets the header labels of
    // each grouping it shows.
    const QStringList titles = SummaryTitles(SummaryGrouping::Day);
    m_table = new QTableWidget(0, int(titles.size()), this);
    m_table->setObjectName(QStringLiteral("SummaryTable"));
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->verticalHeader()->setVisible(false);
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 6);
    m_table->horizontalHeader()->setDefaultAlignment(Qt::Alignment(Qt::AlignCenter | Qt::TextWordWrap));
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_table->horizontalHeader()->setMinimumHeight(2 * m_table->fontMetrics().height() + 10);
    m_table->setToolTip(QStringLiteral("Двойной щелчок по дню, неделе, месяцу, прибору или карте — "
                                       "показать эти записи в главном окне"));
    // The table is not sorted, so the clicked row index is also the row's index in m_rows.
    connect(m_table, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { ShowInMainWindow(row); });

    auto *splitter = new QSplitter(Qt::Vertical, this);
    splitter->addWidget(m_chart);
    splitter->addWidget(m_table);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    splitter->setSizes({380, 220});
    splitter->setChildrenCollapsible(false);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("SummaryStatus"));

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(splitter, 1);
    layout->addWidget(m_status);
    resize(960, 640);

    connect(m_grouping, &QComboBox::currentIndexChanged, this, [this] { ScheduleRefresh(); });
    // The main window's view changed: its filters, new or deleted rows.
    TestsModel *model = m_main.Model();
    // Only a reset or a removal of rows in the main model triggers a new count here.
    connect(model, &QAbstractItemModel::modelReset, this, &TSummaryForm::ScheduleRefresh);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &TSummaryForm::ScheduleRefresh);
}

TSummaryForm::~TSummaryForm() = default;

SummaryGrouping TSummaryForm::Grouping() const
{
    // This is the combo's choice, which can differ from m_shownGrouping until its count arrives.
    return SummaryGrouping(m_grouping->currentData().toInt());
}

void TSummaryForm::SetGrouping(SummaryGrouping grouping)
{
    m_grouping->setCurrentIndex(m_grouping->findData(int(grouping)));
}

void TSummaryForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Changes made while hidden only marked the window stale; showing it counts them once.
    if (m_stale)
        ScheduleRefresh();
}

void TSummaryForm::ScheduleRefresh()
{
    // The window is marked stale even when hidden or already scheduled, so showEvent or the
    // pending callback still counts it.
    m_stale = true;
    if (!isVisible() || m_pending)
        return;
    m_pending = true;
    // A zero-delay shot runs after the current events. A reset and a removal in the same moment
    // therefore give one Refresh.
    QTimer::singleShot(0, this, [this] {
        m_pending = false;
        // If the window was hidden meanwhile, m_stale stays set and showEvent counts on the next
        // show.
        if (isVisible())
            Refresh();
    });
}

void TSummaryForm::Refresh()
{
    // The flag is cleared first: a view change during the count sets it again and schedules a
    // newer count, which replaces this one in the counter.
    m_stale = false;
    // The filter and grouping are taken now and carried through the callback, so the shown figures
    // stay paired with the filter they were counted under.
    const ViewFilter filter = m_main.Model()->Filter();
    const SummaryGrouping grouping = Grouping();
    // A year by day over a million rows takes about a third of a second:
    // counted beside, the windows paint and answer meanwhile.
    if (!m_counter)
        m_counter = std::make_unique<SummaryCounter>(m_main.OpenedLocation(), this);
    m_counting = true;
    m_status->setText(QStringLiteral("Подсчёт…"));
    setCursor(Qt::BusyCursor);
    // The counter runs this callback on the form's thread, as the form is its receiver.
    m_counter->Count(filter, grouping, [this, filter, grouping](bool counted, const QList<SummaryRow> &rows,
                                                                const QString &error) {
        Counted(filter, grouping, counted, rows, error);
    });
}

void TSummaryForm::Counted(const ViewFilter &filter, SummaryGrouping grouping, bool counted,
                           QList<SummaryRow> rows, const QString &error)
{
    m_counting = false;
    unsetCursor();
    QString failure = error;
    if (!counted) {
        // The fallback blocks the GUI thread, so the wait cursor is shown for its length.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        rows.clear();
        counted = m_main.Store().Summary(filter, grouping, &rows, &failure);
        QApplication::restoreOverrideCursor();
    }
    if (!counted) {
        m_status->setText(QStringLiteral("Сводка не получена."));
        // On failure the previous table and chart stay as they were.
        m_main.Messages().Show(failure, ErrorCaption(), seam::MessageSeam::Icon::Error);
        return;
    }
    ShowFigures(filter, grouping, std::move(rows));
}

void TSummaryForm::ShowFigures(const ViewFilter &filter, SummaryGrouping grouping, QList<SummaryRow> rows)
{
    m_filter = filter;
    m_shownGrouping = grouping;
    m_rows = std::move(rows);

    // Repaints are held off while every cell is replaced.
    m_table->setUpdatesEnabled(false);
    m_table->clearContents();
    m_table->setRowCount(int(m_rows.size()));
    m_table->setHorizontalHeaderLabels(SummaryTitles(grouping));
    for (int r = 0; r < m_rows.size(); ++r) {
        const QStringList cells = SummaryCells(m_rows[r]);
        for (int c = 0; c < cells.size(); ++c) {
            auto *item = new QTableWidgetItem(cells[c]);
            // The key column is left-aligned and the figures right-aligned.
            item->setTextAlignment(Qt::Alignment((c == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter));
            m_table->setItem(r, c, item);
        }
    }
    m_table->setUpdatesEnabled(true);

    QChart *old = m_chart->chart();
    m_chart->setChart(NewSummaryChart(m_rows, grouping));
    // The old chart is deleted only after the view holds the new one, so the view never points at
    // a deleted chart.
    delete old;

    setWindowTitle(Title());
    m_scope->setText(ScopeLines().join(QStringLiteral(";  ")));
    m_status->setText(m_rows.isEmpty() ? QStringLiteral("Нет записей за выбранный период.")
                                       : QStringLiteral("Строк: %1").arg(m_rows.size()));
}

void TSummaryForm::ShowInMainWindow(int row)
{
    // Guards indexes that fall outside the shown rows.
    if (row < 0 || row >= m_rows.size())
        return;
    const SummaryRow &picked = m_rows[row];
    switch (m_shownGrouping) {
    case SummaryGrouping::Day:
    case SummaryGrouping::Week:
    case SummaryGrouping::Month:
        // A period row without a start date has no range to show.
        if (!picked.From.isValid())
            return;
        m_main.ShowPeriod(picked.From, picked.To);
        break;
    case SummaryGrouping::Terminal:
        m_main.SelectDevice(picked.Key);
        break;
    case SummaryGrouping::Card:
        m_main.ShowCard(picked.Key);
        break;
    case SummaryGrouping::Hour:
        return;   // an hour of every day: no view of the main window shows it
    }
    // The main window is brought forward only when it was given something to show.
    m_main.raise();
    m_main.activateWindow();
}

QString TSummaryForm::Title() const
{
    // The title follows the grouping that was shown, not the combo's.
    return QStringLiteral("Сводка ") + QString::fromUtf8(ChoiceOf(m_shownGrouping).title);
}

QStringList TSummaryForm::ScopeLines() const
{
    const report::ReportScope scope = report::ReportScope::Of(m_filter);
    QStringList lines{QStringLiteral("Период: ") + scope.period, QStringLiteral("Приборы: ") + scope.terminals};
    // The card and results-only lines appear only when the filter sets them.
    if (!m_filter.Card.isEmpty())
        lines << QStringLiteral("Карта: ") + m_filter.Card;
    if (m_filter.ResultsOnly)
        lines << QStringLiteral("только результаты");
    return lines;
}

report::SummaryDocument TSummaryForm::Document() const
{
    report::SummaryDocument document;
    document.title = Title();
    document.scope = ScopeLines();
    document.grouping = m_shownGrouping;
    document.rows = m_rows;
    // The painter copies the rows and grouping, so the document still draws after the form's
    // figures change.
    document.paintChart = [rows = m_rows, grouping = m_shownGrouping](QPainter &painter, const QRectF &target) {
        PaintChart(rows, grouping, painter, target);
    };
    return document;
}

void TSummaryForm::PrintClick()
{
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(QStringLiteral("Печать"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Printed to a file: made owner-only before the printer opens it by name.
    QString error;
    PrepareFileForWriter(printer.outputFileName(), &error);
    error.clear();
    // The error is cleared first, so the message carries only what PaintSummary reports.
    if (!report::PaintSummary(&printer, Document(), &error))
        m_main.Messages().Show(QStringLiteral("Печать сводки: ") + error, ErrorCaption(),
                               seam::MessageSeam::Icon::Error);
}

void TSummaryForm::PdfClick()
{
    // The document is built from the figures on screen before the export begins.
    const report::SummaryDocument document = Document();
    m_main.Reports().ExportFile(ReportActions::PdfTarget(QStringLiteral("Сводка.pdf")),
                                [&](const QString &path, QString *error) {
                                    return report::WriteSummaryPdf(path, document, error);
                                });
}

void TSummaryForm::SpreadsheetClick()
{
    const report::SummaryDocument document = Document();
    m_main.Reports().ExportFile(ReportActions::SpreadsheetTarget(QStringLiteral("Сводка.xlsx")),
                                [&](const QString &path, QString *error) {
                                    return report::WriteSummaryXlsx(path, document, error);
                                });
}

} // namespace vrd::statistic
