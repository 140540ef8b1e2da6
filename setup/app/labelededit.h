#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;

namespace vrd::setup {

// An edit field with its own label above it. The widget carries the field's
// name; its text is the edit's.
class LabeledEdit : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString caption READ Caption WRITE SetCaption)
    Q_PROPERTY(QString text READ Text WRITE SetText)
public:
    explicit LabeledEdit(QWidget *parent = nullptr);

    QString Caption() const;
    void SetCaption(const QString &caption);
    QString Text() const;
    void SetText(const QString &text);

    QLabel *Label() const { return m_label; }
    QLineEdit *Edit() const { return m_edit; }

private:
    QLabel *m_label;
    QLineEdit *m_edit;
};

} // namespace vrd::setup
