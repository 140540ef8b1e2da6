#pragma once

#include "statistic/report/reportrenderer.h"

#include <QDialog>
#include <QImage>
#include <QList>

#include <utility>

class QLabel;
class QSpinBox;
class QToolBar;

namespace vrd::statistic {

class PreviewPages;

// The preview of a report: its pages one under the other, each painted only
// when it comes into view, from that page's rows; a few pictures are kept
// for scrolling back. Closing the preview frees them all.
class ReportPreview : public QDialog
{
    Q_OBJECT
public:
    ReportPreview(const report::ReportRenderer &renderer, report::ReportRows &rows, report::Pagination pagination,
                  QWidget *parent = nullptr);
    ~ReportPreview() override;

    QToolBar *ToolBar() const { return m_toolBar; }
    const report::Pagination &Pages() const { return m_pagination; }
    int CurrentPage() const;
    // Scrolls to the top of page `page` (from 1).
    void ShowPage(int page);
    // Zoom 1 is the paper's size at 96 dpi.
    double Zoom() const { return m_zoom; }
    void SetZoom(double zoom);
    void FitPage();
    void FitWidth();

    // Every page painted since the preview opened, in painting order.
    const QList<int> &PaintedPages() const { return m_painted; }
    // The pictures held now.
    int CachedPages() const { return int(m_cache.size()); }

signals:
    // A page could not be painted (the rows could not be read).
    void PageFailed(const QString &error);

private:
    friend class PreviewPages;
    enum class Fit { None, Page, Width };

    // The picture of page `page` at the current zoom, painted if not held.
    const QImage &Picture(int page);
    QSize PagePixels() const;
    void ZoomChanged();
    void UpdatePageNumber();
    void ApplyFit();

    const report::ReportRenderer &m_renderer;
    report::ReportRows &m_rows;
    report::Pagination m_pagination;
    double m_zoom = 1;
    Fit m_fit = Fit::Page;
    QList<std::pair<int, QImage>> m_cache;   // most recently used first
    QList<int> m_painted;
    QImage m_failed;
    bool m_reported = false;

    QToolBar *m_toolBar = nullptr;
    PreviewPages *m_view = nullptr;
    QSpinBox *m_pageBox = nullptr;
    QLabel *m_pageCount = nullptr;
};

} // namespace vrd::statistic
