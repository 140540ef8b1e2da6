#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class TUnitsForm;
}

namespace vrd::setup {

class Units;

// The units dialog: the alarm threshold's measurement unit and, for the blood
// units, the blood-to-breath ratio. Made once and shown on the units button.
class TUnitsForm : public QDialog
{
    Q_OBJECT
public:
    explicit TUnitsForm(QWidget *parent = nullptr);
    ~TUnitsForm() override;

    // Shows the choices of `units` and runs the dialog modally, centred on
    // its parent. On "Сохранить" the choices go into `units` and the result
    // is true; closed any other way, `units` stays as it was.
    bool Run(Units &units);

private:
    // The ratio buttons count for the blood units only; they keep their
    // choice while disabled.
    void UnitsComboBoxChange(int unit);

    std::unique_ptr<Ui::TUnitsForm> m_ui;
};

} // namespace vrd::setup
