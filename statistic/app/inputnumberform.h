#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace vrd::statistic {

// Asks for a terminal number: six digits, Enter = OK, Esc = cancel.
class TInputNumberForm : public QDialog
{
    Q_OBJECT
public:
    explicit TInputNumberForm(QWidget *parent = nullptr);

    // The number as shown: six characters, positions not typed read "0".
    QString Text() const;
    QLineEdit *Edit() const { return m_edit; }

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLineEdit *m_edit;
    QPushButton *m_ok;
};

} // namespace vrd::statistic
