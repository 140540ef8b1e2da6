#include "inputnumberform.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

namespace vrd::statistic {

namespace {

constexpr int kDigits = 6;
const QString kNone(kDigits, QLatin1Char('0'));

// Six digit positions filled from the right: the positions not typed come
// first and read "0", so 4711 is the terminal 004711.
QString Padded(const QString &digits)
{
    QString text = digits;
    // Zeros in front are the positions not typed: a seventh digit pushes the
    // first zero out, never a digit typed.
    while (text.size() > kDigits && text.startsWith(QLatin1Char('0')))
        text.remove(0, 1);
    return text.size() > kDigits ? QString() : text.rightJustified(kDigits, QLatin1Char('0'));
}

} // namespace

TInputNumberForm::TInputNumberForm(QWidget *parent) : QDialog(parent, Qt::Tool)
{
    setObjectName(QStringLiteral("InputNumberForm"));
    setWindowTitle(QStringLiteral("Номер прибора"));
    setModal(true);

    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("NumberMaskEdit"));
    m_edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), m_edit));
    m_edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_edit->setText(kNone);
    m_edit->setMinimumWidth(68);
    m_edit->installEventFilter(this);
    connect(m_edit, &QLineEdit::textEdited, this, &TInputNumberForm::Shift);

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
    const QString text = Padded(m_edit->text());
    return text.isEmpty() ? kNone : text;
}

void TInputNumberForm::Shift(const QString &typed)
{
    // Each digit comes in at the right, like on a calculator.
    const QString text = Padded(typed);
    m_edit->setText(text.isEmpty() ? m_shown : text);
    m_edit->setCursorPosition(kDigits);
    m_shown = m_edit->text();
}

void TInputNumberForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Every time afresh: no position typed yet.
    m_shown = kNone;
    m_edit->setText(m_shown);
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
