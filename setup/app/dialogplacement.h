#pragma once

class QWidget;

namespace vrd::setup {

// Moves `dialog` so that it stands centred over its parent's window; a dialog
// without a parent stays where it is.
void CentreOnParent(QWidget *dialog);

// Centres `dialog` over `owner`'s window and keeps it in front of that window,
// without making it the window's child. Nothing happens without an owner.
void CentreOver(QWidget *dialog, const QWidget *owner);

} // namespace vrd::setup
