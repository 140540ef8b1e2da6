#pragma once

#include "statistic/core/summary.h"
#include "statistic/core/teststore.h"

#include <QObject>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>

namespace vrd::statistic {

// Counts summaries on a thread of its own with a connection of its own to
// the database, so that a window stays painted and answers while a million
// rows are counted. Only the newest request counts: one asked for while
// another waits replaces it.
class SummaryCounter
{
public:
    // What a count gives back, on the thread that asked.
    using Done = std::function<void(bool counted, const QList<SummaryRow> &rows, const QString &error)>;

    // `location` as the window opened it (a file or a server URI); `receiver`
    // is where `done` runs, and it must outlive the counter.
    SummaryCounter(QString location, QObject *receiver);
    // Waits for a count under way, then closes the connection.
    ~SummaryCounter();
    SummaryCounter(const SummaryCounter &) = delete;
    SummaryCounter &operator=(const SummaryCounter &) = delete;

    void Count(const ViewFilter &filter, SummaryGrouping grouping, Done done);

private:
    QString m_location;
    QObject *m_receiver;
    QThread m_thread;
    QObject *m_worker = nullptr;                // lives on m_thread
    std::unique_ptr<TestStore> m_store;         // used on m_thread only
    std::atomic<quint64> m_latest{0};
};

} // namespace vrd::statistic
