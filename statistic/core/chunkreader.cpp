/*
 * Reads an exchange file's table on a worker thread and passes it to the caller as chunks of COPY
 * text through a queue of at most two. Run() opens a read-only SQLite connection of its own, and
 * Read() checks the schema and converts each row column by column. Every kRowsPerChunk rows,
 * Read() hands a chunk through Hand(), which blocks while two are waiting. Next() drains the
 * queue; m_done and m_failure are set last, under the lock, so Failure() is final once Next() has
 * returned false. The destructor sets m_stop, which makes a blocked Hand() give up.
 */
#include "chunkreader.h"

#include "exchangefile.h"
#include "exchangeguard.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace vrd::statistic {

namespace {

// The server takes no NUL character in a text: the import fails naming the
// row that has one (its transaction keeps out what went before), instead of
// storing the text cut short.
QString NulFault(const QSqlQuery &query, int rowIdField, const QString &table)
{
    // Shows a column's value for the message, with each NUL written as the two characters \0 so
    // the text stays readable; a DeviceID of A, NUL, B shows as A\0B.
    const auto shown = [&query](TestColumn column) {
        const int field = static_cast<int>(IndexOf(column));
        return query.isNull(field) ? QStringLiteral("NULL")
                                   : query.value(field).toString().replace(QChar(0), QStringLiteral("\\0"));
    };
    return QStringLiteral("Запись %1 таблицы %2 (DeviceID %3, SerialNo %4): символ NUL в тексте, сервер его не принимает.")
        .arg(query.value(rowIdField).toString(), table, shown(TestColumn::DeviceID), shown(TestColumn::SerialNo));
}

} // namespace

ChunkReader::ChunkReader(const QString &file, const QString &table, const SqlDialect &dialect)
    : m_dialect(dialect), m_thread([this, file, table] { Run(file, table); })
{
}

ChunkReader::~ChunkReader()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

bool ChunkReader::Next(Chunk *chunk)
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return !m_chunks.empty() || m_done; });
    if (m_chunks.empty())
        return false;
    *chunk = std::move(m_chunks.front());
    m_chunks.pop_front();
    // Notified after unlocking, so that a Hand() waiting for room can go on.
    lock.unlock();
    m_changed.notify_all();
    return true;
}

QString ChunkReader::Failure()
{
    const std::lock_guard lock(m_mutex);
    return m_failure;
}

void ChunkReader::Run(const QString &file, const QString &table)
{
    // A connection name unique to this reader, since Qt keeps connections by name and two readers
    // may run at once.
    const QString name = QStringLiteral("vrd-pgimport-read-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QString failure;
    {
        QSqlDatabase source = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        source.setDatabaseName(file);
        source.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!source.open()) {
            failure = m_dialect.engineText(source.lastError());
        } else {
            // The file was checked whole before; it is read under the same
            // guard, and its table is checked again as the reader found it.
            const ExchangeGuard guard(source);
            if (!guard.Active())
                failure = ExchangeGuard::NotGuardedText();
            else
                failure = guard.Worded(Read(source, table));
        }
        // The database handle leaves its scope before removeDatabase, so no copy of the connection
        // is still held when it is removed.
        source.close();
    }
    QSqlDatabase::removeDatabase(name);
    {
        const std::lock_guard lock(m_mutex);
        m_failure = failure;
        m_done = true;
    }
    m_changed.notify_all();
}

QString ChunkReader::Read(const QSqlDatabase &source, const QString &table)
{
    QSqlQuery read(source);
    read.setForwardOnly(true);
    QString failure;
    if (!ExchangeFile::CheckSchema(read, QStringLiteral("main"), table, m_dialect, &failure))
        return failure;
    // NOT INDEXED with ORDER BY rowid reads the rows in rowid order; rowid comes last, at
    // kRowIdAt, after the test columns.
    if (!m_dialect.Exec(read, QStringLiteral("SELECT %1, rowid FROM %2 NOT INDEXED ORDER BY rowid").arg(ColumnList(), table),
                        &failure))
        return failure;
    CopyText rows;
    int pending = 0;
    qint64 place = 0;
    // The switch below has a case per column; the assert stops a build in which kTestColumns grew
    // and the switch did not.
    static_assert(kTestColumns.size() == 8, "a new column is imported here too");
    constexpr int kRowIdAt = static_cast<int>(kTestColumns.size());
    while (read.next()) {
        for (std::size_t i = 0; i < kTestColumns.size(); ++i) {
            const QVariant value = read.value(static_cast<int>(i));
            switch (kTestColumns[i].id) {
            case TestColumn::SerialNo:
            case TestColumn::Counter:
                // Whole numbers: the row check has seen to that.
                rows.Integer(value.toLongLong());
                break;
            case TestColumn::DateTime:
                rows.Double(value.toDouble());
                break;
            case TestColumn::EventCode:
            case TestColumn::Result:
                rows.Value(value);
                break;
            case TestColumn::DeviceID:
            case TestColumn::Event:
            case TestColumn::Info:
                if (value.isNull()) {
                    rows.Null();
                } else {
                    const QString text = value.toString();
                    // A NUL ends the whole read: the rows built so far are dropped, and no chunk
                    // holding this row is handed on.
                    if (text.contains(QChar(0)))
                        return NulFault(read, kRowIdAt, table);
                    rows.Text(text);
                }
                break;
            }
        }
        // Each row ends with its place in the file, 0 for the first row read, 1 for the next.
        rows.Integer(place++);
        rows.EndRow();
        if (++pending == kRowsPerChunk) {
            // Hand() returns false only when the destructor asked to stop; the read then ends with
            // no failure, since nobody waits for the rest.
            if (!Hand(rows))
                return {};
            pending = 0;
        }
    }
    // next() also returns false on an error, so a failed read is told apart from the end of the
    // rows here.
    if (read.lastError().isValid())
        return m_dialect.engineText(read.lastError());
    // The last rows, fewer than kRowsPerChunk, go in a final chunk; 45000 rows give chunks of
    // 20000, 20000 and 5000.
    if (pending > 0)
        Hand(rows);
    return {};
}

bool ChunkReader::Hand(CopyText &rows)
{
    Chunk chunk = rows.Take();
    std::unique_lock lock(m_mutex);
    // At most two chunks wait; a third blocks here until Next() takes one and notifies, or until
    // the destructor stops the reader.
    m_changed.wait(lock, [this] { return m_chunks.size() < 2 || m_stop; });
    if (m_stop)
        return false;
    m_chunks.push_back(std::move(chunk));
    lock.unlock();
    m_changed.notify_all();
    return true;
}

} // namespace vrd::statistic
