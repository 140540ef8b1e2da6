#pragma once

#include "eventlog.h"
#include "loggenerator.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <utility>

namespace vrd::sim {

// What the simulated terminal is: identity, which units answer, its log and
// the raw settings blocks of its units. Read from a JSON file (see docs/simulator.md).
struct Scenario {
    QString serialNumber = QStringLiteral("012345");   // six decimal digits
    QString version = QStringLiteral("3.05");          // "D.DD" or "DD.DD"
    bool interfaceUnit = false;
    bool rs485Unit = false;
    EventLog log;
    // Raw settings block per unit: keys "gasAnalyser", "interface", "rs485",
    // and "calibration", "manufactured", "displayTexts", "rs485Serial",
    // "interfaceSerial", "interfaceRules", "interfaceTexts".
    std::map<QString, QByteArray> settings;
    // Fault options, not from the file: (unit address, command) answered
    // with acknowledgement 2 and not carried out.
    std::set<std::pair<std::uint8_t, std::uint8_t>> refused;
    // (unit address, command) acknowledged but not carried out: the unit
    // keeps its old values, as a unit whose memory no longer takes writes.
    std::set<std::pair<std::uint8_t, std::uint8_t>> ignored;

    // The three BCD bytes of the serial-number answer, "012345" -> 01 23 45.
    std::array<std::uint8_t, 3> SerialBcd() const;
    // The two BCD bytes of the version answer, "3.05" -> 03 05.
    std::array<std::uint8_t, 2> VersionBcd() const;

    // On failure `error` names the offending field, e.g. "log.entries[2].hex: ...".
    // `profile` is that of the generated entries that name none.
    static std::optional<Scenario> Parse(const QByteArray &json, QString *error,
                                         LogProfile profile = LogProfile::Plain);
    static std::optional<Scenario> Load(const QString &path, QString *error,
                                        LogProfile profile = LogProfile::Plain);
    // Serial 012345, version 3.05, 40 generated entries from log index 100.
    static Scenario Default(LogProfile profile = LogProfile::Plain);
};

} // namespace vrd::sim
