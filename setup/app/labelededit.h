#pragma once

#include <QWidget>

class QLabel;
class QBoxLayout;
class QLineEdit;

namespace vrd::setup {

// An edit field with its own label above it. The widget carries the field's
// name; its text is the edit's.
class LabeledEdit : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString caption READ Caption WRITE SetCaption)
    Q_PROPERTY(QString text READ Text WRITE SetText)
    Q_PROPERTY(bool labelLeft READ LabelLeft WRITE SetLabelLeft)
public:
    explicit LabeledEdit(QWidget *parent = nullptr);

    QString Caption() const;
    void SetCaption(const QString &caption);
    QString Text() const;
    void SetText(const QString &text);
    // The label stands left of the edit instead of above it.
    bool LabelLeft() const;
    void SetLabelLeft(bool left);

    // A value shown, never typed: read-only and passed over by Tab, though a
    // click still selects it for copying.
    void SetShownOnly();

    QLabel *Label() const { return m_label; }
    QLineEdit *Edit() const { return m_edit; }

private:
    QBoxLayout *m_layout;
    QLabel *m_label;
    QLineEdit *m_edit;
};

} // namespace vrd::setup
