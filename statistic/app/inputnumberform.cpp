#include "inputnumberform.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

namespace vrd::statistic {

namespace {

// Six digit positions; a position not typed shows (and reads) as "0".
const QString kMask = QStringLiteral("999999;0");

} // namespace

TInputNumberForm::TInputNumberForm(QWidget *parent) : QDialog(parent, Qt::Tool)
{
    setObjectName(QStringLiteral("InputNumberForm"));
    setWindowTitle(QStringLiteral("Номер прибора"));
    setModal(true);

    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("NumberMaskEdit"));
    m_edit->setInputMask(kMask);
    m_edit->setMinimumWidth(68);
    m_edit->installEventFilter(this);

    m_ok = new QPushButton(QStringLiteral("ОК"), this);
    m_ok->setObjectName(QStringLiteral("OKBitBtn"));
    m_ok->setDefault(true);
    m_ok->setFixedSize(87, 25);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 7, 8, 7);
    layout->addWidget(m_edit, 1);
    layout->addSpacing(10);
    layout->addWidget(m_ok);
    setMinimumWidth(194);
}

QString TInputNumberForm::Text() const
{
    return m_edit->displayText();
}

void TInputNumberForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    m_edit->setInputMask(kMask);
    // Typing replaces the previous number.
    m_edit->selectAll();
    m_edit->setFocus();
}

bool TInputNumberForm::eventFilter(QObject *watched, QEvent *event)
{
    // The dialog answers Enter and Esc before the field sees them.
    if (watched == m_edit && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            accept();
            return true;
        }
        if (key == Qt::Key_Escape) {
            reject();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace vrd::statistic
