/*
 * Builds a modal dialog from one Setup value: a word-wrapped heading, a read-only table with
 * single whole-row selection filled cell by cell, and a button box whose buttons depend on
 * `choosing` and on whether `save` is set. In choosing mode, OK and a double-click accept and
 * Cancel rejects; the caller then reads ChosenRow after exec returns. The dialog's size is worked
 * out last, from the column widths and the row count, so it has to come after the table is filled
 * and resized to its contents.
 */
#include "settingstabledialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace vrd::setup {

SettingsTableDialog::SettingsTableDialog(Setup setup, QWidget *parent) : QDialog(parent)
{
    setObjectName(setup.objectName);
    setWindowTitle(setup.title);
    auto *layout = new QVBoxLayout(this);
    auto *heading = new QLabel(setup.heading, this);
    heading->setWordWrap(true);
    layout->addWidget(heading);

    m_table = new QTableWidget(static_cast<int>(setup.rows.size()), static_cast<int>(setup.columns.size()), this);
    m_table->setObjectName(QStringLiteral("SettingsTable"));
    m_table->setHorizontalHeaderLabels(setup.columns);
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setWordWrap(false);
    // A row shorter than the column list leaves empty cells, because QStringList::value returns an
    // empty string for an index past the end.
    for (int row = 0; row < setup.rows.size(); ++row) {
        for (int column = 0; column < setup.columns.size(); ++column)
            m_table->setItem(row, column, new QTableWidgetItem(setup.rows[row].value(column)));
    }
    m_table->resizeColumnsToContents();
    m_table->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(m_table);

    auto *buttons = new QDialogButtonBox(this);
    if (setup.choosing) {
        buttons->addButton(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
        buttons->addButton(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
        connect(m_table, &QTableWidget::cellDoubleClicked, this, &QDialog::accept);
        // The last row starts selected, so OK chooses it straight away. An empty table has nothing
        // selected, and ChosenRow then gives -1.
        if (!setup.rows.isEmpty())
            m_table->selectRow(static_cast<int>(setup.rows.size()) - 1);
    } else {
        buttons->addButton(QDialogButtonBox::Close)->setText(QStringLiteral("Закрыть"));
    }
    if (setup.save) {
        QPushButton *save = buttons->addButton(QStringLiteral("Сохранить…"), QDialogButtonBox::ActionRole);
        save->setObjectName(QStringLiteral("SaveButton"));
        // An ActionRole button emits neither accepted nor rejected, so the callback runs and the
        // dialog stays open.
        connect(save, &QPushButton::clicked, this, setup.save);
    }
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // Wide enough for the columns, at most most of a small screen.
    int width = 40;
    // Example: columns of 100, 150 and 200 pixels give 40 + 450 = 490 wide. Ten rows give 120 + 24
    // * 10 = 360 high. Both fall inside their bounds of 480 to 900 and 240 to 560.
    for (int column = 0; column < m_table->columnCount(); ++column)
        width += m_table->columnWidth(column);
    resize(qBound(480, width, 900), qBound(240, 120 + 24 * static_cast<int>(setup.rows.size()), 560));
}

int SettingsTableDialog::ChosenRow() const
{
    const QList<QTableWidgetItem *> selected = m_table->selectedItems();
    // With single selection of whole rows, every selected item is in one row, so the first item's
    // row is the chosen row.
    return selected.isEmpty() ? -1 : selected.first()->row();
}

} // namespace vrd::setup
