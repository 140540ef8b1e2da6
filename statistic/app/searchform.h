#pragma once

#include <QDialog>
#include <QElapsedTimer>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vrd::statistic {

// The grid's search: moves the current row to the next row that holds a text,
// in any column or in one. The grid does the moving through `findNext`. The
// window goes on painting while it searches; Esc or "Отмена" stops the
// search, and Esc once more closes the dialog.
class TSearchForm : public QDialog
{
    Q_OBJECT
public:
    enum class Outcome { Found, NotFound, Stopped };
    // `findNext(text, column, keepGoing)` (column -1 = any) asks
    // `keepGoing` now and then while it searches; false: stop.
    using FindNext = std::function<Outcome(const QString &, int, const std::function<bool()> &)>;

    TSearchForm(const QStringList &columnTitles, FindNext findNext, QWidget *parent = nullptr);

    // Empty text and every column, for a new search.
    void Reset();
    QLineEdit *TextEdit() const { return m_text; }
    QComboBox *ColumnBox() const { return m_column; }
    QPushButton *FindNextButton() const { return m_find; }
    // "Закрыть", and "Отмена" while a search runs.
    QPushButton *CloseButton() const { return m_close; }
    QString Status() const;
    bool Searching() const { return m_searching; }

    // Esc: stops a running search, else closes.
    void reject() override;

private slots:
    void FindNextClick();

private:
    // Lets the window paint and the user stop; whether to go on.
    bool KeepGoing();

    FindNext m_findNext;
    QLineEdit *m_text;
    QComboBox *m_column;
    QPushButton *m_find;
    QPushButton *m_close;
    QLabel *m_status;
    bool m_searching = false;
    bool m_stop = false;
    QElapsedTimer m_sincePaint;
};

} // namespace vrd::statistic
