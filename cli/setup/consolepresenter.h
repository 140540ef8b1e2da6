#pragma once

#include "setup/core/flownotice.h"

#include <QList>
#include <QString>

namespace vrd::setup {
class Fields;
}

namespace vrd::cli {

// vrd-setup's presenter: tells the configurator's outcomes as lines, in the
// window's words. Reports of success go to standard output, warnings and
// errors to standard error, each "\r" a new line; the status bar is the
// window's alone.
class ConsolePresenter
{
public:
    // Quiet: reports of success are not printed (standard output carries the
    // command's own result).
    explicit ConsolePresenter(bool quiet = false) : m_quiet(quiet) {}

    void Present(const setup::FlowOutcome &outcome) const { Print(setup::NoticesOf(outcome)); }
    // True when the file was saved or loaded.
    bool Present(const setup::SettingsFileOutcome &outcome) const;

    // After a failed flow: the field that failed its check, with its label
    // and text in `fields`, then the link's reason (the port and the system's
    // words, a time-out, a bad sum), which the window's words lack.
    void PresentFailure(const setup::FlowOutcome &outcome, const setup::Fields &fields) const;

    // A message text as lines for the console: "\r" and "\r\n" become "\n",
    // and trailing line breaks are dropped.
    static QString ConsoleText(const QString &text);

private:
    void Print(const QList<setup::FlowNotice> &notices) const;

    bool m_quiet;
};

} // namespace vrd::cli
