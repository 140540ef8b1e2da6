#pragma once

#include <QDialog>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vrd::statistic {

// The grid's search: moves the current row to the next row that holds a text,
// in any column or in one. The grid does the moving through `findNext`.
class TSearchForm : public QDialog
{
    Q_OBJECT
public:
    // `findNext(text, column)` (column -1 = any) returns whether a row was found.
    using FindNext = std::function<bool(const QString &, int)>;

    TSearchForm(const QStringList &columnTitles, FindNext findNext, QWidget *parent = nullptr);

    // Empty text and every column, for a new search.
    void Reset();
    QLineEdit *TextEdit() const { return m_text; }
    QComboBox *ColumnBox() const { return m_column; }
    QPushButton *FindNextButton() const { return m_find; }
    QString Status() const;

private slots:
    void FindNextClick();

private:
    FindNext m_findNext;
    QLineEdit *m_text;
    QComboBox *m_column;
    QPushButton *m_find;
    QLabel *m_status;
};

} // namespace vrd::statistic
