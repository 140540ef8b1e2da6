/*
 * Builds a label and a line edit in one box layout and passes caption, text and label side
 * straight to them.
 */
#include "labelededit.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace vrd::setup {

LabeledEdit::LabeledEdit(QWidget *parent)
    : QWidget(parent), m_layout(new QVBoxLayout(this)), m_label(new QLabel(this)), m_edit(new QLineEdit(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(2);
    m_layout->addWidget(m_label);
    m_layout->addWidget(m_edit);
    // The buddy lets a mnemonic in the caption move focus to the edit.
    m_label->setBuddy(m_edit);
    // Focus given to the widget goes on to the edit.
    setFocusProxy(m_edit);
}

QString LabeledEdit::Caption() const
{
    return m_label->text();
}

void LabeledEdit::SetCaption(const QString &caption)
{
    m_label->setText(caption);
}

QString LabeledEdit::Text() const
{
    return m_edit->text();
}

void LabeledEdit::SetText(const QString &text)
{
    m_edit->setText(text);
}

bool LabeledEdit::LabelLeft() const
{
    return m_layout->direction() == QBoxLayout::LeftToRight;
}

void LabeledEdit::SetLabelLeft(bool left)
{
    m_layout->setDirection(left ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    // Spacing is 6 pixels beside the edit and 2 above it, matching the constructor's start.
    m_layout->setSpacing(left ? 6 : 2);
}

void LabeledEdit::SetShownOnly()
{
    m_edit->setReadOnly(true);
    // Click focus only, so Tab passes the field by.
    m_edit->setFocusPolicy(Qt::ClickFocus);
}

} // namespace vrd::setup
