/*
 * Draws each vertical header section as a check box that shows the model's vertical CheckStateRole
 * for that row, and flips that state through setHeaderData on a left press. The base header's
 * mouse handling is replaced by simply accepting events, so presses, drags and releases on the
 * header never reach row selection.
 */
#include "rowmarkerheader.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

namespace vrd::statistic {

RowMarkerHeader::RowMarkerHeader(QWidget *parent) : QHeaderView(Qt::Vertical, parent)
{
    setObjectName(QStringLiteral("RowMarkerHeader"));
    setSectionsClickable(false);
    setHighlightSections(false);
    setToolTip(QStringLiteral("Отметить запись для печати (пробел — отметить текущую)"));
}

QSize RowMarkerHeader::IndicatorSize() const
{
    QStyleOptionButton option;
    option.initFrom(this);
    const int width = style()->pixelMetric(QStyle::PM_IndicatorWidth, &option, this);
    const int height = style()->pixelMetric(QStyle::PM_IndicatorHeight, &option, this);
    return {width, height};
}

QRect RowMarkerHeader::MarkerRect(const QRect &rect) const
{
    // The box is clipped to the section, so a row lower than the style's indicator still gets a
    // box inside it, centred.
    QRect marker(QPoint(0, 0), IndicatorSize().boundedTo(rect.size()));
    marker.moveCenter(rect.center());
    return marker;
}

QSize RowMarkerHeader::sizeHint() const
{
    QSize size = QHeaderView::sizeHint();
    // The base width is replaced by the indicator plus 10 pixels, room for the box alone.
    size.setWidth(IndicatorSize().width() + 10);
    return size;
}

void RowMarkerHeader::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    // The section's frame without text, then the box.
    painter->save();
    QHeaderView::paintSection(painter, rect, logicalIndex);
    painter->restore();
    if (!model())
        return;
    QStyleOptionButton box;
    box.initFrom(this);
    box.rect = MarkerRect(rect);
    const bool marked = model()->headerData(logicalIndex, Qt::Vertical, Qt::CheckStateRole).toInt() == Qt::Checked;
    // initFrom may carry focus, hover and check bits; they are cleared so that the box shows only
    // the marker and always looks enabled.
    box.state = (box.state & ~(QStyle::State_On | QStyle::State_Off | QStyle::State_HasFocus | QStyle::State_MouseOver))
        | (marked ? QStyle::State_On : QStyle::State_Off) | QStyle::State_Enabled;
    style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, this);
}

void RowMarkerHeader::mousePressEvent(QMouseEvent *event)
{
    // The whole section is the box's target: rows are one text line high.
    const int row = logicalIndexAt(event->position().toPoint());
    // Other buttons, presses below the last row and a header without a model are ignored, which
    // passes them on to the parent widget.
    if (event->button() != Qt::LeftButton || row < 0 || !model()) {
        event->ignore();
        return;
    }
    const bool marked = model()->headerData(row, Qt::Vertical, Qt::CheckStateRole).toInt() == Qt::Checked;
    // The model decides whether the new state is kept; the next paint shows whatever headerData
    // then returns.
    model()->setHeaderData(row, Qt::Vertical, marked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    event->accept();
}

// Nothing else of the header's mouse handling: it would select rows.
void RowMarkerHeader::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
}

void RowMarkerHeader::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The second click of a quick pair ticks again.
    mousePressEvent(event);
}

void RowMarkerHeader::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
}

} // namespace vrd::statistic
