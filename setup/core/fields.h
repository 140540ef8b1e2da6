#pragma once

#include <QString>
#include <QStringList>

namespace vrd::setup {

// The settings as they stand in the window's controls, by control name. The
// block codecs, the field readers and the settings files work only through
// this; the window implements it over its widgets, MemoryFields over a table.
class Fields
{
public:
    virtual ~Fields() = default;

    // Every control's name, in the window's order.
    virtual QStringList Names() const = 0;

    // Edits and typed lists. A drop-down list's text is its selected item.
    virtual QString Text(const QString &name) const = 0;
    virtual void SetText(const QString &name, const QString &text) = 0;

    // Drop-down lists (and the typed list's items): -1 when nothing is
    // selected. An index outside the list selects nothing.
    virtual int ItemIndex(const QString &name) const = 0;
    virtual void SetItemIndex(const QString &name, int index) = 0;

    virtual bool IsChecked(const QString &name) const = 0;
    virtual void SetChecked(const QString &name, bool checked) = 0;

    // The label of a labelled edit (the threshold's follows the unit).
    virtual QString Caption(const QString &name) const = 0;
    virtual void SetCaption(const QString &name, const QString &caption) = 0;

    // A field that failed its check: the window brings its pages to the
    // front, focuses it and turns it red. Unmark gives it back its colour.
    virtual void Mark(const QString &name) = 0;
    virtual void Unmark(const QString &name) = 0;
    virtual bool IsMarked(const QString &name) const = 0;
};

} // namespace vrd::setup
