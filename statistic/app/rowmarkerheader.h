#pragma once

#include <QHeaderView>

namespace vrd::statistic {

// The grid's row header: a check box on every row, the row's marker
// (Qt::CheckStateRole of the model's vertical header). A click on it ticks or
// clears the marker and neither selects the row nor moves the current row.
class RowMarkerHeader : public QHeaderView
{
    Q_OBJECT
public:
    explicit RowMarkerHeader(QWidget *parent = nullptr);

    // The check box's place in a section drawn in `rect`.
    QRect MarkerRect(const QRect &rect) const;

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
    QSize sizeHint() const override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    QSize IndicatorSize() const;
};

} // namespace vrd::statistic
