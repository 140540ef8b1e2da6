#pragma once

#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace vrd::setup {

// The RS-485 unit's settings (address 2): one block of 140 bytes, the same in
// the answer to 0xC3 and in the write request 0xD3, and its serial number.
enum Rs485Command : std::uint8_t {
    Rs485ReadSerialCommand = 0xC2,
    Rs485ReadBlockCommand = 0xC3,
    Rs485WriteBlockCommand = 0xD3,
};

inline constexpr std::size_t kRs485BlockBytes = 140;
inline constexpr std::size_t kRs485Request = kRs485BlockBytes + 1;
// Payload bytes each answer must carry, marker included.
inline constexpr std::size_t kRs485SerialAnswer = 5;
inline constexpr std::size_t kRs485BlockAnswer = kRs485BlockBytes + 1;

using Rs485Request = std::array<std::uint8_t, kRs485Request>;

// The RS-485 unit's settings as values; times are in tenths of a second.
struct Rs485Settings {
    std::array<std::uint8_t, 3> serial{};    // BCD, the last six digits; read only
    std::array<std::uint8_t, 2> version{};   // BCD, major and minor

    // Byte 3: the input that starts a measurement, 0..7 for inputs 1..8, and the modes.
    std::uint8_t startInput = 0;
    bool coding = false;
    bool defaultKey = false;
    bool blockStartEnd = false;
    bool accessSound = false;
    bool accessText = false;

    std::uint8_t clickPeriod = 0;
    std::uint8_t address1 = 0;
    std::uint8_t address2 = 0;
    std::uint32_t speed = 0;   // baud

    // Items of the function lists; a byte past its list chooses nothing.
    std::array<std::uint8_t, 8> inputFunctions{};
    std::array<std::uint8_t, 16> outputFunctions{};
    // The two texts of the virtual reader, 32 characters each.
    std::array<QString, 2> readerTexts;
    // Bytes 99..106: the value in bit 7, the timer (0..127) below it.
    std::array<bool, 8> inputValues{};
    std::array<std::uint8_t, 8> inputTimers{};

    std::uint8_t blockTimeout = 0;
    std::uint8_t baseCode = 0;
    std::uint16_t baseCard = 0;

    // Byte 111, bit 0 first.
    bool sendError = false;
    bool sendLow = false;
    bool sendHigh = false;
    bool sendBlockCode = false;
    bool sendNoBlow = false;
    bool sendAbortBlow = false;
    bool clickEnabled = false;
    bool clickSecondReader = false;
    // Byte 112: bits 0..2 and 7; bits 3..6 are always 0.
    bool errorAddCode = false;
    bool lowAddResult = false;
    bool highAddResult = false;
    bool addPinCode = false;

    // Bytes 113..120: the codes of error, low, high, blocked, no blow, aborted
    // blow, click start and click end; 121..140 the Wiegand key codes.
    std::array<std::uint8_t, 8> eventCodes{};
    std::array<std::uint8_t, 20> keyCodes{};

    friend bool operator==(const Rs485Settings &, const Rs485Settings &) = default;
};

// The settings from the two answer frames (whole, sum included); nothing
// when a marker or a length is wrong.
std::optional<Rs485Settings> DecodeRs485Settings(std::span<const std::uint8_t> serialAnswer,
                                                 std::span<const std::uint8_t> blockAnswer);

// The write request 0xD3.
void EncodeRs485Settings(const Rs485Settings &settings, std::span<std::uint8_t, kRs485Request> out);

} // namespace vrd::setup
