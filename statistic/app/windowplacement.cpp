#include "windowplacement.h"

#include "testsmodel.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QLayout>
#include <QScreen>
#include <QSettings>
#include <QStyle>
#include <QTableView>

namespace vrd::statistic {

namespace {

const QString kGridLayoutGroup = QStringLiteral("TMainFormStatDBGridEh");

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

} // namespace

WindowPlacement::WindowPlacement(QWidget &window, QTableView &grid) : m_window(window), m_grid(grid) {}

void WindowPlacement::SizeToColumns()
{
    QHeaderView *header = m_grid.horizontalHeader();
    for (int c = 0; c < TestsModel::ColumnCount; ++c)
        header->resizeSection(c, DefaultColumnWidth(c));
    // Wide enough for every column's longer texts where the screen allows,
    // never smaller than the form was drawn.
    const QSize design = m_window.size();
    const int wanted = PreferredWidth();
    const QScreen *screen = m_window.screen();
    const int room = screen ? screen->availableGeometry().width() : wanted;
    m_window.resize(qBound(design.width(), wanted, qMax(design.width(), room)), design.height());
}

void WindowPlacement::Restore()
{
    if (const QScreen *screen = m_window.screen()) {
        const QRect area = screen->availableGeometry();
        m_window.move(area.center() - m_window.rect().center());
    }

    QSettings settings = Settings();
    settings.beginGroup(QStringLiteral("Position"));
    // Each value applies at once, with the current one as its default.
    m_window.move(m_window.x(), StoredInt(settings, QStringLiteral("Top"), m_window.y()));
    m_window.move(StoredInt(settings, QStringLiteral("Left"), m_window.x()), m_window.y());
    m_window.resize(StoredInt(settings, QStringLiteral("Width"), m_window.width()), m_window.height());
    m_window.resize(m_window.width(), StoredInt(settings, QStringLiteral("Height"), m_window.height()));
    settings.endGroup();
    KeepReachable();

    const QByteArray columns = settings.value(kGridLayoutGroup + QStringLiteral("/Columns")).toByteArray();
    if (!columns.isEmpty()) {
        QHeaderView *header = m_grid.horizontalHeader();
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

// A place saved on a screen that is gone (a second monitor unplugged, a
// smaller resolution) would leave the window where no one can grab it: its
// top band must show on some screen, wide enough to be dragged, or the
// window comes back onto the screen it is on, its size kept.
void WindowPlacement::KeepReachable()
{
    constexpr int kBand = 30;       // about a title bar
    constexpr int kGrip = 100;      // enough of it to take hold of
    const QRect band(m_window.x(), m_window.y(), m_window.width(), kBand);
    for (const QScreen *screen : QGuiApplication::screens()) {
        const QRect shown = band.intersected(screen->availableGeometry());
        if (shown.width() >= qMin(kGrip, m_window.width()) && shown.height() >= kBand / 2
            && m_window.y() >= screen->availableGeometry().top())
            return;
    }
    const QScreen *screen = QGuiApplication::screenAt(band.center());
    if (!screen)
        screen = m_window.screen() ? m_window.screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const int x = qBound(area.left(), m_window.x(), qMax(area.left(), area.right() - m_window.width() + 1));
    const int y = qBound(area.top(), m_window.y(), qMax(area.top(), area.bottom() - m_window.height() + 1));
    m_window.move(x, y);
}

void WindowPlacement::Save() const
{
    QSettings settings = Settings();
    settings.setValue(kGridLayoutGroup + QStringLiteral("/Columns"), m_grid.horizontalHeader()->saveState());
    settings.beginGroup(QStringLiteral("Position"));
    settings.setValue(QStringLiteral("Top"), QString::number(m_window.y()));
    settings.setValue(QStringLiteral("Left"), QString::number(m_window.x()));
    settings.setValue(QStringLiteral("Width"), QString::number(m_window.width()));
    settings.setValue(QStringLiteral("Height"), QString::number(m_window.height()));
    settings.endGroup();
    settings.sync();
}

int WindowPlacement::PreferredWidth()
{
    if (m_window.layout())
        m_window.layout()->activate();
    int wanted = m_window.width() - GridWidth();   // the buttons' panel, margins, frame and scroll bar
    for (int c = 0; c < TestsModel::ColumnCount; ++c)
        wanted += DefaultColumnWidth(c);
    return wanted;
}

int WindowPlacement::DefaultColumnWidth(int column) const
{
    const std::optional<TestColumn> shown = TestsModel::ShownColumn(column);
    if (!shown)
        return 0;
    // The titles and the longer values must fit in the grid's bold font.
    QFont bold = m_grid.font();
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

int WindowPlacement::TitleWidth(int column) const
{
    QFont bold = m_grid.font();
    bold.setBold(true);
    // Room for the sort arrow beside the title.
    return QFontMetrics(bold).horizontalAdvance(m_grid.model()->headerData(column, Qt::Horizontal).toString()) + 26;
}

int WindowPlacement::GridWidth() const
{
    // From the grid's own geometry, which is current even before the window
    // is shown (the viewport's follows only with the resize event).
    const QHeaderView *rows = m_grid.verticalHeader();
    const int markers = rows->isHidden() ? 0 : qMax(rows->minimumWidth(), rows->sizeHint().width());
    return m_grid.width() - 2 * m_grid.frameWidth() - markers
           - m_grid.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &m_grid);
}

void WindowPlacement::FitColumnsToWindow()
{
    QHeaderView *header = m_grid.horizontalHeader();
    if (m_window.layout())
        m_window.layout()->activate();
    const int available = GridWidth();
    if (available <= 0)
        return;
    // Columns squeezed to nothing come back to their own width.
    for (int c = 0; c < TestsModel::ColumnCount; ++c)
        if (header->sectionSize(c) < header->minimumSectionSize() * 2)
            header->resizeSection(c, DefaultColumnWidth(c));
    // The last column stretches over what is left. It should show its longer
    // texts (the information: concentration and card code) where the window
    // has room; short of that, at least its title.
    const int last = header->logicalIndex(TestsModel::ColumnCount - 1);
    const int lastWanted = qMin(DefaultColumnWidth(last), qMax(TitleWidth(last), available / 2));
    const int lastLeast = qMin(TitleWidth(last), available / 4);
    int others = 0;
    for (int c = 0; c < TestsModel::ColumnCount; ++c)
        if (c != last)
            others += header->sectionSize(c);
    // The event texts give way first, down to their title, so that the last
    // column gets its share: the short columns (number, date, result) are of
    // no use cut.
    if (others + lastWanted > available && last != TestsModel::EventColumn) {
        const int event = header->sectionSize(TestsModel::EventColumn);
        const int narrower = qMax(TitleWidth(TestsModel::EventColumn), event - (others + lastWanted - available));
        if (narrower < event) {
            header->resizeSection(TestsModel::EventColumn, narrower);
            others -= event - narrower;
        }
    }
    // Then every column but the last alike, until the last one is on screen.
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

} // namespace vrd::statistic
