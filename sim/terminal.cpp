#include "terminal.h"

#include "gasanalyser.h"
#include "gasanalysersettings.h"
#include "interfaceunit.h"
#include "rs485unit.h"

#include "link/frame.h"

namespace vrd::sim {

Terminal::Terminal(Scenario scenario) : m_scenario(std::move(scenario))
{
    RegisterUnits();
}

Terminal::~Terminal() = default;

// Every unit the scenario has hooks its commands in here; a unit that is not
// present registers nothing and so never answers.
void Terminal::RegisterUnits()
{
    m_gasAnalyser = std::make_unique<GasAnalyser>(m_scenario);
    m_gasAnalyser->Register(*this);
    m_gasAnalyserSettings = std::make_unique<GasAnalyserSettings>(m_scenario);
    m_gasAnalyserSettings->Register(*this);
    if (m_scenario.interfaceUnit) {
        m_interfaceUnit = std::make_unique<InterfaceUnit>(m_scenario, *m_gasAnalyserSettings);
        m_interfaceUnit->Register(*this);
    }
    if (m_scenario.rs485Unit) {
        m_rs485Unit = std::make_unique<Rs485Unit>(m_scenario, *m_gasAnalyserSettings);
        m_rs485Unit->Register(*this);
    }
}

void Terminal::Register(std::uint8_t address, std::uint8_t command, Handler handler)
{
    m_handlers[{address, command}] = std::move(handler);
}

QByteArray Terminal::Answer(std::span<const std::uint8_t> request) const
{
    // The units check only the length and the sum; start byte and type were
    // never looked at by their receivers beyond finding the frame.
    if (request.size() < link::kFrameOverhead + 1 || !link::FrameSumValid(request))
        return {};
    const std::uint8_t address = request[2];
    const auto payload = request.subspan(link::kHeaderSize, request.size() - link::kFrameOverhead);
    const auto handler = m_handlers.find({address, payload[0]});
    if (handler == m_handlers.end())
        return {};
    const std::optional<QByteArray> answer = handler->second(payload);
    if (!answer || answer->isEmpty())
        return {};
    QByteArray frame(link::kMaxFrame, '\0');
    const auto bytes = std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t *>(answer->constData()), static_cast<std::size_t>(answer->size()));
    const std::size_t n = link::BuildFrame(
        address, bytes, std::span<std::uint8_t>(reinterpret_cast<std::uint8_t *>(frame.data()), frame.size()));
    frame.truncate(static_cast<qsizetype>(n));
    return frame;
}

} // namespace vrd::sim
