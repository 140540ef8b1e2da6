#pragma once

#include "scenario.h"
#include "terminal.h"

#include <QByteArray>

namespace vrd::sim {

// A unit's raw settings as the scenario gives them: the bytes given replace
// the start of the unit's default block, the rest stays default, so that a
// scenario may set only the first bytes.
QByteArray ScenarioBlock(const Scenario &scenario, const QString &key, const QByteArray &defaults);

// Registers a settings command of a unit. While the fault options make the
// unit refuse it, it is answered with acknowledgement 2 and not carried out;
// while they make it ignore it, it is acknowledged and not carried out.
void RegisterUnitCommand(Terminal &terminal, const Scenario &scenario, std::uint8_t address,
                         std::uint8_t command, Terminal::Handler handler);

} // namespace vrd::sim
