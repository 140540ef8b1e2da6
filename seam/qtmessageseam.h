#pragma once

#include "messageseam.h"

#include <QStyledItemDelegate>

class QFileDialog;
class QWidget;

namespace vrd::seam {

// The size, type and date columns of a file dialog's detail view in the
// program's locale: the dialog's own model words them in the system's (a
// folder is "Folder", a size "2.86 MiB", a date "14 Dec 2026" on a system
// that is not Russian).
class LocalFileColumns final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // What the cell at `index` shows.
    QString Text(const QModelIndex &index) const;
    // Puts the columns on `dialog`'s detail view (none in a native dialog).
    static void Apply(QFileDialog &dialog);

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
};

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
