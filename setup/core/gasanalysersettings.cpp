/*
 * Converts between the gas analyser's frames and GasAnalyserSettings. Decoding first checks every
 * frame's marker and length with the same expectations the read used, so it yields either a whole
 * settings value or nothing, then takes payload bytes at fixed offsets. Encoding writes the
 * command byte and then the open-settings members at the same offsets the answer carries them, the
 * pulse low byte first and the eight switches packed into byte 3. Display lines travel as two
 * 16-byte halves in code page 1251 in both directions.
 */
#include "gasanalysersettings.h"

#include "link/devicetext.h"
#include "link/exchange.h"
#include "link/frame.h"

#include <algorithm>

namespace vrd::setup {

namespace {

using link::Expect;

// A display line is two halves: kLineWidth is twice kPartWidth.
constexpr int kLineWidth = 32;
constexpr int kPartWidth = 16;

// The switches of open-settings byte 3, bit 0 first.
constexpr bool GasAnalyserSettings::*kSwitches[8] = {
    &GasAnalyserSettings::displayOn,   &GasAnalyserSettings::soundOn,
    &GasAnalyserSettings::externalSound, &GasAnalyserSettings::keyboardOn,
    &GasAnalyserSettings::waitModeOff, &GasAnalyserSettings::selfTestAfterZero,
    &GasAnalyserSettings::warnVerification, &GasAnalyserSettings::testBreak,
};

// Payload byte n of an answer frame.
std::uint8_t At(std::span<const std::uint8_t> frame, std::size_t n)
{
    // Offset 0 is the answer's marker byte, so data starts at n = 1; no bounds are checked here.
    return frame[link::kHeaderSize + n];
}

} // namespace

std::optional<GasAnalyserSettings> DecodeGasAnalyserSettings(const GasAnalyserAnswers &answers)
{
    // At indexes without checks, so the offsets below depend on every frame passing these marker
    // and length checks first.
    if (!Expect::Read(ReadOpenSettingsCommand, kOpenSettingsAnswer).Matches(answers.openSettings)
        || !Expect::Read(ReadSerialCommand, kGasAnalyserSerialAnswer).Matches(answers.serial)
        || !Expect::Read(ReadVerificationCommand, kVerificationAnswer).Matches(answers.verification)
        || !Expect::Read(ReadClockCommand, kClockAnswer).Matches(answers.clock))
        return std::nullopt;
    for (const auto &line : answers.lines) {
        if (!Expect::Read(ReadDisplayLineCommand, kDisplayLineAnswer).Matches(line))
            return std::nullopt;
    }

    GasAnalyserSettings s;
    const auto open = answers.openSettings;
    s.version = {At(open, 1), At(open, 2)};
    for (int bit = 0; bit < 8; ++bit)
        s.*kSwitches[bit] = (At(open, 3) >> bit) & 1;
    s.blowTimeout = At(open, 4);
    // Low byte first: payload bytes 5 and 6 of 0x34 and 0x12 give 0x1234, 4660.
    s.pulse = static_cast<std::uint16_t>(At(open, 5) | At(open, 6) << 8);
    s.threshold = At(open, 7);
    s.lowResultView = At(open, 8);
    s.highResultView = At(open, 9);
    s.pressure = At(open, 10);
    s.blowTime = At(open, 11);
    s.unitsCode = At(open, 12);

    // In the serial answer, payload byte 1 is skipped: bytes 2..4 are the serial and 5..7 the date
    // made.
    s.serial = {At(answers.serial, 2), At(answers.serial, 3), At(answers.serial, 4)};
    s.made = {At(answers.serial, 5), At(answers.serial, 6), At(answers.serial, 7)};
    // The five clock bytes are payload bytes 1..5 of the clock answer.
    for (std::size_t i = 0; i < s.clock.size(); ++i)
        s.clock[i] = At(answers.clock, 1 + i);
    s.verified = {At(answers.verification, 1), At(answers.verification, 2), At(answers.verification, 3)};
    s.checkMonths = At(answers.verification, 4);

    for (int line = 0; line < kDisplayLines; ++line) {
        // The text starts at payload byte 1, after the marker, and runs 32 bytes: half 0 at offset
        // 0, half 1 at offset 16.
        const auto *text = reinterpret_cast<const char *>(answers.lines[line].data() + link::kHeaderSize + 1);
        // Each half ends at its own zero byte or width: the first never runs on into the second.
        for (int part = 0; part < 2; ++part)
            s.lines[line][part] = link::ReadDeviceText(QByteArrayView(text + part * kPartWidth, kPartWidth), kPartWidth);
    }
    return s;
}

void EncodeOpenSettingsRequest(const GasAnalyserSettings &s, std::span<std::uint8_t, kOpenSettingsRequest> out)
{
    out[0] = WriteOpenSettingsCommand;
    out[1] = s.version[0];
    out[2] = s.version[1];
    std::uint8_t switches = 0;
    // Bit n is set when switch n is on: displayOn and keyboardOn alone give 0x09.
    for (int bit = 0; bit < 8; ++bit) {
        if (s.*kSwitches[bit])
            switches |= static_cast<std::uint8_t>(1 << bit);
    }
    out[3] = switches;
    out[4] = s.blowTimeout;
    // Split low byte first, mirroring the decode: 4660 gives 0x34 then 0x12.
    out[5] = static_cast<std::uint8_t>(s.pulse & 0xFF);
    out[6] = static_cast<std::uint8_t>(s.pulse >> 8);
    out[7] = s.threshold;
    out[8] = s.lowResultView;
    out[9] = s.highResultView;
    out[10] = s.pressure;
    out[11] = s.blowTime;
    out[12] = s.unitsCode;
}

void EncodeCheckIntervalRequest(const GasAnalyserSettings &s, std::span<std::uint8_t, kCheckIntervalRequest> out)
{
    out[0] = WriteCheckIntervalCommand;
    out[1] = s.checkMonths;
}

void EncodeDisplayLineRequests(const GasAnalyserSettings &s, GasAnalyserRequests &requests)
{
    for (int line = 0; line < kDisplayLines; ++line) {
        auto &request = requests.lines[line];
        request[0] = WriteDisplayLineCommand;
        request[1] = static_cast<std::uint8_t>(line);
        // Each half is encoded to 16 bytes on its own, so a long first half cannot push into the
        // second.
        const QByteArray text = link::WriteDeviceText(s.lines[line][0], kPartWidth)
                                + link::WriteDeviceText(s.lines[line][1], kPartWidth);
        // The 32 text bytes fill the request after the command and line number, bytes 2..33 of the
        // 34.
        std::copy(text.cbegin(), text.cbegin() + kLineWidth, request.begin() + 2);
    }
}

} // namespace vrd::setup
