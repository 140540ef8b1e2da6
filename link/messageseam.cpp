/*
 * Records each message shown, then answers with the next scripted answer, or Yes for YesNo buttons
 * and Ok otherwise.
 */
#include "messageseam.h"

namespace vrd::link {

MessageSeam::Answer RecordingMessageSeam::Show(const QString &text, const QString &caption,
                                               Icon icon, Buttons buttons)
{
    messages.append({text, caption, icon, buttons});
    if (!answers.isEmpty())
        return answers.takeFirst();
    return buttons == Buttons::YesNo ? Answer::Yes : Answer::Ok;
}

} // namespace vrd::link
