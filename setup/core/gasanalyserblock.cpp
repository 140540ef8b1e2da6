/*
 * Reads and writes the gas analyser block over the link. A read sends eight requests, four
 * single-command reads and one per display line, keeps each whole answer frame and only after all
 * have arrived hands views of them to DecodeGasAnalyserSettings, so a failure midway leaves the
 * page as it was. A write is split in two: the Encode functions fill GasAnalyserRequests from the
 * page, then WriteGasAnalyserBlocks sends what is stored, so a field that fails its check stops
 * the write before anything is sent.
 */
#include "gasanalyserblock.h"

#include "gasanalyserbinder.h"

#include "link/exchange.h"
#include "link/frame.h"

namespace vrd::setup {

namespace {

using link::Expect;


std::span<const std::uint8_t> Received(const link::FrameBuffer &buffer)
{
    // The view starts at the frame's first byte and its length is taken from the frame's byte 1.
    return std::span<const std::uint8_t>(buffer, buffer[1]);
}

} // namespace

bool ReadGasAnalyserBlock(link::LinkChannel &channel, Fields &fields, Units &units)
{
    // One buffer per answer, kept until decoding because Received only views them and copies
    // nothing.
    link::FrameBuffer openSettings, serial, verification, clock, lines[kDisplayLines];
    const auto read = [&](std::uint8_t command, std::size_t bytes, link::FrameBuffer &answer) {
        const std::uint8_t request[] = {command};
        return link::Exchange(channel, link::GasAnalyser, request, Expect::Read(command, bytes), answer);
    };
    // The short-circuit ends the read at the first failed exchange; later requests are never sent.
    if (!read(ReadOpenSettingsCommand, kOpenSettingsAnswer, openSettings)
        || !read(ReadSerialCommand, kGasAnalyserSerialAnswer, serial)
        || !read(ReadVerificationCommand, kVerificationAnswer, verification)
        || !read(ReadClockCommand, kClockAnswer, clock))
        return false;
    for (int line = 0; line < kDisplayLines; ++line) {
        // A line request carries the line number 0..3 after the command byte.
        const std::uint8_t request[] = {ReadDisplayLineCommand, static_cast<std::uint8_t>(line)};
        if (!link::Exchange(channel, link::GasAnalyser, request, Expect::Read(ReadDisplayLineCommand, kDisplayLineAnswer),
                            lines[line]))
            return false;
    }
    GasAnalyserAnswers answers{Received(openSettings), Received(serial), Received(verification), Received(clock),
                               {Received(lines[0]), Received(lines[1]), Received(lines[2]), Received(lines[3])}};
    // The page and units change only inside decoding, and only when every frame passes its checks.
    return DecodeGasAnalyserBlock(answers, fields, units);
}

bool DecodeGasAnalyserBlock(const GasAnalyserAnswers &answers, Fields &fields, Units &units)
{
    const std::optional<GasAnalyserSettings> settings = DecodeGasAnalyserSettings(answers);
    if (!settings)
        return false;
    ShowGasAnalyserSettings(*settings, fields, units);
    return true;
}

std::size_t EncodeOpenSettings(Fields &fields, Units &units, std::span<std::uint8_t, kOpenSettingsRequest> out,
                               QString *failedField)
{
    GasAnalyserSettings settings;
    // On failure `out` is left as it was: encoding happens only after every field has passed.
    if (!TakeOpenSettings(fields, units, settings, failedField))
        return 0;
    EncodeOpenSettingsRequest(settings, out);
    return kOpenSettingsRequest;
}

std::size_t EncodeCheckInterval(const Fields &fields, std::span<std::uint8_t, kCheckIntervalRequest> out)
{
    // A default settings value is enough here: only checkMonths is taken and encoded.
    GasAnalyserSettings settings;
    TakeCheckInterval(fields, settings);
    EncodeCheckIntervalRequest(settings, out);
    return kCheckIntervalRequest;
}

std::size_t EncodeDisplayTexts(const Fields &fields, GasAnalyserRequests &requests)
{
    GasAnalyserSettings settings;
    TakeDisplayTexts(fields, settings);
    EncodeDisplayLineRequests(settings, requests);
    return kDisplayLines * kDisplayLineRequest;
}

bool EncodeGasAnalyserBlocks(Fields &fields, Units &units, GasAnalyserRequests &requests, QString *failedField)
{
    // Only the open settings can fail; when they do, the interval and the lines are not encoded
    // and `requests` keeps its earlier contents for them.
    if (EncodeOpenSettings(fields, units, requests.openSettings, failedField) == 0)
        return false;
    EncodeCheckInterval(fields, requests.checkInterval);
    EncodeDisplayTexts(fields, requests);
    return true;
}

bool WriteGasAnalyserBlocks(link::LinkChannel &channel, const GasAnalyserRequests &requests)
{
    link::FrameBuffer answer;
    // One answer buffer is shared by all writes, since only the acknowledgement is checked.
    const auto write = [&](std::span<const std::uint8_t> request) {
        return link::Exchange(channel, link::GasAnalyser, request, Expect::Acknowledge(), answer);
    };
    if (!write(requests.openSettings) || !write(requests.checkInterval))
        return false;
    for (const auto &line : requests.lines) {
        if (!write(line))
            return false;
    }
    return true;
}

} // namespace vrd::setup
