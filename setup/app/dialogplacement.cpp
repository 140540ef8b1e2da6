#include "dialogplacement.h"

#include <QWidget>
#include <QWindow>

namespace vrd::setup {

void CentreOnParent(QWidget *dialog)
{
    CentreOver(dialog, dialog->parentWidget());
}

void CentreOver(QWidget *dialog, const QWidget *owner)
{
    if (owner == nullptr)
        return;
    const QWidget *window = owner->window();
    // A window of its own, in front of the owner's (the window manager keeps
    // it there and places it by it).
    if (dialog->parentWidget() == nullptr && window->windowHandle()) {
        dialog->winId();
        dialog->windowHandle()->setTransientParent(window->windowHandle());
    }
    dialog->adjustSize();
    // Client areas: the frame of a window not yet shown is not known.
    QRect placed(QPoint(), dialog->size());
    placed.moveCenter(window->geometry().center());
    dialog->setGeometry(placed);
}

} // namespace vrd::setup
