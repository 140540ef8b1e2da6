#pragma once

#include <QByteArray>

#include <cstdint>
#include <optional>
#include <vector>

namespace vrd::sim {

// The terminal's event log: raw entries, the oldest first, the first one at
// log index `start`. Indexes are 16-bit and wrap, so entry i sits at
// (start + i) mod 65536.
class EventLog
{
public:
    // One more entry than this and the newest would share its index with the oldest.
    static constexpr std::size_t kMaxEntries = 65535;

    EventLog() = default;
    EventLog(std::uint16_t start, std::vector<QByteArray> entries);

    std::uint16_t Start() const { return m_start; }
    const std::vector<QByteArray> &Entries() const { return m_entries; }
    std::size_t Size() const { return m_entries.size(); }

    // Position of `index` in the log (0 = oldest), or nothing when no entry has that index.
    std::optional<std::size_t> Position(std::uint16_t index) const;
    // Entries from `index` to the newest one; 0 when the index is not in the log.
    std::size_t CountFrom(std::uint16_t index) const;
    // Up to `maxEntries` consecutive entries from `index` whose bytes together
    // stay within `maxBytes`; at least one when the index is in the log.
    std::vector<QByteArray> Block(std::uint16_t index, std::size_t maxEntries,
                                  std::size_t maxBytes) const;

private:
    std::uint16_t m_start = 0;
    std::vector<QByteArray> m_entries;
};

} // namespace vrd::sim
