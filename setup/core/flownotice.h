#pragma once

#include "flowoutcome.h"
#include "settingsfile.h"

#include "seam/messageseam.h"

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>

namespace vrd::setup {

// One thing the configurator tells the user: a message box, or a new text in
// a panel of the status bar (0 names what was read or written, 1 says what
// happened). The window shows them, vrd-setup prints the boxes; both speak
// the same words, so they are kept here once.
struct FlowNotice {
    enum class Kind { Box, Panel };
    Kind kind = Kind::Box;
    QString text;   // a summary's lines separated by "\r"
    QString caption;
    seam::MessageSeam::Icon icon = seam::MessageSeam::Icon::None;
    int panel = 0;

    static FlowNotice Box(QString text, QString caption, seam::MessageSeam::Icon icon)
    {
        return {Kind::Box, std::move(text), std::move(caption), icon, 0};
    }
    static FlowNotice Panel(int panel, QString text) { return {Kind::Panel, std::move(text), {}, {}, panel}; }
    friend bool operator==(const FlowNotice &, const FlowNotice &) = default;
};

// What an outcome tells, in the order the user sees it: the adapter's own
// box when it could not be opened ("Ошибка открытия устройства (3)" with the
// link's reason, "Порт … занят другой программой"; without a reason
// "Устройство отсутствует!" follows),
// the status bar before the box it goes with, the box of a failed close
// where the link was closed (before the whole-terminal write's report, after
// the others').
QList<FlowNotice> NoticesOf(const FlowOutcome &outcome);
QList<FlowNotice> NoticesOf(const SettingsFileOutcome &outcome);

// The question of the "Синхр." button (Yes / No) about the PC's time `now`,
// in the Russian short date and long time without its zone, whatever the
// PC's locale: the rest of the window is Russian, and an English "3/7/14"
// reads as the 3rd of July here.
FlowNotice ClockQuestion(const QDateTime &now);

// The box that stays open while the terminal shows its texts.
FlowNotice DisplayTestNotice();

} // namespace vrd::setup
