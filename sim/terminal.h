#pragma once

#include "scenario.h"

#include <QByteArray>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <utility>

namespace vrd::sim {

class GasAnalyser;
class GasAnalyserSettings;
class InterfaceUnit;
class Rs485Unit;

// The terminal as its units answer on the bus: a request frame in, the answer
// frame out. Each unit registers one handler per command code it knows; a
// request for an absent unit or an unknown command gets no answer, as on the
// real bus.
class Terminal
{
public:
    // The request payload, command code first. The result is the answer
    // payload (link::ReadMarker of the command, or link::kAccepted for a
    // write, first), or nothing for no answer.
    using Handler = std::function<std::optional<QByteArray>(std::span<const std::uint8_t> request)>;

    explicit Terminal(Scenario scenario);
    ~Terminal();
    Terminal(const Terminal &) = delete;
    Terminal &operator=(const Terminal &) = delete;

    void Register(std::uint8_t address, std::uint8_t command, Handler handler);

    // `request` is one whole frame. Returns the whole answer frame, or an
    // empty array when the terminal stays silent (bad frame, no such unit or
    // command, a handler that declines).
    QByteArray Answer(std::span<const std::uint8_t> request) const;

    const Scenario &GetScenario() const { return m_scenario; }

private:
    void RegisterUnits();

    Scenario m_scenario;
    std::map<std::pair<std::uint8_t, std::uint8_t>, Handler> m_handlers;
    std::unique_ptr<GasAnalyser> m_gasAnalyser;
    std::unique_ptr<GasAnalyserSettings> m_gasAnalyserSettings;
    std::unique_ptr<InterfaceUnit> m_interfaceUnit;
    std::unique_ptr<Rs485Unit> m_rs485Unit;
};

} // namespace vrd::sim
