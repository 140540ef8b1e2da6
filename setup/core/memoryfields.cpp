/*
 * Implements Fields in memory. The constructor builds one Entry per ControlTable control, holding
 * its start value parsed by kind, and hashes each name to its position in the entry vector. Every
 * accessor goes through Find, so setters ignore unknown names and getters return empty text, -1 or
 * false for them. A List keeps an index and derives its text from its items. A TypedList keeps
 * text and derives its index by searching its items. Other kinds keep only text or a checked
 * state.
 */
#include "memoryfields.h"

#include "controltable.h"

namespace vrd::setup {

MemoryFields::MemoryFields()
{
    const auto controls = ControlTable::All();
    // Entries are added only here, so the pointers Find returns stay valid afterwards.
    m_entries.reserve(controls.size());
    for (const Control &control : controls) {
        Entry entry;
        entry.name = ControlTable::Name(control);
        entry.kind = control.kind;
        entry.items = ControlTable::Items(control.items);
        entry.caption = QString::fromUtf8(control.caption);
        const QString start = QString::fromUtf8(control.start);
        switch (control.kind) {
        case ControlKind::List:
            // A start value that is not a number parses as 0, selecting the first item.
            entry.index = start.toInt();
            break;
        case ControlKind::CheckBox:
            entry.checked = start.toInt() != 0;
            break;
        default:
            entry.text = start;
            break;
        }
        // The position is recorded before the push, so it equals the entry's index. A repeated
        // name points the hash at its last entry.
        m_byName.insert(entry.name, m_entries.size());
        m_entries.push_back(std::move(entry));
    }
}

MemoryFields::Entry *MemoryFields::Find(const QString &name)
{
    const auto it = m_byName.constFind(name);
    return it == m_byName.constEnd() ? nullptr : &m_entries[*it];
}

const MemoryFields::Entry *MemoryFields::Find(const QString &name) const
{
    const auto it = m_byName.constFind(name);
    return it == m_byName.constEnd() ? nullptr : &m_entries[*it];
}

QStringList MemoryFields::Names() const
{
    QStringList names;
    names.reserve(static_cast<qsizetype>(m_entries.size()));
    for (const Entry &entry : m_entries)
        names << entry.name;
    return names;
}

QString MemoryFields::Text(const QString &name) const
{
    const Entry *entry = Find(name);
    if (!entry)
        return {};
    if (entry->kind == ControlKind::List)
        return entry->index >= 0 ? entry->items.value(entry->index) : QString();
    return entry->text;
}

void MemoryFields::SetText(const QString &name, const QString &text)
{
    if (Entry *entry = Find(name)) {
        // A drop-down list has no text of its own: typing selects the item.
        if (entry->kind == ControlKind::List)
            entry->index = static_cast<int>(entry->items.indexOf(text));
        else
            entry->text = text;
    }
}

int MemoryFields::ItemIndex(const QString &name) const
{
    const Entry *entry = Find(name);
    if (!entry)
        return -1;
    // Derived from the text on each call; typed text not in the list gives -1.
    if (entry->kind == ControlKind::TypedList)
        return static_cast<int>(entry->items.indexOf(entry->text));
    return entry->index;
}

void MemoryFields::SetItemIndex(const QString &name, int index)
{
    Entry *entry = Find(name);
    if (!entry)
        return;
    // An index out of range clears the choice: -1 for a List, empty text for a TypedList.
    const bool inList = index >= 0 && index < entry->items.size();
    if (entry->kind == ControlKind::TypedList) {
        entry->text = inList ? entry->items[index] : QString();
        return;
    }
    entry->index = inList ? index : -1;
}

bool MemoryFields::IsChecked(const QString &name) const
{
    const Entry *entry = Find(name);
    // Unknown names read as unchecked.
    return entry && entry->checked;
}

void MemoryFields::SetChecked(const QString &name, bool checked)
{
    if (Entry *entry = Find(name))
        entry->checked = checked;
}

QString MemoryFields::Caption(const QString &name) const
{
    const Entry *entry = Find(name);
    return entry ? entry->caption : QString();
}

void MemoryFields::SetCaption(const QString &name, const QString &caption)
{
    if (Entry *entry = Find(name))
        entry->caption = caption;
}

void MemoryFields::Mark(const QString &name)
{
    if (Entry *entry = Find(name))
        entry->marked = true;
}

void MemoryFields::Unmark(const QString &name)
{
    if (Entry *entry = Find(name))
        entry->marked = false;
}

bool MemoryFields::IsMarked(const QString &name) const
{
    const Entry *entry = Find(name);
    return entry && entry->marked;
}

// Follows entry order, which is the controls table's order.
QStringList MemoryFields::Marked() const
{
    QStringList names;
    for (const Entry &entry : m_entries) {
        if (entry.marked)
            names << entry.name;
    }
    return names;
}

} // namespace vrd::setup
