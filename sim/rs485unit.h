#pragma once

#include "terminal.h"

#include <QByteArray>

#include <cstdint>
#include <optional>
#include <span>

namespace vrd::sim {

class GasAnalyserSettings;

// Unit address 2: its serial number and one settings block of 140 bytes,
// written only while the gas analyser is in service mode. An absent unit is
// never registered and so never answers.
class Rs485Unit
{
public:
    static constexpr std::uint8_t kAddress = 2;
    static constexpr int kBlockBytes = 140;

    Rs485Unit(const Scenario &scenario, const GasAnalyserSettings &gasAnalyser);
    void Register(Terminal &terminal);

private:
    using Answer = std::optional<QByteArray>;
    using Request = std::span<const std::uint8_t>;

    Answer Serial(Request request) const;
    Answer Block(Request request) const;
    Answer WriteBlock(Request request);

    const Scenario &m_scenario;
    const GasAnalyserSettings &m_gasAnalyser;
    QByteArray m_serial;   // 8 BCD digits
    QByteArray m_block;    // bytes 1..140; 1..2 the unit's firmware version
};

} // namespace vrd::sim
