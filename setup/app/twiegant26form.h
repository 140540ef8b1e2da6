#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class TWiegant26Form;
}

namespace vrd::setup {

struct Wiegand26Codes;

// The Wiegand-26 calculator: the interface unit's test card and output base
// code entered as facility code and card number.
class TWiegant26Form : public QDialog
{
    Q_OBJECT
public:
    explicit TWiegant26Form(QWidget *parent = nullptr);
    ~TWiegant26Form() override;

    // Fills the edits from `codes` and runs the dialog modally, centred on its
    // parent. On "Сохранить" the edits' texts go into `codes` and the result
    // is true; "Отмена", Esc or the close box leave `codes` as they were.
    bool Run(Wiegand26Codes &codes);

private:
    std::unique_ptr<Ui::TWiegant26Form> m_ui;
};

} // namespace vrd::setup
