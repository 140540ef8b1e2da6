#pragma once

#include "setup/core/fields.h"

#include <QHash>
#include <QObject>
#include <QPointer>

class QWidget;

namespace vrd::seam {
class MessageSeam;
}

namespace vrd::setup {

class Units;

// The settings fields over the window's widgets, each found by its object
// name. Works by widget type, so any page built with LabeledEdit, QLineEdit,
// QComboBox and QCheckBox is covered without knowing its layout.
class WidgetFields final : public QObject, public Fields
{
    Q_OBJECT
public:
    explicit WidgetFields(QWidget &root, QObject *parent = nullptr);

    QStringList Names() const override;
    QString Text(const QString &name) const override;
    void SetText(const QString &name, const QString &text) override;
    int ItemIndex(const QString &name) const override;
    void SetItemIndex(const QString &name, int index) override;
    bool IsChecked(const QString &name) const override;
    void SetChecked(const QString &name, bool checked) override;
    QString Caption(const QString &name) const override;
    void SetCaption(const QString &name, const QString &caption) override;
    void Mark(const QString &name) override;
    void Unmark(const QString &name) override;
    bool IsMarked(const QString &name) const override;

    // The widget carrying the field's name, nullptr when there is none.
    QWidget *Widget(const QString &name) const;
    // The widget that takes the focus and the colour: the edit of a labelled
    // edit, otherwise the widget itself.
    QWidget *FocusWidget(const QString &name) const;

    // Leaving a field (edits, typed lists) or changing a drop-down list's
    // choice clears its mark; the negative-result time asks first and keeps
    // the focus on "No". Call once every page is in place.
    void WatchLeaving(seam::MessageSeam &messages);
    // A marked field loses its mark as soon as its text is a value it takes,
    // however the text came: typed, from the calculator, a read or a file.
    // `units` gives the threshold's bounds.
    void WatchValues(const Units &units);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Leave(const QString &name);

    QWidget &m_root;
    mutable QHash<QString, QPointer<QWidget>> m_widgets;
    QHash<QObject *, QString> m_watched;   // focus widget -> field name
    seam::MessageSeam *m_messages = nullptr;
    const Units *m_units = nullptr;
    bool m_leaving = false;
};

} // namespace vrd::setup
