/*
 * Declares the Qt-backed MessageSeam of the link, whose boxes open over a parent widget that can
 * be replaced after construction.
 */
#pragma once

#include "messageseam.h"

class QWidget;

namespace vrd::link {

// Message boxes for real.
class QtMessageSeam final : public MessageSeam
{
public:
    explicit QtMessageSeam(QWidget *parent = nullptr) : m_parent(parent) {}
    void SetParent(QWidget *parent) { m_parent = parent; }
    Answer Show(const QString &text, const QString &caption, Icon icon, Buttons buttons) override;

private:
    QWidget *m_parent;
};

} // namespace vrd::link
