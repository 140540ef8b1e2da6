/*
 * Turns the configurator's flow outcomes into console lines. Only box notices are printed:
 * information and plain ones go to standard output unless quiet, all others to standard error.
 * PresentFailure adds what the notices lack: the field that failed encoding, and the link error
 * unless some notice already contains it.
 */
#include "consolepresenter.h"

#include "cli/common.h"

#include "setup/core/fields.h"

namespace vrd::cli {

using Icon = seam::MessageSeam::Icon;

QString ConsolePresenter::ConsoleText(const QString &text)
{
    QString lines = text;
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    while (lines.endsWith(QLatin1Char('\n')))
        lines.chop(1);
    return lines;
}

void ConsolePresenter::Print(const QList<setup::FlowNotice> &notices) const
{
    for (const setup::FlowNotice &notice : notices) {
        if (notice.kind != setup::FlowNotice::Kind::Box)
            continue;
        const bool report = notice.icon == Icon::Information || notice.icon == Icon::None;
        if (!report) {
            Err() << ConsoleText(notice.text) << "\n";
            // Each stream is flushed right after its line, so lines on the two streams keep their
            // order when both reach one terminal.
            Err().flush();
        } else if (!m_quiet) {
            Out() << ConsoleText(notice.text) << "\n";
            Out().flush();
        }
    }
}

bool ConsolePresenter::Present(const setup::SettingsFileOutcome &outcome) const
{
    Print(setup::NoticesOf(outcome));
    return outcome.done;
}

void ConsolePresenter::PresentFailure(const setup::FlowOutcome &outcome, const setup::Fields &fields) const
{
    // Only a failure in the Encode step names a field, giving its caption when it has one and the
    // text it held.
    if (outcome.failedStep == setup::FlowStep::Encode && !outcome.failedField.isEmpty()) {
        const QString &name = outcome.failedField;
        Err() << "Ошибка в поле " << name;
        const QString caption = fields.Caption(name);
        if (!caption.isEmpty())
            Err() << " (" << caption << ")";
        Err() << ": '" << fields.Text(name) << "'\n";
    }
    // Said once: the notices carry the link's words where they have them.
    bool told = false;
    // told becomes true as soon as any notice text contains the link error. An empty link error is
    // contained in every text, but the test below already skips that case.
    for (const setup::FlowNotice &notice : setup::NoticesOf(outcome))
        told = told || notice.text.contains(outcome.linkError);
    if (!outcome.linkError.isEmpty() && !told)
        Err() << outcome.linkError << "\n";
}

} // namespace vrd::cli
