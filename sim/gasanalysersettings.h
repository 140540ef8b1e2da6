#pragma once

#include "terminal.h"

#include <QByteArray>
#include <QDateTime>

#include <cstdint>
#include <optional>
#include <span>

namespace vrd::sim {

// Unit address 0 as the configurator sees it: identity with the date of
// manufacture, clock, open settings, calibration check and display texts,
// the presence of the other units, and service mode, outside which every
// write is refused (acknowledgement 0). Written settings are kept for the
// life of the terminal, so that a read after a write returns them.
class GasAnalyserSettings
{
public:
    static constexpr std::uint8_t kAddress = 0;
    static constexpr int kOpenBytes = 12;        // bytes 1..12 of 0xC3 and 0xD3
    static constexpr int kCalibrationBytes = 4;  // day, month, year, interval
    static constexpr int kLineBytes = 32;
    static constexpr int kLines = 4;

    explicit GasAnalyserSettings(const Scenario &scenario);

    // Registers after the log commands: its 0xC2 and 0xC3 answers begin as
    // theirs do and carry the rest of the settings behind.
    void Register(Terminal &terminal);

    bool ServiceMode() const { return m_serviceMode; }

    // The alarm threshold of the scenario's open settings in hundredths of
    // mg/l of breath, the scale of the log's concentrations.
    static int ThresholdHundredths(const Scenario &scenario);

private:
    using Answer = std::optional<QByteArray>;
    using Request = std::span<const std::uint8_t>;

    Answer Clock(Request request) const;
    Answer Serial(Request request) const;
    Answer OpenSettings(Request request) const;
    Answer DisplayLine(Request request) const;
    Answer UnitPresent(Request request) const;
    Answer Calibration(Request request) const;
    Answer SetServiceMode(Request request);
    Answer SetClock(Request request);
    Answer WriteOpenSettings(Request request);
    Answer WriteDisplayLine(Request request);
    Answer ShowDisplayTexts(Request request);
    Answer WriteCheckInterval(Request request);

    QDateTime Now() const;

    const Scenario &m_scenario;
    QByteArray m_open;           // bytes 1..12; 1..2 always the scenario's version
    QByteArray m_calibration;
    QByteArray m_manufactured;   // day, month, year - 2000, BCD
    QByteArray m_texts;          // four lines of 32 bytes
    qint64 m_clockOffsetSeconds = 0;
    bool m_serviceMode = false;
};

} // namespace vrd::sim
