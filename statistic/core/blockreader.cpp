/*
 * Runs the device's block reads on a worker thread. Request() stores an index and wakes Run(),
 * which reads without holding the lock, puts the result in m_block and wakes Take(). One mutex and
 * one condition variable carry requests, results and the quit flag in both directions.
 */
#include "blockreader.h"

#include "vrd.h"

#include <utility>

namespace vrd::statistic {

// The thread starts in the initializer list and may call Run() at once, which is why m_thread is
// declared after every member Run() uses.
BlockReader::BlockReader(VRD &device) : m_device(device), m_thread([this] { Run(); }) {}

BlockReader::~BlockReader()
{
    {
        const std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void BlockReader::Request(std::uint16_t index)
{
    {
        const std::lock_guard lock(m_mutex);
        m_request = index;
    }
    m_changed.notify_all();
}

BlockReader::Block BlockReader::Take()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_block.has_value(); });
    Block block = std::move(*m_block);
    m_block.reset();
    return block;
}

void BlockReader::Run()
{
    for (;;) {
        std::uint16_t index = 0;
        {
            std::unique_lock lock(m_mutex);
            // Quit is tested before the request, so once the destructor has set it a pending
            // request is dropped; a read already under way finishes, because the flag is only seen
            // here.
            m_changed.wait(lock, [this] { return m_quit || m_request.has_value(); });
            if (m_quit)
                return;
            index = *m_request;
            m_request.reset();
        }
        Block block;
        // The device is used without the lock held, so Request() and Take() are not held up by a
        // slow line.
        block.answered = m_device.ReadRecordBlock(index, &block.entries);
        block.records = m_device.TakeRecords();
        if (!block.answered)
            block.linkError = m_device.Channel().LastError();
        {
            const std::lock_guard lock(m_mutex);
            m_block = std::move(block);
        }
        // Told after the lock is let go, so that the woken side need not wait for it.
        m_changed.notify_all();
    }
}

} // namespace vrd::statistic
