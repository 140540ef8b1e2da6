#pragma once

#include "control.h"
#include "fields.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

namespace vrd::setup {

// Fields held in memory, one entry per control of the controls table with its
// start-up value: for vrd-setup and the tests. Unknown names read as empty
// and are not stored.
class MemoryFields final : public Fields
{
public:
    MemoryFields();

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

    // The names of the marked fields, in the window's order.
    QStringList Marked() const;

private:
    struct Entry {
        QString name;
        ControlKind kind;
        QStringList items;
        QString text;
        int index = -1;
        bool checked = false;
        QString caption;
        bool marked = false;
    };
    Entry *Find(const QString &name);
    const Entry *Find(const QString &name) const;

    std::vector<Entry> m_entries;
    QHash<QString, std::size_t> m_byName;
};

} // namespace vrd::setup
