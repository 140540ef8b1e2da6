#pragma once

#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace vrd::setup {

// The gas analyser's settings (address 0): identity and dates, the twelve
// bytes of open settings, the calibration-check interval and four display
// lines of 32 characters in code page 1251.
enum GasAnalyserCommand : std::uint8_t {
    ReadClockCommand = 0xC1,
    ReadSerialCommand = 0xC2,
    ReadOpenSettingsCommand = 0xC3,
    ReadDisplayLineCommand = 0xC4,
    ReadVerificationCommand = 0xC6,
    WriteOpenSettingsCommand = 0xD3,
    WriteDisplayLineCommand = 0xD4,
    WriteCheckIntervalCommand = 0xD6,
};

inline constexpr std::size_t kOpenSettingsRequest = 13;
inline constexpr std::size_t kCheckIntervalRequest = 2;
inline constexpr std::size_t kDisplayLineRequest = 34;
inline constexpr int kDisplayLines = 4;

// Payload bytes each answer must carry, marker included.
inline constexpr std::size_t kOpenSettingsAnswer = 13;
inline constexpr std::size_t kGasAnalyserSerialAnswer = 8;
inline constexpr std::size_t kVerificationAnswer = 5;
inline constexpr std::size_t kClockAnswer = 6;
inline constexpr std::size_t kDisplayLineAnswer = 33;

// The answer frames a read collected, whole (header, payload, sum).
struct GasAnalyserAnswers {
    std::span<const std::uint8_t> openSettings;    // 0xC3
    std::span<const std::uint8_t> serial;          // 0xC2
    std::span<const std::uint8_t> verification;    // 0xC6
    std::span<const std::uint8_t> clock;           // 0xC1
    std::array<std::span<const std::uint8_t>, kDisplayLines> lines;   // 0xC4, lines 0..3
};

// The write requests, encoded before the link writes them.
struct GasAnalyserRequests {
    std::array<std::uint8_t, kOpenSettingsRequest> openSettings{};
    std::array<std::uint8_t, kCheckIntervalRequest> checkInterval{};
    std::array<std::array<std::uint8_t, kDisplayLineRequest>, kDisplayLines> lines{};
};

// The gas analyser's settings as values. Dates, the clock, the serial number
// and the version stay BCD bytes: the page shows their nibbles as they come,
// also those above 9.
struct GasAnalyserSettings {
    // Open settings (0xC3 / 0xD3).
    std::array<std::uint8_t, 2> version{};   // major, minor
    // Byte 3, bit 0 first.
    bool displayOn = false;
    bool soundOn = false;
    bool externalSound = false;
    bool keyboardOn = false;
    bool waitModeOff = false;
    bool selfTestAfterZero = false;
    bool warnVerification = false;
    bool testBreak = false;
    std::uint8_t blowTimeout = 0;      // seconds
    std::uint16_t pulse = 0;           // milliseconds
    std::uint8_t threshold = 0;        // in the scale of the unit in `unitsCode`
    std::uint8_t lowResultView = 0;    // seconds
    std::uint8_t highResultView = 0;   // seconds
    std::uint8_t pressure = 0;
    std::uint8_t blowTime = 0;         // tenths of a second
    std::uint8_t unitsCode = 0;        // unit in bits 7..4, ratio in bits 3..0

    // Identity (0xC2), read only: the last six digits and the date made.
    std::array<std::uint8_t, 3> serial{};
    std::array<std::uint8_t, 3> made{};       // day, month, year - 2000
    // The clock (0xC1), read only: day, month, year - 2000, hour, minute.
    std::array<std::uint8_t, 5> clock{};
    // Calibration (0xC6 / 0xD6): the date of the last one, read only, and
    // the months between checks, 1..36 (0 for none).
    std::array<std::uint8_t, 3> verified{};
    std::uint8_t checkMonths = 0;

    // Display lines (0xC4 / 0xD4), each of two halves of 16 characters.
    std::array<std::array<QString, 2>, kDisplayLines> lines;

    friend bool operator==(const GasAnalyserSettings &, const GasAnalyserSettings &) = default;
};

// The settings from the answers; nothing when a frame's marker or length is
// wrong. A display half ends at its first zero byte.
std::optional<GasAnalyserSettings> DecodeGasAnalyserSettings(const GasAnalyserAnswers &answers);

// The open-settings request 0xD3.
void EncodeOpenSettingsRequest(const GasAnalyserSettings &settings,
                               std::span<std::uint8_t, kOpenSettingsRequest> out);
// The calibration-check interval request 0xD6.
void EncodeCheckIntervalRequest(const GasAnalyserSettings &settings,
                                std::span<std::uint8_t, kCheckIntervalRequest> out);
// The four display line requests 0xD4, each half blank padded.
void EncodeDisplayLineRequests(const GasAnalyserSettings &settings, GasAnalyserRequests &requests);

} // namespace vrd::setup
