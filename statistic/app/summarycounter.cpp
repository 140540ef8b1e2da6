#include "summarycounter.h"

#include "statistic/core/storefactory.h"

#include <QPointer>

namespace vrd::statistic {

SummaryCounter::SummaryCounter(QString location, QObject *receiver)
    : m_location(std::move(location)), m_receiver(receiver)
{
    m_thread.setObjectName(QStringLiteral("summary"));
    m_worker = new QObject;
    m_worker->moveToThread(&m_thread);
    m_thread.start();
}

SummaryCounter::~SummaryCounter()
{
    m_latest = ~quint64(0);   // waiting requests are dropped
    // The connection is closed on the thread that opened it.
    QMetaObject::invokeMethod(m_worker, [this] { m_store.reset(); }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
    delete m_worker;
}

void SummaryCounter::Count(const ViewFilter &filter, SummaryGrouping grouping, Done done)
{
    const quint64 ticket = ++m_latest;
    QMetaObject::invokeMethod(m_worker, [this, ticket, filter, grouping, done = std::move(done)] {
        if (ticket != m_latest)
            return;   // a newer request is behind this one
        QList<SummaryRow> rows;
        QString error;
        bool counted = false;
        if (!m_store || !m_store->IsOpen())
            m_store = OpenTestStore(m_location, &error);
        if (m_store)
            counted = m_store->Summary(filter, grouping, &rows, &error);
        if (!counted && m_store && !m_store->IsOpen())
            m_store.reset();
        if (ticket != m_latest)
            return;
        // Back on the receiver's thread; the receiver outlives the counter,
        // which waits for this call before it goes.
        QMetaObject::invokeMethod(m_receiver, [this, ticket, counted, rows, error, done] {
            if (ticket == m_latest)
                done(counted, rows, error);
        }, Qt::QueuedConnection);
    }, Qt::QueuedConnection);
}

} // namespace vrd::statistic
