/*
 * Keeps a QButtonGroup whose button ids are the item indexes, and a grid layout that places the
 * same buttons. SetItems rebuilds both, and Arrange places the buttons again whenever the items or
 * the column count change. The group's idClicked is passed on as Clicked.
 */
#include "radiogroup.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QRadioButton>

#include <algorithm>

namespace vrd::setup {

RadioGroup::RadioGroup(QWidget *parent)
    : QGroupBox(parent), m_group(new QButtonGroup(this)), m_layout(new QGridLayout(this))
{
    m_layout->setVerticalSpacing(0);
    m_layout->setContentsMargins(6, 2, 6, 2);
    connect(m_group, &QButtonGroup::idClicked, this, &RadioGroup::Clicked);
}

void RadioGroup::SetItems(const QStringList &items)
{
    // The old buttons are deleted, so pointers that Button() returned earlier are no longer valid.
    for (QAbstractButton *button : m_group->buttons()) {
        m_group->removeButton(button);
        delete button;
    }
    for (int i = 0; i < items.size(); ++i) {
        auto *button = new QRadioButton(items.at(i), this);
        m_group->addButton(button, i);
    }
    Arrange();
}

void RadioGroup::SetColumns(int columns)
{
    // Never fewer than one column.
    m_columns = std::max(1, columns);
    Arrange();
}

void RadioGroup::Arrange()
{
    const int count = Count();
    // The row count is items over columns, rounded up: 7 items in 3 columns give 3 rows, and item
    // 4 lands at row 4 % 3 = 1, column 4 / 3 = 1. With no items the row count is 0, but the loops
    // then never divide by it.
    const int rows = (count + m_columns - 1) / m_columns;
    for (int i = 0; i < count; ++i)
        m_layout->removeWidget(Button(i));
    for (int i = 0; i < count; ++i)
        m_layout->addWidget(Button(i), i % rows, i / rows);
}

QStringList RadioGroup::Items() const
{
    QStringList items;
    for (int i = 0; i < Count(); ++i)
        items << Button(i)->text();
    return items;
}

int RadioGroup::Count() const
{
    return static_cast<int>(m_group->buttons().size());
}

QRadioButton *RadioGroup::Button(int index) const
{
    return qobject_cast<QRadioButton *>(m_group->button(index));
}

int RadioGroup::ItemIndex() const
{
    return m_group->checkedId();
}

void RadioGroup::SetItemIndex(int index)
{
    if (QAbstractButton *button = m_group->button(index)) {
        button->setChecked(true);
        return;
    }
    // An exclusive group keeps one button checked unless told otherwise.
    m_group->setExclusive(false);
    for (QAbstractButton *button : m_group->buttons())
        button->setChecked(false);
    m_group->setExclusive(true);
}

} // namespace vrd::setup
