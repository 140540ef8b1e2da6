/*
 * Shows the link's user prompts with real Qt dialogs, each built modally over the optional parent
 * widget and run with exec. Show turns the seam's icon and button choices into a QMessageBox and
 * maps the pressed button back to an Answer. The two file methods set a QFileDialog up for saving
 * or for opening and return the first selected path, or an empty text on cancel. InputText wraps
 * QInputDialog. The parent is the only state kept between calls.
 */
#include "qtmessageseam.h"

#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace vrd::link {

MessageSeam::Answer QtMessageSeam::Show(const QString &text, const QString &caption, Icon icon,
                                        Buttons buttons)
{
    // NoIcon is also the value kept if `icon` matches none of the cases below.
    QMessageBox::Icon boxIcon = QMessageBox::NoIcon;
    switch (icon) {
    case Icon::None: boxIcon = QMessageBox::NoIcon; break;
    case Icon::Information: boxIcon = QMessageBox::Information; break;
    case Icon::Warning: boxIcon = QMessageBox::Warning; break;
    case Icon::Error: boxIcon = QMessageBox::Critical; break;
    case Icon::Question: boxIcon = QMessageBox::Question; break;
    }
    // Buttons other than YesNo and OkCancel get a lone Ok button.
    QMessageBox::StandardButtons standard = QMessageBox::Ok;
    if (buttons == Buttons::YesNo)
        standard = QMessageBox::Yes | QMessageBox::No;
    else if (buttons == Buttons::OkCancel)
        standard = QMessageBox::Ok | QMessageBox::Cancel;
    // The programs break their message lines with "\r"; a message box wants "\n".
    QString shown = text;
    // "\r\n" is replaced first, so a CR LF pair becomes one line break rather than two.
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QMessageBox box(boxIcon, caption, shown, standard, m_parent);
    switch (box.exec()) {
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    case QMessageBox::Cancel: return Answer::Cancel;
    // Any other result, Ok included, is reported as Ok.
    default: return Answer::Ok;
    }
}

QString QtMessageSeam::SaveFileName(const QString &caption, const QString &preset, const QString &filter,
                                    const QString &defaultSuffix)
{
    // A relative preset starts in the current folder.
    QFileDialog dialog(m_parent, caption, QDir::current().filePath(preset), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(defaultSuffix);
    // Replacing a file is asked about by the dialog (its default).
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    // A cancelled dialog, or one accepted with nothing selected, gives an empty text.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

QString QtMessageSeam::OpenFileName(const QString &caption, const QString &filter)
{
    // Always opens in the current folder, with no preset name.
    QFileDialog dialog(m_parent, caption, QDir::currentPath(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

QString QtMessageSeam::InputText(const QString &caption, const QString &prompt, const QString &value)
{
    bool ok = false;
    const QString text = QInputDialog::getText(m_parent, caption, prompt, QLineEdit::Normal, value, &ok);
    // A cancelled box hands back the proposed value, so callers cannot tell a cancel from an
    // unchanged answer.
    return ok ? text : value;
}

} // namespace vrd::link
