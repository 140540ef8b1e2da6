#pragma once

#include "copytext.h"
#include "sqldialect.h"
#include "testcolumns.h"

#include <QSqlDatabase>
#include <QString>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace vrd::statistic {

// The rows of an exchange file as chunks of COPY text (CopyText), each row's
// columns followed by its place in the file (from 0), read and put together
// on a thread of its own (with a connection of its own to the file) while the
// server takes the chunk before; at most two chunks wait. Failures are worded
// as `dialect` words the engine's texts.
class ChunkReader
{
public:
    using Chunk = QByteArray;

    // A chunk's rows at most: the texts of a few chunks are all the memory
    // an import holds.
    static constexpr int kRowsPerChunk = 20000;

    ChunkReader(const QString &file, const QString &table, const SqlDialect &dialect);
    ~ChunkReader();
    ChunkReader(const ChunkReader &) = delete;
    ChunkReader &operator=(const ChunkReader &) = delete;

    // The next chunk, in the file's order; false after the last one and
    // when reading failed (Failure()).
    bool Next(Chunk *chunk);
    // Why reading ended early; empty when every row was read.
    QString Failure();

private:
    void Run(const QString &file, const QString &table);
    QString Read(const QSqlDatabase &source, const QString &table);
    // Waits for room; false when the import has given up.
    bool Hand(CopyText &rows);

    const SqlDialect m_dialect;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Chunk> m_chunks;
    bool m_done = false;
    bool m_stop = false;
    QString m_failure;
    std::thread m_thread;   // last: starts once the rest is there
};

} // namespace vrd::statistic
