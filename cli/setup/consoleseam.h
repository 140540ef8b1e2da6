#pragma once

#include "seam/messageseam.h"

#include <QList>
#include <QString>

namespace vrd::cli {

// The configurator's messages on a console: reports of success (information)
// on standard output, warnings and errors on standard error, each "\r" a new
// line. Nobody is there to answer: a question is printed and answered No,
// file dialogs are cancelled, an input box keeps its value. Every message is
// also kept, for the command to look at after a flow.
class ConsoleMessageSeam final : public seam::MessageSeam
{
public:
    // Quiet: reports of success are kept but not printed (standard output
    // carries the command's own result).
    explicit ConsoleMessageSeam(bool quiet = false) : m_quiet(quiet) {}

    Answer Show(const QString &text, const QString &caption, Icon icon, Buttons buttons = Buttons::Ok) override;
    QString SaveFileName(const QString &caption, const QString &preset, const QString &filter,
                         const QString &defaultSuffix, int *selectedFilter = nullptr) override;
    QString OpenFileName(const QString &caption, const QString &filter, const QString &preset = {}) override;
    QString InputText(const QString &caption, const QString &prompt, const QString &value) override;

    struct Message {
        QString text;
        QString caption;
        Icon icon;
    };
    const QList<Message> &Shown() const { return m_shown; }

    // A message text as lines for the console: "\r" and "\r\n" become "\n",
    // and trailing line breaks are dropped.
    static QString ConsoleText(const QString &text);

private:
    bool m_quiet;
    QList<Message> m_shown;
};

} // namespace vrd::cli
