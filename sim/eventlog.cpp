/*
 * Answers lookups into the wrapping event log. Position turns a 16-bit index into an offset from
 * the oldest entry, and CountFrom and Block both go through it, so an index outside the log gives
 * a count of 0 or an empty block.
 */
#include "eventlog.h"

namespace vrd::sim {

EventLog::EventLog(std::uint16_t start, std::vector<QByteArray> entries)
    : m_start(start), m_entries(std::move(entries))
{
}

std::optional<std::size_t> EventLog::Position(std::uint16_t index) const
{
    // The subtraction wraps in 16 bits before it is widened, so with start 65530, index 3 gives
    // position 9.
    const std::size_t position = static_cast<std::uint16_t>(index - m_start);
    if (position >= m_entries.size())
        return std::nullopt;
    return position;
}

std::size_t EventLog::CountFrom(std::uint16_t index) const
{
    const auto position = Position(index);
    return position ? m_entries.size() - *position : 0;
}

std::vector<QByteArray> EventLog::Block(std::uint16_t index, std::size_t maxEntries,
                                        std::size_t maxBytes) const
{
    std::vector<QByteArray> block;
    const auto position = Position(index);
    if (!position)
        return block;
    std::size_t bytes = 0;
    for (std::size_t i = *position; i < m_entries.size() && block.size() < maxEntries; ++i) {
        const std::size_t size = static_cast<std::size_t>(m_entries[i].size());
        // Stops at the first entry that would push the total over maxBytes, so the block stays
        // consecutive and later, smaller entries are not picked up.
        if (bytes + size > maxBytes)
            break;
        bytes += size;
        block.push_back(m_entries[i]);
    }
    return block;
}

} // namespace vrd::sim
