/*
 * Runs the seam's prompts as real Qt dialogs and words file lists in the default QLocale. Show
 * maps icons and buttons onto a QMessageBox, with No as the default button for YesNoDefaultNo. The
 * file methods build a QFileDialog and attach LocalFileColumns to its detail view when it has one.
 * The save dialog also keeps its default suffix in step with the chosen file type.
 * LocalFileColumns rewrites only the size, type and date cells and leaves the name column as the
 * model draws it.
 */
#include "qtmessageseam.h"

#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QTreeView>
#include <QInputDialog>
#include <QMessageBox>

#include <algorithm>

namespace vrd::seam {

namespace {
// The columns of the dialog's file model.
enum FileColumn { NameColumn, SizeColumn, TypeColumn, DateColumn };
} // namespace

QString LocalFileColumns::Text(const QModelIndex &index) const
{
    // Size and date are read from the file itself through its path rather than from the model's
    // own formatted text.
    const QFileInfo info(index.data(QFileSystemModel::FilePathRole).toString());
    const QLocale locale;
    switch (index.column()) {
    case SizeColumn:
        // Folders show no size. Files get one decimal in base-1024 traditional units; for example,
        // 3,000,000 bytes is about 2.86 MiB and shows as 2.9 with the locale's unit.
        return info.isDir() ? QString() : locale.formattedDataSize(info.size(), 1, QLocale::DataSizeTraditionalFormat);
    case TypeColumn:
        if (info.isDir())
            return QStringLiteral("Папка");
        // For files, the model's own type text is kept through the fall-through below.
        break;
    case DateColumn:
        return locale.toString(info.lastModified(), QLocale::ShortFormat);
    default:
        break;
    }
    return index.data().toString();
}

void LocalFileColumns::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // The name column keeps the model's text and icon untouched.
    if (index.column() != NameColumn)
        option->text = Text(index);
}

void LocalFileColumns::Apply(QFileDialog &dialog)
{
    // The lookup goes by object name. Without such a view nothing is changed.
    auto *view = dialog.findChild<QTreeView *>(QStringLiteral("treeView"));
    if (!view)
        return;
    // One delegate serves all three columns and is parented to the view, so it is deleted along
    // with the dialog's widgets.
    auto *columns = new LocalFileColumns(view);
    for (const int column : {SizeColumn, TypeColumn, DateColumn})
        view->setItemDelegateForColumn(column, columns);
}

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
    // Enter then answers No.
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
    // Worked example: for "Blocks (*.acf *.bak)" the scan starts after "*.", stops at the space
    // and gives "acf". "Files (*)" has no "*." and gives "", and "(*.*)" yields "*", which is
    // rejected because it contains a star.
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
    LocalFileColumns::Apply(dialog);
    // A name typed without an extension gets the one of the type chosen.
    if (!defaultSuffix.isEmpty()) {
        // Connected only when a default suffix exists. A filter with no concrete extension
        // restores the caller's suffix. The dialog is the connection's context, so the lambda
        // lives no longer than the dialog it captures.
        QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, defaultSuffix](const QString &chosen) {
            const QString suffix = FilterSuffix(chosen);
            dialog.setDefaultSuffix(suffix.isEmpty() ? defaultSuffix : suffix);
        });
    }
    // Replacing a file is asked about by the dialog (its default).
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    // indexOf gives -1 when the chosen filter is not in the list, for example with no filter at
    // all; the max turns that into 0, the first type.
    if (selectedFilter)
        *selectedFilter = std::max<int>(0, static_cast<int>(dialog.nameFilters().indexOf(dialog.selectedNameFilter())));
    return dialog.selectedFiles().constFirst();
}

QString QtMessageSeam::OpenFileName(const QString &caption, const QString &filter, const QString &preset)
{
    // An empty preset starts in the current folder. A relative one is resolved against it, and an
    // absolute one is kept as it is.
    QFileDialog dialog(m_parent, caption, preset.isEmpty() ? QDir::currentPath() : QDir::current().filePath(preset),
                       filter);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    LocalFileColumns::Apply(dialog);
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
