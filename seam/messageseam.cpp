/*
 * Plays the scripted side of MessageSeam for tests. Each call appends its arguments to a record
 * list and takes the next answer from the front of its script. Save and open dialogs draw from the
 * one fileAnswers list, while messages, filter choices and input boxes each have a script of their
 * own.
 */
#include "messageseam.h"

namespace vrd::seam {

MessageSeam::Answer RecordingMessageSeam::Show(const QString &text, const QString &caption,
                                               Icon icon, Buttons buttons)
{
    messages.append({text, caption, icon, buttons});
    if (!answers.isEmpty())
        return answers.takeFirst();
    // With the script used up, YesNo and YesNoDefaultNo both answer Yes and the rest answer Ok, so
    // a default-No question still gets Yes.
    return buttons == Buttons::YesNo || buttons == Buttons::YesNoDefaultNo ? Answer::Yes : Answer::Ok;
}

QString RecordingMessageSeam::SaveFileName(const QString &caption, const QString &preset, const QString &filter,
                                           const QString &defaultSuffix, int *selectedFilter)
{
    fileDialogs.append({true, caption, preset, filter, defaultSuffix});
    // A filter answer is taken on every save call, even when the caller passes no pointer, so the
    // script stays in step with the dialogs.
    const int chosen = filterAnswers.isEmpty() ? 0 : filterAnswers.takeFirst();
    if (selectedFilter)
        *selectedFilter = chosen;
    return fileAnswers.isEmpty() ? QString() : fileAnswers.takeFirst();
}

QString RecordingMessageSeam::OpenFileName(const QString &caption, const QString &filter, const QString &preset)
{
    fileDialogs.append({false, caption, preset, filter, QString()});
    return fileAnswers.isEmpty() ? QString() : fileAnswers.takeFirst();
}

QString RecordingMessageSeam::InputText(const QString &caption, const QString &prompt, const QString &value)
{
    inputs.append({caption, prompt, value});
    // Once the script is used up, the proposed value comes back, as from a cancelled box.
    return inputAnswers.isEmpty() ? value : inputAnswers.takeFirst();
}

} // namespace vrd::seam
