#pragma once

#include "terminal.h"

#include <QByteArray>

#include <cstdint>
#include <optional>
#include <span>

namespace vrd::sim {

class GasAnalyserSettings;

// Unit address 1: its serial number, a settings block of 32 bytes, up to 128
// event rules and two texts of two 16-byte lines. The first 64 rules follow
// the block in the 0xC3 answer, the rest come with 0xC4 (marker 0 when there
// are none). A write begins with the block: it empties the rule table, and
// each 0xD4 frame after it appends its rules. Writes are taken only while the
// gas analyser is in service mode. An absent unit is never registered and so
// never answers.
class InterfaceUnit
{
public:
    static constexpr std::uint8_t kAddress = 1;
    static constexpr int kBlockBytes = 32;
    static constexpr int kTextBytes = 64;
    static constexpr int kMaxRules = 128;
    static constexpr int kRulesPerAnswer = 64;

    InterfaceUnit(const Scenario &scenario, const GasAnalyserSettings &gasAnalyser);
    void Register(Terminal &terminal);

private:
    using Answer = std::optional<QByteArray>;
    using Request = std::span<const std::uint8_t>;

    Answer Serial(Request request) const;
    Answer Block(Request request) const;
    Answer MoreRules(Request request) const;
    Answer Texts(Request request) const;
    Answer WriteBlock(Request request);
    Answer WriteRules(Request request);
    Answer WriteTexts(Request request);

    const Scenario &m_scenario;
    const GasAnalyserSettings &m_gasAnalyser;
    QByteArray m_serial;   // 8 BCD digits
    QByteArray m_block;    // bytes 1..32; 1..2 the unit's firmware version
    QByteArray m_rules;    // bt1, bt2 of each rule in table order
    QByteArray m_texts;    // four lines of 16 bytes
};

} // namespace vrd::sim
