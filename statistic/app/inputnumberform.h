#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace vrd::statistic {

// Asks for a terminal number: six digits typed in from the right, the
// positions not typed reading "0"; Enter = OK, Esc = cancel.
class TInputNumberForm : public QDialog
{
    Q_OBJECT
public:
    explicit TInputNumberForm(QWidget *parent = nullptr);

    // The number as shown: six digits, positions not typed read "0" (4711
    // reads 004711).
    QString Text() const;
    QLineEdit *Edit() const { return m_edit; }

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Shift(const QString &typed);

    QLineEdit *m_edit;
    QString m_shown;
    QPushButton *m_ok;
};

} // namespace vrd::statistic
