#pragma once

#include "control.h"

#include <QString>
#include <QStringList>

#include <span>

namespace vrd::setup {

// Every control of the configurator's window that holds a setting, in the
// window's order (the order settings files are written in). The window, the
// in-memory fields, settings files and the tests all go by this one table.
class ControlTable
{
public:
    static std::span<const Control> All();
    // nullptr when no control has that name (compared exactly).
    static const Control *Find(const QString &name);
    static QString Name(const Control &control) { return QString::fromLatin1(control.name); }
    // The items of a drop-down list, or the typed list's proposals.
    static QStringList Items(ItemList list);
    // The tab sheet of a top-level page: "MainDeviceTabSheet", ...
    static QString PageSheet(Page page);
    // Its tab caption: "Газоанализатор", "Блок сопряжения", "RS-485".
    static QString PageCaption(Page page);
};

} // namespace vrd::setup
