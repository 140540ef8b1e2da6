#include "pendingforms.h"

#include <QWidget>

namespace vrd::setup {

namespace {

QWidget *EmptyPage(const char *name, QWidget *parent)
{
    auto *page = new QWidget(parent);
    page->setObjectName(QLatin1String(name));
    return page;
}

} // namespace

// Until the pages and dialogs are in: empty pages with their names, dialogs
// that are never confirmed.
QWidget *CreateInterfacePage(RuleTable &, link::MessageSeam &, QWidget *parent)
{
    return EmptyPage("ControlTabSheet", parent);
}

QWidget *CreateRs485Page(QWidget *parent)
{
    return EmptyPage("RS485TabSheet", parent);
}

QWidget *CreateUnitsForm(QWidget *)
{
    return nullptr;
}

bool RunUnitsForm(QWidget *, Units &)
{
    return false;
}

QWidget *CreateWiegand26Form(QWidget *)
{
    return nullptr;
}

bool RunWiegand26Form(QWidget *, Wiegand26Codes &)
{
    return false;
}

} // namespace vrd::setup
