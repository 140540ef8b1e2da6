#include "labelededit.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace vrd::setup {

LabeledEdit::LabeledEdit(QWidget *parent) : QWidget(parent), m_label(new QLabel(this)), m_edit(new QLineEdit(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(m_label);
    layout->addWidget(m_edit);
    m_label->setBuddy(m_edit);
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

} // namespace vrd::setup
