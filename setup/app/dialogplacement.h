#pragma once

class QWidget;

namespace vrd::setup {

// Moves `dialog` so that it stands centred over its parent's window; a dialog
// without a parent stays where it is.
void CentreOnParent(QWidget *dialog);

} // namespace vrd::setup
