#pragma once

#include <QDialog>
#include <QList>
#include <QStringList>

#include <functional>

class QTableWidget;

namespace vrd::setup {

// A small dialog with a table of rows: the fields that differ between the
// window and the terminal, the copies of a terminal's settings to choose
// from.
class SettingsTableDialog : public QDialog
{
    Q_OBJECT
public:
    struct Setup {
        QString objectName;
        QString title;
        QString heading;            // above the table
        QStringList columns;
        QList<QStringList> rows;
        // A row is chosen: OK, Cancel, and a double-click accepts. Otherwise
        // only "Закрыть".
        bool choosing = false;
        // With it, a "Сохранить…" button calls it.
        std::function<void()> save;
    };

    explicit SettingsTableDialog(Setup setup, QWidget *parent = nullptr);

    QTableWidget *Table() const { return m_table; }
    // The row chosen, -1 with none.
    int ChosenRow() const;

private:
    QTableWidget *m_table = nullptr;
};

} // namespace vrd::setup
