/*
 * Edits a Units value through a combo box of units and a radio group of ratios, and enables the
 * radio group only when the chosen unit reports RatioEnabled. The constructor fills both controls
 * and sets the enable state for index 0. Run loads the current choices, updates the enable state
 * again and writes both indexes back only when the dialog is accepted.
 */
#include "tunitsform.h"

#include "ui_tunitsform.h"

#include "dialogplacement.h"

#include "setup/core/units.h"

namespace vrd::setup {

TUnitsForm::TUnitsForm(QWidget *parent) : QDialog(parent), m_ui(std::make_unique<Ui::TUnitsForm>())
{
    m_ui->setupUi(this);
    // Clearing only the window-type bits and adding Qt::Tool makes this a tool window while
    // keeping every other flag.
    setWindowFlags((windowFlags() & ~Qt::WindowType_Mask) | Qt::Tool);

    m_ui->UnitsComboBox->addItems(Units::UnitItems());
    m_ui->RatioRadioGroup->SetItems(Units::RatioItems());
    m_ui->RatioRadioGroup->SetColumns(Units::kRatioCount);
    m_ui->UnitsComboBox->setCurrentIndex(0);
    m_ui->RatioRadioGroup->SetItemIndex(0);
    // Called directly because the signal is connected only below, so no change so far has updated
    // the radio group.
    UnitsComboBoxChange(0);

    connect(m_ui->UnitsComboBox, &QComboBox::currentIndexChanged, this, &TUnitsForm::UnitsComboBoxChange);
    connect(m_ui->SaveButton, &QPushButton::clicked, this, &QDialog::accept);
}

TUnitsForm::~TUnitsForm() = default;

bool TUnitsForm::Run(Units &units)
{
    m_ui->UnitsComboBox->setCurrentIndex(units.Unit());
    m_ui->RatioRadioGroup->SetItemIndex(units.Ratio());
    // setCurrentIndex emits nothing when the index is already the same, so the enable state is set
    // explicitly here.
    UnitsComboBoxChange(units.Unit());
    CentreOnParent(this);
    if (exec() != QDialog::Accepted)
        return false;
    units.SetUnit(m_ui->UnitsComboBox->currentIndex());
    units.SetRatio(m_ui->RatioRadioGroup->ItemIndex());
    return true;
}

void TUnitsForm::UnitsComboBoxChange(int unit)
{
    // A scratch Units decides the enabled state, so the rule stays inside Units.
    Units chosen;
    chosen.SetUnit(unit);
    m_ui->RatioRadioGroup->setEnabled(chosen.RatioEnabled());
}

} // namespace vrd::setup
