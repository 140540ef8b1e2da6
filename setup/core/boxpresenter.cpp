/*
 * Sends flow notices to their outlets in list order: panel notices set a status-bar panel, and all
 * other notices become message boxes. Confirm asks a Yes/No question and returns true only for
 * Yes, so closing the box counts as No.
 */
#include "boxpresenter.h"

#include "statusbar.h"

#include "seam/messageseam.h"

namespace vrd::setup {

void BoxPresenter::Show(const QList<FlowNotice> &notices)
{
    for (const FlowNotice &notice : notices) {
        if (notice.kind == FlowNotice::Kind::Panel)
            m_status.SetPanel(notice.panel, notice.text);
        else
            m_messages.Show(notice.text, notice.caption, notice.icon);
    }
}

bool BoxPresenter::Confirm(const FlowNotice &question, bool defaultNo)
{
    return m_messages.Show(question.text, question.caption, question.icon,
                           defaultNo ? seam::MessageSeam::Buttons::YesNoDefaultNo : seam::MessageSeam::Buttons::YesNo)
           == seam::MessageSeam::Answer::Yes;
}

} // namespace vrd::setup
