/*
 * Backs the grid with rows from TestStore, read lazily at two levels. Key pages hold 4096 row ids
 * each and are fetched with ViewKeys. Row pages hold 128 rows, are read by id with RowsByKey, and
 * are kept in a cache of at most 48 pages where the least recently used page is dropped first.
 * SetView counts the view and fetches its first key page; Key and CachedRow read through KeyPage;
 * SetView, Clear and DeleteRow drop cached pages. Marks are held as ids and shown as the vertical
 * header's check state. While FindNext waits on the store, m_searching keeps painting from reading
 * it, and all cells are repainted afterwards.
 */
#include "testsmodel.h"

#include <QColor>
#include <QFont>

#include <algorithm>
#include <array>
#include <limits>

namespace vrd::statistic {

namespace {

// What the grid shows, in the order of TestsModel::Column.
constexpr std::array kShown = {TestColumn::DeviceID, TestColumn::SerialNo, TestColumn::DateTime,
                               TestColumn::Event,    TestColumn::Result,   TestColumn::Info};
// These asserts tie kShown to the Column enum, so reordering either one fails the build instead of
// showing the wrong column's values.
static_assert(kShown.size() == TestsModel::ColumnCount);
static_assert(kShown[TestsModel::DeviceIDColumn] == TestColumn::DeviceID
              && kShown[TestsModel::SerialNoColumn] == TestColumn::SerialNo
              && kShown[TestsModel::DateTimeColumn] == TestColumn::DateTime
              && kShown[TestsModel::EventColumn] == TestColumn::Event
              && kShown[TestsModel::ResultColumn] == TestColumn::Result
              && kShown[TestsModel::InfoColumn] == TestColumn::Info);

} // namespace

TestsModel::TestsModel(TestStore &store, QObject *parent) : QAbstractTableModel(parent), m_store(store) {}

std::optional<TestColumn> TestsModel::ShownColumn(int column)
{
    // data() and headerData() dereference the result only after checking the column is below
    // ColumnCount, so a value is present there.
    if (column < 0 || column >= ColumnCount)
        return std::nullopt;
    return kShown[static_cast<std::size_t>(column)];
}

QString TestsModel::ColumnName(int column)
{
    const std::optional<TestColumn> shown = ShownColumn(column);
    return shown ? NameOf(*shown) : QString();
}

bool TestsModel::SetView(const ViewFilter &filter, const QString &orderBy, QString *error)
{
    // Every state change sits inside the reset, so the view never sees the new count together with
    // pages cached for the old view.
    beginResetModel();
    m_filter = filter;
    m_orderBy = orderBy;
    DropCache();
    m_active = true;
    m_count = 0;
    qint64 count = 0;
    // A count of 3,000,000,000 is clipped to 2147483647 rows; on failure the view is active but
    // empty.
    bool ok = m_store.CountRows(m_filter, &count, error);
    // The grid addresses rows by int; a view beyond that shows its first part.
    m_count = ok ? static_cast<int>(qMin<qint64>(count, std::numeric_limits<int>::max())) : 0;
    // The first page of ids now, so that the grid paints rows at once.
    if (ok && m_count > 0)
        ok = KeyPage(0, error) != nullptr;
    endResetModel();
    return ok;
}

void TestsModel::Clear()
{
    beginResetModel();
    DropCache();
    // Only Clear drops the marks; SetView keeps them because they are stored by id.
    m_marks.clear();
    m_active = false;
    m_count = 0;
    endResetModel();
}

const QList<qint64> *TestsModel::KeyPage(int row, QString *error) const
{
    if (row < 0 || row >= m_count)
        return nullptr;
    // Row 5000 falls on key page 1, which is fetched with offset 4096 and limit 4096.
    const int page = row / kKeyPageRows;
    auto it = m_keyPages.find(page);
    if (it == m_keyPages.end()) {
        // A missing page during a search stays missing, so Key returns -1 and the row paints
        // blank.
        if (m_searching)
            return nullptr;
        QList<qint64> keys;
        if (!m_store.ViewKeys(m_filter, m_orderBy, qint64(page) * kKeyPageRows, kKeyPageRows, &keys, error))
            return nullptr;
        it = m_keyPages.insert(page, std::move(keys));
    }
    // The pointer points into m_keyPages and holds only until that hash next changes.
    return &*it;
}

void TestsModel::sort(int column, Qt::SortOrder order)
{
    if (!m_active)
        return;
    QString orderBy;
    // A column outside the grid, such as -1 when the sort indicator is cleared, leaves orderBy
    // empty, which means the view's own order.
    if (column >= 0 && column < ColumnCount)
        orderBy = ColumnName(column) + (order == Qt::AscendingOrder ? QStringLiteral(" ASC") : QStringLiteral(" DESC"));
    QString error;
    if (!SetView(m_filter, orderBy, &error))
        emit DatabaseFailed(error);
}

void TestsModel::DropCache() const
{
    m_pages.clear();
    m_keyPages.clear();
}

const std::optional<TestRow> *TestsModel::CachedRow(int row) const
{
    if (row < 0 || row >= m_count)
        return nullptr;
    const int pageIndex = row / kPageRows;
    auto it = m_pages.find(pageIndex);
    if (it == m_pages.end()) {
        if (m_searching)
            return nullptr;   // shown blank; painted again when the search ends
        // The oldest page is evicted before the new one is added, so the cache never holds more
        // than kCachedPages; the scan is linear over at most 48 entries.
        if (m_pages.size() >= kCachedPages) {
            auto oldest = m_pages.begin();
            for (auto p = m_pages.begin(); p != m_pages.end(); ++p)
                if (p->used < oldest->used)
                    oldest = p;
            m_pages.erase(oldest);
        }
        const QList<qint64> *keyPage = KeyPage(row, nullptr);
        if (!keyPage)
            return nullptr;   // shown blank; the next paint asks again
        // For row 5000, pageIndex is 39 and 39*128 % 4096 = 896, so ids 896 to 1023 of key page 1
        // are used, which are rows 4992 to 5119.
        const QList<qint64> keys = keyPage->mid(pageIndex * kPageRows % kKeyPageRows, kPageRows);
        QHash<qint64, TestRow> rows;
        Page page;
        // The error is dropped and the page is not stored, so the next paint tries again.
        if (!m_store.RowsByKey(keys, &rows, nullptr))
            return nullptr;   // shown blank; the next paint asks again
        page.rows.reserve(keys.size());
        for (qint64 key : keys) {
            const auto found = rows.constFind(key);
            // An id whose row is gone since the ids were fetched becomes nullopt and paints as a
            // blank row.
            page.rows.append(found == rows.cend() ? std::nullopt : std::optional<TestRow>(*found));
        }
        it = m_pages.insert(pageIndex, std::move(page));
    }
    it->used = ++m_useCounter;
    const int offset = row % kPageRows;
    // The view's last page can be shorter than kPageRows; an offset past its end gives nullptr.
    return offset < it->rows.size() ? &it->rows.at(offset) : nullptr;
}

std::optional<TestRow> TestsModel::Row(int row) const
{
    const std::optional<TestRow> *cached = CachedRow(row);
    return cached ? *cached : std::nullopt;
}

int TestsModel::RowOfKey(qint64 key)
{
    if (key < 0 || !m_active)
        return -1;
    // Only cached key pages are searched here; a hit on page 2 at index 10 gives row 2*4096+10 =
    // 8202.
    for (auto it = m_keyPages.cbegin(); it != m_keyPages.cend(); ++it) {
        const qsizetype at = it->indexOf(key);
        if (at >= 0)
            return it.key() * kKeyPageRows + static_cast<int>(at);
    }
    // Not on a page seen yet: the engine counts the rows before it.
    qint64 position = 0;
    bool found = false;
    QString error;
    if (!m_store.KeyPosition(m_filter, m_orderBy, key, &position, &found, &error)) {
        emit DatabaseFailed(error);
        return -1;
    }
    // A position beyond m_count, possible when the view was clipped to int, counts as not in the
    // view.
    return found && position < m_count ? static_cast<int>(position) : -1;
}

qint64 TestsModel::Key(int row) const
{
    const QList<qint64> *page = KeyPage(row, nullptr);
    // This gives -1 for a row outside the view and for a key page that could not be fetched.
    const int offset = row % kKeyPageRows;
    return page && offset < page->size() ? page->at(offset) : -1;
}

bool TestsModel::DeleteRow(int row, QString *error)
{
    const qint64 key = Key(row);
    if (key < 0)
        return false;
    bool deleted = false;
    if (!m_store.DeleteRow(key, &deleted, error))
        return false;
    m_marks.remove(key);
    beginRemoveRows({}, row, row);
    --m_count;
    // Pages from this one on have shifted; they are read again from the store.
    for (auto it = m_pages.begin(); it != m_pages.end();)
        it = it.key() >= row / kPageRows ? m_pages.erase(it) : std::next(it);
    for (auto it = m_keyPages.begin(); it != m_keyPages.end();)
        it = it.key() >= row / kKeyPageRows ? m_keyPages.erase(it) : std::next(it);
    endRemoveRows();
    return true;
}

bool TestsModel::IsMarked(int row) const
{
    // Testing isEmpty first means painting the headers fetches no key pages while nothing is
    // marked.
    return !m_marks.isEmpty() && m_marks.contains(Key(row));
}

void TestsModel::SetMarked(int row, bool marked)
{
    const qint64 key = Key(row);
    if (key < 0 || m_marks.contains(key) == marked)
        return;
    if (marked)
        m_marks.insert(key);
    else
        m_marks.remove(key);
    // Only that row's header check box is repainted.
    emit headerDataChanged(Qt::Vertical, row, row);
}

void TestsModel::ClearMarks()
{
    if (m_marks.isEmpty())
        return;
    m_marks.clear();
    if (m_count > 0)
        emit headerDataChanged(Qt::Vertical, 0, m_count - 1);
}

QList<std::pair<int, qint64>> TestsModel::MarkedRows()
{
    QList<std::pair<int, qint64>> rows;
    for (qint64 key : std::as_const(m_marks)) {
        // Each mark not on a cached key page costs a store query; marks whose row has left the
        // view are skipped but stay in m_marks.
        const int row = RowOfKey(key);
        if (row >= 0)
            rows.append({row, key});
    }
    // Pairs sort by row first, which is the view's order.
    std::sort(rows.begin(), rows.end());
    return rows;
}

QString TestsModel::DisplayText(const TestRow &row, int column)
{
    const std::optional<TestColumn> shown = ShownColumn(column);
    return shown ? TextOf(row, *shown) : QString();
}

int TestsModel::FindNext(int current, const QString &text, int column, const std::function<bool()> &keepGoing,
                         bool *stopped)
{
    *stopped = false;
    if (text.isEmpty() || !m_active)
        return -1;
    TestStore::Search search;
    search.text = text;
    search.column = ShownColumn(column);
    search.keepGoing = keepGoing;
    // from is -1 when there is no current row or its id could not be read.
    const qint64 from = current >= 0 ? Key(current) : -1;
    qint64 key = -1;
    QString error;
    // Paints let through by keepGoing return blank instead of reading the store in the middle of
    // the search.
    m_searching = true;
    const bool ok = m_store.FindRow(m_filter, m_orderBy, from, search, &key, stopped, &error);
    m_searching = false;
    // Any cell may have been painted blank during the search, so every cell is marked changed.
    if (m_count > 0)   // rows left blank meanwhile are read now
        emit dataChanged(index(0, 0), index(m_count - 1, ColumnCount - 1));
    if (!ok) {
        // A search stopped through keepGoing is not reported as a database failure.
        if (!*stopped)
            emit DatabaseFailed(error);
        return -1;
    }
    return key < 0 ? -1 : RowOfKey(key);
}

int TestsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_count;
}

int TestsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TestsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.column() >= ColumnCount)
        return {};
    if (role == KeyRole)
        return Key(index.row());
    // Every cell is bold, and WindowPlacement measures column widths in the grid's bold font.
    if (role == Qt::FontRole) {
        QFont font;
        font.setBold(true);
        return font;
    }
    if (role == Qt::TextAlignmentRole) {
        // The column was checked above, so ShownColumn has a value here.
        if (InfoOf(*ShownColumn(index.column())).alignRight)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    }
    // Roles that need no row data return before CachedRow, so asking for them never loads a page.
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole && role != Qt::BackgroundRole
        && role != Qt::ForegroundRole && role != EventCodeRole)
        return {};
    const std::optional<TestRow> *row = CachedRow(index.row());
    // A page that is not loaded, or a row deleted meanwhile, paints as an empty cell.
    if (!row || !*row)
        return {};
    const TestRow &r = **row;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return DisplayText(r, index.column());
    case EventCodeRole:
        return r.EventCode;
    case Qt::BackgroundRole:
        // faults red, settings changes yellow
        if (r.EventCode == 2)
            return QColor(255, 0, 0);
        if (r.EventCode == 3)
            return QColor(255, 255, 0);
        return {};
    case Qt::ForegroundRole:
        // results: below the threshold green, above it red
        if (r.EventCode == 4)
            return QColor(0, 128, 0);
        if (r.EventCode == 5)
            return QColor(255, 0, 0);
        return {};
    }
    return {};
}

QVariant TestsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Vertical) {
        // Row headers carry only the check box and no text.
        if (section < 0 || section >= m_count)
            return {};
        if (role == Qt::CheckStateRole)
            return IsMarked(section) ? Qt::Checked : Qt::Unchecked;
        return {};
    }
    // Sections outside the grid's columns are left to the base class.
    if (section < 0 || section >= ColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return TitleOf(*ShownColumn(section));
    return {};
}

bool TestsModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role)
{
    if (orientation != Qt::Vertical || role != Qt::CheckStateRole || section < 0 || section >= m_count)
        return QAbstractTableModel::setHeaderData(section, orientation, value, role);
    // Any value other than Qt::Checked unmarks the row; true is returned even when the mark was
    // already in that state.
    SetMarked(section, value.toInt() == Qt::Checked);
    return true;
}

} // namespace vrd::statistic
