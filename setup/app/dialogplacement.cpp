#include "dialogplacement.h"

#include <QWidget>

namespace vrd::setup {

void CentreOnParent(QWidget *dialog)
{
    const QWidget *parent = dialog->parentWidget();
    if (parent == nullptr)
        return;
    dialog->adjustSize();
    // Client areas: the frame of a window not yet shown is not known.
    QRect placed(QPoint(), dialog->size());
    placed.moveCenter(parent->window()->geometry().center());
    dialog->setGeometry(placed);
}

} // namespace vrd::setup
