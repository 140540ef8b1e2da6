#pragma once

#include <QGroupBox>
#include <QStringList>

class QButtonGroup;
class QRadioButton;
class QVBoxLayout;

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
    QRadioButton *Button(int index) const;

    // -1 when no item is chosen.
    int ItemIndex() const;
    // An index outside the items chooses none. Does not emit Clicked.
    void SetItemIndex(int index);

signals:
    // The user chose an item.
    void Clicked(int index);

private:
    QButtonGroup *m_group;
    QVBoxLayout *m_layout;
};

} // namespace vrd::setup
