/*
 * Plays the interface unit at address 1. Its serial number, 32-byte settings block, rule table and
 * texts start from the scenario or from built-in defaults, and then live in this object. Reads
 * answer with a marker from link::ReadMarker followed by the stored bytes. Writes check the
 * request length first and the gas analyser's service mode second. A block write has to come
 * before the rules, because it empties the table that each rules frame extends.
 */
#include "interfaceunit.h"

#include "gasanalysersettings.h"
#include "unitsettings.h"

#include "link/devicetext.h"
#include "link/exchange.h"

namespace vrd::sim {

namespace {

// Version 2.01, outputs 1 and 2 high, output 4 pulsed, copy on, tamper 3
// normal, Wiegand 26 bits both ways with parity, saving codes.
QByteArray DefaultBlock()
{
    // The pieces add up to 32 bytes (kBlockBytes), which WriteBlock relies on when it overwrites
    // bytes 3 to 32.
    return QByteArray::fromHex("0201"
                               "83"
                               "e9"
                               "f401"
                               "1a1a"
                               "0c012c0000000000"
                               "0c012c0000000000"
                               "6400"
                               "d007"
                               "e803"
                               "3200");
}

// Three rules, the last a jump back to rule 1.
QByteArray DefaultRules()
{
    // Two bytes per rule, as in m_rules; with only three rules, 0xC4 answers with the single byte
    // 0.
    return QByteArray::fromHex("0b01" "1302" "0980");
}

QByteArray DefaultTexts()
{
    const char *const lines[4] = {"  Проходите", "", "   Стоп!", " Нет прохода"};
    QByteArray texts;
    for (const char *line : lines)
        texts += link::WriteDeviceText(QString::fromUtf8(line), 16);
    return texts;
}

// The acknowledgement is link::kAccepted when the write is taken and 0 when it is refused outside
// service mode; a full rule table answers 2 directly instead.
QByteArray Ack(bool accepted)
{
    return QByteArray(1, accepted ? char(link::kAccepted) : char(0));
}

} // namespace

InterfaceUnit::InterfaceUnit(const Scenario &scenario, const GasAnalyserSettings &gasAnalyser)
    : m_scenario(scenario), m_gasAnalyser(gasAnalyser),
      m_serial(ScenarioBlock(scenario, QStringLiteral("interfaceSerial"), QByteArray::fromHex("00100234"))),
      m_block(ScenarioBlock(scenario, QStringLiteral("interface"), DefaultBlock())),
      m_texts(ScenarioBlock(scenario, QStringLiteral("interfaceTexts"), DefaultTexts()))
{
    // The rule table is taken whole: a scenario may well want none.
    const auto rules = scenario.settings.find(QStringLiteral("interfaceRules"));
    // A scenario table longer than 256 bytes keeps only its first 128 rules, so Block, MoreRules
    // and the limit in WriteRules always start from a table within bounds.
    m_rules = rules != scenario.settings.end() ? rules->second.left(2 * kMaxRules) : DefaultRules();
}

void InterfaceUnit::Register(Terminal &terminal)
{
    // Each handler is reached through a lambda that captures this, so the unit must outlive the
    // terminal it registers with.
    const auto add = [&](std::uint8_t command, auto handler) {
        RegisterUnitCommand(terminal, m_scenario, kAddress, command,
                            [this, handler](Request request) { return (this->*handler)(request); });
    };
    add(0xC2, &InterfaceUnit::Serial);
    add(0xC3, &InterfaceUnit::Block);
    add(0xC4, &InterfaceUnit::MoreRules);
    add(0xC5, &InterfaceUnit::Texts);
    add(0xD3, &InterfaceUnit::WriteBlock);
    add(0xD4, &InterfaceUnit::WriteRules);
    add(0xD5, &InterfaceUnit::WriteTexts);
}

InterfaceUnit::Answer InterfaceUnit::Serial(Request) const
{
    return QByteArray(1, char(link::ReadMarker(0xC2))) + m_serial;
}

InterfaceUnit::Answer InterfaceUnit::Block(Request) const
{
    // At most 64 rules ride along here: with 100 rules, this answer carries the first 128 bytes of
    // the table and 0xC4 carries the other 72.
    return QByteArray(1, char(link::ReadMarker(0xC3))) + m_block + m_rules.left(2 * kRulesPerAnswer);
}

InterfaceUnit::Answer InterfaceUnit::MoreRules(Request) const
{
    const QByteArray more = m_rules.mid(2 * kRulesPerAnswer);
    if (more.isEmpty())
        return QByteArray(1, char(0));
    return QByteArray(1, char(link::ReadMarker(0xC4))) + more;
}

InterfaceUnit::Answer InterfaceUnit::Texts(Request) const
{
    return QByteArray(1, char(link::ReadMarker(0xC5))) + m_texts;
}

InterfaceUnit::Answer InterfaceUnit::WriteBlock(Request request)
{
    // The length is checked before service mode, so a short request gets std::nullopt and never a
    // refusal. The request carries one leading byte before the 32 block bytes.
    if (request.size() < 1 + kBlockBytes)
        return std::nullopt;
    if (!m_gasAnalyser.ServiceMode())
        return Ack(false);
    // The version bytes are the firmware's own and stay.
    m_block.replace(2, kBlockBytes - 2,
                    QByteArray(reinterpret_cast<const char *>(request.data() + 3), kBlockBytes - 2));
    // Emptied so that the following 0xD4 frames build a fresh table; otherwise a second
    // configuration would append to the first and soon reach the 128-rule limit.
    m_rules.clear();
    return Ack(true);
}

InterfaceUnit::Answer InterfaceUnit::WriteRules(Request request)
{
    // One to 64 whole rules.
    if (request.size() < 3 || request.size() % 2 == 0 || request.size() > 1 + 2 * kRulesPerAnswer)
        return std::nullopt;
    if (!m_gasAnalyser.ServiceMode())
        return Ack(false);
    // A frame that would take the table past 128 rules answers 2 and appends nothing: 120 stored
    // rules plus a frame of 10 give 260 bytes, which is over 256.
    if (m_rules.size() + static_cast<qsizetype>(request.size() - 1) > 2 * kMaxRules)
        return QByteArray(1, char(2));
    m_rules.append(reinterpret_cast<const char *>(request.data() + 1), static_cast<qsizetype>(request.size() - 1));
    return Ack(true);
}

InterfaceUnit::Answer InterfaceUnit::WriteTexts(Request request)
{
    if (request.size() < 1 + kTextBytes)
        return std::nullopt;
    if (!m_gasAnalyser.ServiceMode())
        return Ack(false);
    m_texts = QByteArray(reinterpret_cast<const char *>(request.data() + 1), kTextBytes);
    return Ack(true);
}

} // namespace vrd::sim
