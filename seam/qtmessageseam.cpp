#include "qtmessageseam.h"

#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

#include <algorithm>

namespace vrd::seam {

MessageSeam::Answer QtMessageSeam::Show(const QString &text, const QString &caption, Icon icon,
                                        Buttons buttons)
{
    QMessageBox::Icon boxIcon = QMessageBox::NoIcon;
    switch (icon) {
    case Icon::None: boxIcon = QMessageBox::NoIcon; break;
    case Icon::Information: boxIcon = QMessageBox::Information; break;
    case Icon::Warning: boxIcon = QMessageBox::Warning; break;
    case Icon::Error: boxIcon = QMessageBox::Critical; break;
    case Icon::Question: boxIcon = QMessageBox::Question; break;
    }
    QMessageBox::StandardButtons standard = QMessageBox::Ok;
    if (buttons == Buttons::YesNo || buttons == Buttons::YesNoDefaultNo)
        standard = QMessageBox::Yes | QMessageBox::No;
    else if (buttons == Buttons::OkCancel)
        standard = QMessageBox::Ok | QMessageBox::Cancel;
    // The programs break their message lines with "\r"; a message box wants "\n".
    QString shown = text;
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QMessageBox box(boxIcon, caption, shown, standard, m_parent);
    if (buttons == Buttons::YesNoDefaultNo)
        box.setDefaultButton(QMessageBox::No);
    switch (box.exec()) {
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    case QMessageBox::Cancel: return Answer::Cancel;
    default: return Answer::Ok;
    }
}

namespace {

// "acf" from "Все блоки (*.acf)": the first pattern's extension, "" for "*" or none.
QString FilterSuffix(const QString &nameFilter)
{
    const qsizetype star = nameFilter.indexOf(QStringLiteral("*."));
    if (star < 0)
        return {};
    qsizetype end = star + 2;
    while (end < nameFilter.size() && nameFilter[end] != u' ' && nameFilter[end] != u')' && nameFilter[end] != u';')
        ++end;
    const QString suffix = nameFilter.mid(star + 2, end - star - 2);
    return suffix.contains(u'*') ? QString() : suffix;
}

} // namespace

QString QtMessageSeam::SaveFileName(const QString &caption, const QString &preset, const QString &filter,
                                    const QString &defaultSuffix, int *selectedFilter)
{
    // A relative preset starts in the current folder.
    QFileDialog dialog(m_parent, caption, QDir::current().filePath(preset), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(defaultSuffix);
    // A name typed without an extension gets the one of the type chosen.
    if (!defaultSuffix.isEmpty()) {
        QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, defaultSuffix](const QString &chosen) {
            const QString suffix = FilterSuffix(chosen);
            dialog.setDefaultSuffix(suffix.isEmpty() ? defaultSuffix : suffix);
        });
    }
    // Replacing a file is asked about by the dialog (its default).
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    if (selectedFilter)
        *selectedFilter = std::max<int>(0, static_cast<int>(dialog.nameFilters().indexOf(dialog.selectedNameFilter())));
    return dialog.selectedFiles().constFirst();
}

QString QtMessageSeam::OpenFileName(const QString &caption, const QString &filter, const QString &preset)
{
    QFileDialog dialog(m_parent, caption, preset.isEmpty() ? QDir::currentPath() : QDir::current().filePath(preset),
                       filter);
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
    return ok ? text : value;
}

} // namespace vrd::seam
