/*
 * Builds a unit's settings block from scenario bytes laid over its defaults, and wraps each unit
 * command so the scenario's refused and ignored sets answer before the real handler runs.
 */
#include "unitsettings.h"

namespace vrd::sim {

QByteArray ScenarioBlock(const Scenario &scenario, const QString &key, const QByteArray &defaults)
{
    QByteArray block = defaults;
    const auto given = scenario.settings.find(key);
    // The block keeps the defaults' length: with 8 default bytes, 3 given bytes replace bytes 0–2,
    // while 10 given bytes are cut to 8.
    if (given != scenario.settings.end())
        block.replace(0, std::min(given->second.size(), block.size()), given->second.left(block.size()));
    return block;
}

void RegisterUnitCommand(Terminal &terminal, const Scenario &scenario, std::uint8_t address,
                         std::uint8_t command, Terminal::Handler handler)
{
    terminal.Register(address, command,
                      [&scenario, address, command, handler = std::move(handler)](
                          std::span<const std::uint8_t> request) -> std::optional<QByteArray> {
                          // Refused is checked first, so a command in both sets answers 2; either
                          // way the handler never runs.
                          if (scenario.refused.count({address, command}) > 0)
                              return QByteArray(1, char(2));
                          if (scenario.ignored.count({address, command}) > 0)
                              return QByteArray(1, char(1));
                          return handler(request);
                      });
}

} // namespace vrd::sim
