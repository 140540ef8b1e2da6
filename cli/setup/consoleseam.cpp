/*
 * A message seam for a console with nobody to answer. Every shown message is recorded and then
 * printed by icon, as the presenter does. Dialogs return fixed answers, so a flow runs to its end
 * unattended.
 */
#include "consoleseam.h"

#include "cli/common.h"

namespace vrd::cli {

QString ConsoleMessageSeam::ConsoleText(const QString &text)
{
    QString lines = text;
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    while (lines.endsWith(QLatin1Char('\n')))
        lines.chop(1);
    return lines;
}

seam::MessageSeam::Answer ConsoleMessageSeam::Show(const QString &text, const QString &caption, Icon icon,
                                                   Buttons buttons)
{
    // The message is recorded before printing and even when quiet suppresses it, so Shown() lists
    // every message.
    m_shown.append({text, caption, icon});
    const bool report = icon == Icon::Information || icon == Icon::None;
    if (!report) {
        Err() << ConsoleText(text) << "\n";
        Err().flush();
    } else if (!m_quiet) {
        Out() << ConsoleText(text) << "\n";
        Out().flush();
    }
    // Ok answers Ok, YesNo answers No, and OkCancel answers Cancel, so a question never agrees to
    // a step. Any other value also ends in Cancel.
    switch (buttons) {
    case Buttons::Ok:
        return Answer::Ok;
    case Buttons::YesNo:
        return Answer::No;
    case Buttons::OkCancel:
        break;
    }
    return Answer::Cancel;
}

QString ConsoleMessageSeam::SaveFileName(const QString &, const QString &, const QString &, const QString &, int *)
{
    // An empty name, which is what a cancelled file dialog gives.
    return {};
}

QString ConsoleMessageSeam::OpenFileName(const QString &, const QString &, const QString &)
{
    return {};
}

QString ConsoleMessageSeam::InputText(const QString &, const QString &, const QString &value)
{
    return value;
}

} // namespace vrd::cli
