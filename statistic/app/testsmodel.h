#pragma once

#include "statistic/core/testcolumns.h"
#include "statistic/core/teststore.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QSet>

#include <functional>
#include <optional>
#include <utility>

namespace vrd::statistic {

// The filtered view of `Tests` for the grid. The view's row count is asked
// once, so the grid has its full size (scroll bar, Ctrl+End) from the start;
// row ids are fetched a page at a time where the grid looks, and the rows
// themselves are read by id for the pages on screen and kept in a small cache,
// so a view of millions of rows costs a few megabytes and opens as fast as
// its first page.
class TestsModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { DeviceIDColumn, SerialNoColumn, DateTimeColumn, EventColumn, ResultColumn, InfoColumn,
                  ColumnCount };
    enum Role { EventCodeRole = Qt::UserRole + 1, KeyRole };

    explicit TestsModel(TestStore &store, QObject *parent = nullptr);

    // Runs the view anew (rows stored meanwhile included); `orderBy` as for
    // TestStore::ForEachRow, empty for the view's own order.
    bool SetView(const ViewFilter &filter, const QString &orderBy, QString *error);
    // No view: the columns and no rows.
    void Clear();
    const ViewFilter &Filter() const { return m_filter; }
    const QString &OrderBy() const { return m_orderBy; }

    // The `Tests` column shown in a grid column; none outside the grid.
    static std::optional<TestColumn> ShownColumn(int column);
    static QString ColumnName(int column);

    // The row, read through the cache; nothing for a row deleted meanwhile.
    std::optional<TestRow> Row(int row) const;
    qint64 Key(int row) const;
    // Where the row with this id is in the view now; -1 when it is not there.
    int RowOfKey(qint64 key);
    // Deletes the row from `Tests` and from the view.
    bool DeleteRow(int row, QString *error);
    // Row markers: the rows the user ticked for printing. They are kept by
    // row id, so a new order of the view keeps them; a new filter drops them
    // (ClearMarks). A click or a search moves the current row and marks nothing.
    bool IsMarked(int row) const;
    void SetMarked(int row, bool marked);
    void ClearMarks();
    int MarkedCount() const { return int(m_marks.size()); }
    // The marked rows still in the view, in the view's order: (row, id).
    QList<std::pair<int, qint64>> MarkedRows();
    // The first row after `current` (then from the top again, `current`
    // last) whose shown text contains `text`, ignoring case; in one column
    // or, with -1, in any. The store searches; `keepGoing` is asked now and
    // then meanwhile (it may let the window paint: rows not read yet stay
    // blank until the search ends) and false stops the search, which then
    // returns -1 with `stopped` set. -1 when no row holds the text.
    int FindNext(int current, const QString &text, int column, const std::function<bool()> &keepGoing,
                 bool *stopped);
    // The text a cell shows.
    static QString DisplayText(const TestRow &row, int column);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    // Rows: Qt::CheckStateRole is the row's marker, and no text.
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value,
                       int role = Qt::EditRole) override;
    // Sorted by the engine: the view runs again with that column's order.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

signals:
    void DatabaseFailed(const QString &text);

private:
    static constexpr int kPageRows = 128;
    static constexpr int kCachedPages = 48;
    // A multiple of kPageRows, so that a page of rows lies in one page of ids.
    static constexpr int kKeyPageRows = 4096;
    static_assert(kKeyPageRows % kPageRows == 0);

    const std::optional<TestRow> *CachedRow(int row) const;
    // The ids of the key page holding `row`, fetched when first needed.
    const QList<qint64> *KeyPage(int row, QString *error) const;
    void DropCache() const;

    TestStore &m_store;
    ViewFilter m_filter;
    QString m_orderBy;
    bool m_active = false;
    int m_count = 0;
    mutable QHash<int, QList<qint64>> m_keyPages;
    QSet<qint64> m_marks;

    struct Page {
        QList<std::optional<TestRow>> rows;
        quint64 used = 0;
    };
    mutable QHash<int, Page> m_pages;
    mutable quint64 m_useCounter = 0;
    // While the store searches, painting reads nothing from it.
    bool m_searching = false;
};

} // namespace vrd::statistic
