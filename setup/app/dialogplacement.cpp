#include "dialogplacement.h"

#include <QScreen>
#include <QWidget>

#include <algorithm>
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

namespace {

// A window frame not yet known: the title bar and the borders most window
// managers draw.
const QSize kFrame(16, 40);

} // namespace

QRect FittedGeometry(QSize wanted, QRect over, QRect available)
{
    const QSize room = (available.size() - kFrame).expandedTo(QSize(1, 1));
    QRect placed(QPoint(), wanted.boundedTo(room));
    placed.moveCenter(over.center());
    // Back inside the free area, the frame's top and left included.
    const QRect inner = available.adjusted(kFrame.width() / 2, kFrame.height() - kFrame.width() / 2,
                                           -kFrame.width() / 2, -kFrame.width() / 2);
    placed.moveLeft(std::max(inner.left(), std::min(placed.left(), inner.right() - placed.width() + 1)));
    placed.moveTop(std::max(inner.top(), std::min(placed.top(), inner.bottom() - placed.height() + 1)));
    return placed;
}

void FitOver(QWidget *dialog, const QWidget *owner)
{
    CentreOver(dialog, owner);
    const QWidget *window = owner ? owner->window() : dialog;
    QScreen *screen = window->screen();
    if (!screen)
        return;
    const QRect over = owner ? window->geometry() : dialog->geometry();
    dialog->setGeometry(FittedGeometry(dialog->sizeHint(), over, screen->availableGeometry()));
}

} // namespace vrd::setup
