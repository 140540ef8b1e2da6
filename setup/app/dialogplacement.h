#pragma once

#include <QRect>

class QWidget;

namespace vrd::setup {

// Moves `dialog` so that it stands centred over its parent's window; a dialog
// without a parent stays where it is.
void CentreOnParent(QWidget *dialog);

// Centres `dialog` over `owner`'s window and keeps it in front of that window,
// without making it the window's child. Nothing happens without an owner.
void CentreOver(QWidget *dialog, const QWidget *owner);

// Where a dialog of client size `wanted` goes over the window `over` on a
// screen whose free area is `available`: no larger than that area (its
// window frame counted), centred over the window where it can be, never
// past the area's edges.
QRect FittedGeometry(QSize wanted, QRect over, QRect available);

// Centres `dialog` over `owner`'s window like CentreOver, at its full size
// hint but no larger than the free area of the screen the owner stands on:
// a dialog whose content scrolls then fits a small or scaled screen.
void FitOver(QWidget *dialog, const QWidget *owner);

} // namespace vrd::setup
