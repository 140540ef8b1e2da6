/*
 * Edits a Wiegand26Codes value: a test card and a base code, each held as a facility text and a
 * card text in its own line edit. Run copies the four texts in, puts the focus on the first edit
 * and runs modally, centred on the parent. It writes all four texts back only on acceptance. The
 * texts go back as typed; the only check is the digit validator on the two card edits.
 */
#include "twiegant26form.h"

#include "ui_twiegant26form.h"

#include "dialogplacement.h"

#include "setup/core/wiegand26.h"

#include <QRegularExpressionValidator>

namespace vrd::setup {

TWiegant26Form::TWiegant26Form(QWidget *parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TWiegant26Form>())
{
    m_ui->setupUi(this);
    // Clearing only the window-type bits and adding Qt::Tool makes this a tool window while
    // keeping every other flag.
    setWindowFlags((windowFlags() & ~Qt::WindowType_Mask) | Qt::Tool);

    // Card numbers take digits only, typed or pasted; the facility codes take
    // any three characters (the page's field check catches what is no number).
    auto *digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this);
    // A single validator, owned by the dialog, serves both card edits.
    m_ui->tCard2Edit->setValidator(digits);
    m_ui->osn2Edit->setValidator(digits);

    connect(m_ui->SaveButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_ui->CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

TWiegant26Form::~TWiegant26Form() = default;

bool TWiegant26Form::Run(Wiegand26Codes &codes)
{
    m_ui->tCard1Edit->setText(codes.testCard.facility);
    m_ui->tCard2Edit->setText(codes.testCard.card);
    m_ui->osn1Edit->setText(codes.baseCode.facility);
    m_ui->osn2Edit->setText(codes.baseCode.card);
    m_ui->tCard1Edit->setFocus();
    CentreOnParent(this);
    if (exec() != QDialog::Accepted)
        return false;
    // Each code is replaced as a whole pair, so facility and card always come from the same run.
    codes.testCard = {m_ui->tCard1Edit->text(), m_ui->tCard2Edit->text()};
    codes.baseCode = {m_ui->osn1Edit->text(), m_ui->osn2Edit->text()};
    return true;
}

} // namespace vrd::setup
