/*
 * Declares the handlers for the event-log commands of unit address 0, which only read the
 * scenario's log. The class keeps a reference to the scenario rather than a copy, so the scenario
 * must outlive it. Register hands the handlers to the terminal, which dispatches requests to them.
 */
#pragma once

#include "terminal.h"

#include <QByteArray>

#include <cstdint>
#include <optional>
#include <span>

namespace vrd::sim {

// Unit address 0: the event log (its identity and settings are answered by
// GasAnalyserSettings).
class GasAnalyser
{
public:
    static constexpr std::uint8_t kAddress = 0;
    static constexpr std::uint8_t kReadLogStart = 0xE0;
    static constexpr std::uint8_t kCheckLastRecord = 0xE1;
    static constexpr std::uint8_t kCountRecords = 0xE2;
    static constexpr std::uint8_t kReadRecordBlock = 0xE6;
    static constexpr std::size_t kBlockEntries = 15;

    explicit GasAnalyser(const Scenario &scenario) : m_scenario(scenario) {}

    void Register(Terminal &terminal);

private:
    using Answer = std::optional<QByteArray>;
    using Request = std::span<const std::uint8_t>;

    Answer LogStart(Request request) const;
    Answer CheckLastRecord(Request request) const;
    Answer CountRecords(Request request) const;
    Answer RecordBlock(Request request) const;

    const Scenario &m_scenario;
};

} // namespace vrd::sim
