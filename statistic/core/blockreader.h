#pragma once

#include "vrdrecord.h"

#include <QString>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace vrd::statistic {

class VRD;

// Reads a download's record blocks on one thread of its own, one block per
// request, so that the caller can store the block before while the terminal
// sends the next. From a request until its block is taken the device and its
// link belong to that thread; the caller leaves them alone meanwhile.
class BlockReader
{
public:
    struct Block {
        bool answered = false;
        int entries = 0;                  // log entries of the block, an unknown code's too
        std::vector<VRDRecord> records;   // the entries with a known code, decoded
        QString linkError;                // why it was not answered; empty when nobody has the words
    };

    explicit BlockReader(VRD &device);
    // Lets a block being read finish, then ends the thread.
    ~BlockReader();
    BlockReader(const BlockReader &) = delete;
    BlockReader &operator=(const BlockReader &) = delete;

    // Asks for the block at `index` and returns at once. One at a time: the
    // block asked for is taken before the next one is asked for.
    void Request(std::uint16_t index);
    // Waits for the block asked for.
    Block Take();

private:
    void Run();

    VRD &m_device;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::optional<std::uint16_t> m_request;
    std::optional<Block> m_block;
    bool m_quit = false;
    std::thread m_thread;   // last: it starts once the members it uses exist
};

} // namespace vrd::statistic
