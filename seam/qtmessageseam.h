#pragma once

#include "messageseam.h"

class QWidget;

namespace vrd::seam {

// Message boxes, file dialogs and input boxes for real.
class QtMessageSeam final : public MessageSeam
{
public:
    explicit QtMessageSeam(QWidget *parent = nullptr) : m_parent(parent) {}
    void SetParent(QWidget *parent) { m_parent = parent; }
    Answer Show(const QString &text, const QString &caption, Icon icon, Buttons buttons) override;
    QString SaveFileName(const QString &caption, const QString &preset, const QString &filter,
                         const QString &defaultSuffix, int *selectedFilter = nullptr) override;
    QString OpenFileName(const QString &caption, const QString &filter, const QString &preset = {}) override;
    QString InputText(const QString &caption, const QString &prompt, const QString &value) override;

private:
    QWidget *m_parent;
};

} // namespace vrd::seam
