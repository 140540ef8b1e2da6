/*
 * Shows a report's pages stacked in a scroll area and paints each page into a cached picture only
 * when paintEvent reaches it. PreviewPages places everything from the scroll bar values and
 * PagePixels, so the zoom, the scroll ranges and the page number box must move together. Every
 * zoom change therefore clears the cache, resets the ranges and scrolls back to the page that was
 * in view. A fit mode makes each resize recompute the zoom until a zoom set by hand ends it, and
 * only the first page that fails to paint is reported through PageFailed.
 */
#include "reportpreview.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

#include <cmath>

namespace vrd::statistic {

namespace {
constexpr int kGap = 12;          // around and between the pages
constexpr int kKeptPictures = 8;  // pictures kept for scrolling back
constexpr double kMinZoom = 0.1, kMaxZoom = 8;
}

// The pages under one another; only those in view are asked for.
class PreviewPages : public QAbstractScrollArea
{
public:
    explicit PreviewPages(ReportPreview &preview) : QAbstractScrollArea(&preview), m_preview(preview)
    {
        setObjectName(QStringLiteral("PreviewPages"));
        viewport()->setAutoFillBackground(false);
        setFocusPolicy(Qt::StrongFocus);
    }

    int PageStride() const { return m_preview.PagePixels().height() + kGap; }

    void UpdateRanges()
    {
        const QSize page = m_preview.PagePixels();
        // The content is a gap above the first page plus each page with the gap below it, counted
        // in 64 bits so many pages cannot overflow before the clamp to INT_MAX. Example: 3 pages
        // 1123 pixels high give 3 × 1135 + 12 = 3417, so a 700-pixel viewport scrolls from 0 to
        // 2717.
        const qint64 height = qint64(m_preview.m_pagination.Pages()) * PageStride() + kGap;
        verticalScrollBar()->setRange(0, int(qBound(qint64(0), height - viewport()->height(), qint64(INT_MAX))));
        verticalScrollBar()->setPageStep(viewport()->height());
        verticalScrollBar()->setSingleStep(qMax(20, page.height() / 20));
        horizontalScrollBar()->setRange(0, qMax(0, page.width() + 2 * kGap - viewport()->width()));
        horizontalScrollBar()->setPageStep(viewport()->width());
        horizontalScrollBar()->setSingleStep(20);
        viewport()->update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(viewport());
        painter.fillRect(viewport()->rect(), palette().color(QPalette::Dark));
        const QSize page = m_preview.PagePixels();
        const int stride = PageStride();
        const qint64 top = verticalScrollBar()->value();
        // A page is centred when the viewport is wider than it; otherwise it starts a gap from the
        // left edge, and it then shifts with the horizontal scroll.
        const int left = qMax(kGap, (viewport()->width() - page.width()) / 2) - horizontalScrollBar()->value();
        // The first page whose bottom gap reaches the top of the view. Example: scrolled to 2300
        // with a stride of 1135, (2300 − 12) / 1135 = 2, so page 3 comes first and is drawn at y =
        // 12 + 2270 − 2300 = −18.
        const int first = int(qMax<qint64>(0, (top - kGap) / stride));
        for (int index = first; index < m_preview.m_pagination.Pages(); ++index) {
            const qint64 y = kGap + qint64(index) * stride - top;
            if (y >= viewport()->height())
                break;
            const QRect place(left, int(y), page.width(), page.height());
            painter.fillRect(place.translated(3, 3), palette().color(QPalette::Shadow));
            // Picture may paint the page right here; it is drawn at once because the returned
            // reference holds only until the cache changes.
            painter.drawImage(place.topLeft(), m_preview.Picture(index + 1));
        }
    }

    void resizeEvent(QResizeEvent *event) override
    {
        QAbstractScrollArea::resizeEvent(event);
        // The fit runs first because its zoom depends on the new viewport size; the ranges are
        // refreshed even when the zoom stays the same.
        m_preview.ApplyFit();
        UpdateRanges();
    }

    void scrollContentsBy(int, int) override
    {
        // No pixels are scrolled: paintEvent places every page from the scroll values, so a
        // repaint is enough, and the page box follows the new middle of the view.
        viewport()->update();
        m_preview.UpdatePageNumber();
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        switch (event->key()) {
        case Qt::Key_PageDown:
            verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
            break;
        case Qt::Key_PageUp:
            verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepSub);
            break;
        case Qt::Key_Home:
            verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
            break;
        case Qt::Key_End:
            verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
            break;
        default:
            QAbstractScrollArea::keyPressEvent(event);
        }
    }

private:
    ReportPreview &m_preview;
};

ReportPreview::ReportPreview(const report::ReportRenderer &renderer, report::ReportRows &rows,
                             report::Pagination pagination, QWidget *parent)
    : QDialog(parent), m_renderer(renderer), m_rows(rows), m_pagination(std::move(pagination))
{
    setObjectName(QStringLiteral("ReportPreview"));
    setWindowTitle(QStringLiteral("Предварительный просмотр"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);

    m_toolBar = new QToolBar(this);
    m_toolBar->setObjectName(QStringLiteral("PreviewToolBar"));
    const auto add = [this](const char *name, QStyle::StandardPixmap icon, const QString &tip, auto slot) {
        QAction *action = m_toolBar->addAction(style()->standardIcon(icon), QString());
        action->setObjectName(QString::fromLatin1(name));
        action->setToolTip(tip);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    add("FitPageAction", QStyle::SP_DesktopIcon, QStringLiteral("Страница целиком"), [this] { FitPage(); });
    add("FitWidthAction", QStyle::SP_ToolBarHorizontalExtensionButton, QStringLiteral("По ширине"),
        [this] { FitWidth(); });
    QAction *zoomOut = m_toolBar->addAction(QStringLiteral("−"));
    zoomOut->setObjectName(QStringLiteral("ZoomOutAction"));
    zoomOut->setToolTip(QStringLiteral("Уменьшить"));
    connect(zoomOut, &QAction::triggered, this, [this] { SetZoom(m_zoom / 1.25); });
    QAction *zoomIn = m_toolBar->addAction(QStringLiteral("+"));
    zoomIn->setObjectName(QStringLiteral("ZoomInAction"));
    zoomIn->setToolTip(QStringLiteral("Увеличить"));
    connect(zoomIn, &QAction::triggered, this, [this] { SetZoom(m_zoom * 1.25); });
    m_toolBar->addSeparator();
    add("FirstPageAction", QStyle::SP_MediaSkipBackward, QStringLiteral("Первая страница"), [this] { ShowPage(1); });
    add("PreviousPageAction", QStyle::SP_MediaSeekBackward, QStringLiteral("Предыдущая страница"),
        [this] { ShowPage(CurrentPage() - 1); });
    m_pageBox = new QSpinBox(this);
    m_pageBox->setObjectName(QStringLiteral("PageSpinBox"));
    // A spin box needs a non-empty range, so a report with no pages still gets 1 to 1.
    m_pageBox->setRange(1, qMax(1, m_pagination.Pages()));
    m_pageBox->setKeyboardTracking(false);
    m_toolBar->addWidget(m_pageBox);
    m_pageCount = new QLabel(QStringLiteral(" из %1 ").arg(m_pagination.Pages()), this);
    m_toolBar->addWidget(m_pageCount);
    add("NextPageAction", QStyle::SP_MediaSeekForward, QStringLiteral("Следующая страница"),
        [this] { ShowPage(CurrentPage() + 1); });
    add("LastPageAction", QStyle::SP_MediaSkipForward, QStringLiteral("Последняя страница"),
        [this] { ShowPage(m_pagination.Pages()); });
    connect(m_pageBox, &QSpinBox::valueChanged, this, [this](int page) {
        // Picking the page already in the middle of the view does not snap the view to that page's
        // top.
        if (page != CurrentPage())
            ShowPage(page);
    });

    m_view = new PreviewPages(*this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_toolBar);
    layout->addWidget(m_view, 1);
    resize(900, 700);
}

ReportPreview::~ReportPreview() = default;

QSize ReportPreview::PagePixels() const
{
    // PaperSize is taken as millimetres, turned into inches, then into pixels at 96 dpi times the
    // zoom. Example: 297 at zoom 1 gives 1122.5, rounded to 1123. Each side is at least 1 pixel,
    // so the stride and the image are never empty.
    const QSizeF paper = m_renderer.PaperSize() / 25.4 * 96.0 * m_zoom;
    return QSize(qMax(1, int(std::lround(paper.width()))), qMax(1, int(std::lround(paper.height()))));
}

const QImage &ReportPreview::Picture(int page)
{
    for (qsizetype i = 0; i < m_cache.size(); ++i) {
        if (m_cache[i].first == page) {
            if (i > 0)
                m_cache.move(i, 0);
            return m_cache.front().second;
        }
    }
    const QSize size = PagePixels();
    // The picture is made in device pixels, so its resolution includes the screen's pixel ratio:
    // zoom 1 on a ratio-2 screen paints at 192 dpi into an image twice as large each way, which is
    // shown at its logical size.
    const double dpi = 96.0 * m_zoom * devicePixelRatio();
    QImage image(size * devicePixelRatio(), QImage::Format_RGB32);
    image.setDevicePixelRatio(devicePixelRatio());
    image.setDotsPerMeterX(int(std::lround(dpi / 0.0254)));
    image.setDotsPerMeterY(int(std::lround(dpi / 0.0254)));
    image.fill(Qt::white);
    {
        // Scoped so the painter has finished with the image before the image is moved into the
        // cache.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        // The painter works in the image's own pixels at `dpi`.
        painter.scale(1.0 / devicePixelRatio(), 1.0 / devicePixelRatio());
        QString error;
        m_painted << page;
        // A failed page is still cached like any other, so it is not painted again while it stays
        // held.
        if (m_renderer.PaintPage(painter, dpi, m_rows, m_pagination, page, &error) == report::RenderResult::Failed
            && !m_reported) {
            m_reported = true;
            emit PageFailed(error);
        }
    }
    m_cache.prepend({page, std::move(image)});
    while (m_cache.size() > kKeptPictures)
        m_cache.removeLast();
    return m_cache.front().second;
}

int ReportPreview::CurrentPage() const
{
    if (m_pagination.Pages() == 0)
        return 0;
    // The page that holds the middle of the view.
    const qint64 middle = qint64(m_view->verticalScrollBar()->value()) + m_view->viewport()->height() / 2;
    // Example: with a stride of 1135, a 700-pixel viewport scrolled to 1000 has its middle at
    // 1350, and 1350 / 1135 + 1 = 2.
    return int(qBound(qint64(1), middle / m_view->PageStride() + 1, qint64(m_pagination.Pages())));
}

void ReportPreview::ShowPage(int page)
{
    if (m_pagination.Pages() == 0)
        return;
    page = qBound(1, page, m_pagination.Pages());
    // Scrolling by whole strides leaves the page's own gap above it; the scroll bar clamps the
    // value to its range, so the last pages may stop short of the top.
    m_view->verticalScrollBar()->setValue(int(qMin<qint64>(qint64(page - 1) * m_view->PageStride(), INT_MAX)));
    // This also runs when the value did not change and no scroll notice came, so the box shows the
    // page really in the middle rather than the one asked for.
    UpdatePageNumber();
}

void ReportPreview::SetZoom(double zoom)
{
    m_fit = Fit::None;
    zoom = qBound(kMinZoom, zoom, kMaxZoom);
    if (qFuzzyCompare(zoom, m_zoom))
        return;
    m_zoom = zoom;
    ZoomChanged();
}

void ReportPreview::FitPage()
{
    m_fit = Fit::Page;
    ApplyFit();
}

void ReportPreview::FitWidth()
{
    m_fit = Fit::Width;
    ApplyFit();
}

void ReportPreview::ApplyFit()
{
    if (m_fit == Fit::None || !m_view)
        return;
    const QSizeF paper = m_renderer.PaperSize() / 25.4 * 96.0;
    // Example: a 900×650 viewport leaves 876×626; paper of 793.7×1122.5 pixels gives 1.104 by
    // width, and the page fit takes the smaller 626 / 1122.5 = 0.558.
    const QSize room = m_view->viewport()->size() - QSize(2 * kGap, 2 * kGap);
    if (room.width() <= 0 || room.height() <= 0 || paper.isEmpty())
        return;
    double zoom = room.width() / paper.width();
    if (m_fit == Fit::Page)
        zoom = qMin(zoom, room.height() / paper.height());
    zoom = qBound(kMinZoom, zoom, kMaxZoom);
    if (qFuzzyCompare(zoom, m_zoom))
        return;
    m_zoom = zoom;
    ZoomChanged();
}

void ReportPreview::ZoomChanged()
{
    // Read before the stride changes, so the view comes back to the same page at the new size.
    const int page = CurrentPage();
    m_cache.clear();   // pictures of the old size are of no more use
    m_view->UpdateRanges();
    ShowPage(page);
}

void ReportPreview::UpdatePageNumber()
{
    // Without the blocker, setting the box would run its valueChanged handler and scroll the view.
    const QSignalBlocker blocker(m_pageBox);
    m_pageBox->setValue(qMax(1, CurrentPage()));
}

} // namespace vrd::statistic
