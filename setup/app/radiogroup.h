#pragma once

#include <QGroupBox>
#include <QStringList>

class QButtonGroup;
class QRadioButton;
class QGridLayout;

namespace vrd::setup {

// A captioned group of radio buttons chosen by index, one item a button.
class RadioGroup : public QGroupBox
{
    Q_OBJECT
public:
    explicit RadioGroup(QWidget *parent = nullptr);

    void SetItems(const QStringList &items);
    QStringList Items() const;
    int Count() const;
    // The buttons fill the columns one after the other, top to bottom; one
    // column unless set.
    void SetColumns(int columns);
    QRadioButton *Button(int index) const;

    // -1 when no item is chosen.
    int ItemIndex() const;
    // An index outside the items chooses none. Does not emit Clicked.
    void SetItemIndex(int index);

signals:
    // The user chose an item.
    void Clicked(int index);

private:
    void Arrange();

    QButtonGroup *m_group;
    QGridLayout *m_layout;
    int m_columns = 1;
};

} // namespace vrd::setup
