/*
 * Builds the gas analyser's control requests, sends them to address GasAnalyser and judges the
 * acknowledgements. Each request is a command byte followed by its arguments. The bool functions
 * go through link::Exchange and report only success. The Ask functions send and receive on their
 * own so they can tell a refusal by a whole answer apart from a link failure, and they store the
 * mismatch text on the channel. ClockRequest builds the clock bytes without a channel, and
 * SetClock sends only a request that could be built.
 */
#include "commands.h"

#include "link/bcd.h"
#include "link/exchange.h"
#include "link/frame.h"
#include "link/linkchannel.h"

namespace vrd::setup {

namespace {

bool Control(link::LinkChannel &channel, std::span<const std::uint8_t> request)
{
    link::FrameBuffer answer;
    return link::Exchange(channel, link::GasAnalyser, request, link::Expect::Acknowledge(), answer);
}

// A refusal is a whole answer with the wrong byte; anything the link itself
// failed at is a lost answer, which says nothing about the unit.
ControlAnswer Ask(link::LinkChannel &channel, std::span<const std::uint8_t> request)
{
    // Bytes already waiting in the input are dropped, so the frame received next is the one
    // answering this request.
    channel.PurgeInput();
    link::FrameBuffer answer;
    // A failed send or receive is Lost before any answer byte is examined.
    if (!channel.SendFrame(link::GasAnalyser, request) || !channel.ReceiveFrame(answer))
        return ControlAnswer::Lost;
    const link::Expect expect = link::Expect::Acknowledge();
    const QString mismatch = expect.Mismatch(std::span<const std::uint8_t>(channel.rx(), channel.RxLength()));
    if (mismatch.isEmpty())
        return ControlAnswer::Accepted;
    // The mismatch text stays on the channel for the caller to report.
    channel.SetLastError(mismatch);
    // Too short to carry the acknowledgement byte: the link cut it.
    return channel.RxLength() < link::kHeaderSize + 2 ? ControlAnswer::Lost : ControlAnswer::Refused;
}

} // namespace

ControlAnswer AskUnitPresent(link::LinkChannel &channel, std::uint8_t unit)
{
    const std::uint8_t request[] = {QueryUnitPresentCommand, unit};
    return Ask(channel, request);
}

ControlAnswer AskServiceMode(link::LinkChannel &channel, bool on)
{
    // On is sent as argument 1 and off as 0.
    const std::uint8_t request[] = {SetServiceModeCommand, static_cast<std::uint8_t>(on ? 1 : 0)};
    return Ask(channel, request);
}

bool Acknowledged(std::span<const std::uint8_t> answerFrame)
{
    return link::Expect::Acknowledge().Matches(answerFrame);
}

bool QueryUnitPresent(link::LinkChannel &channel, std::uint8_t unit)
{
    const std::uint8_t request[] = {QueryUnitPresentCommand, unit};
    return Control(channel, request);
}

bool SetServiceMode(link::LinkChannel &channel, bool on)
{
    const std::uint8_t request[] = {SetServiceModeCommand, static_cast<std::uint8_t>(on ? 1 : 0)};
    return Control(channel, request);
}

std::optional<std::array<std::uint8_t, 6>> ClockRequest(const QDateTime &when)
{
    const QDate date = when.date();
    const QTime time = when.time();
    // The year byte holds only year % 100, so years outside 2000..2099 are rejected rather than
    // wrapped. Example: 2014-03-07 09:05 gives {0xD1, 0x07, 0x03, 0x14, 0x09, 0x05}.
    if (!date.isValid() || !time.isValid() || date.year() < 2000 || date.year() > 2099)
        return std::nullopt;
    return std::array<std::uint8_t, 6>{
        SetClockCommand,
        link::EncodeBcd(static_cast<unsigned>(date.day())),
        link::EncodeBcd(static_cast<unsigned>(date.month())),
        link::EncodeBcd(static_cast<unsigned>(date.year() % 100)),
        link::EncodeBcd(static_cast<unsigned>(time.hour())),
        link::EncodeBcd(static_cast<unsigned>(time.minute())),
    };
}

bool SetClock(link::LinkChannel &channel, const QDateTime &when)
{
    const auto request = ClockRequest(when);
    // With no request nothing is sent, and the result is false.
    return request && Control(channel, *request);
}

bool ShowDisplayTexts(link::LinkChannel &channel)
{
    const std::uint8_t request[] = {ShowDisplayTextsCommand};
    return Control(channel, request);
}

} // namespace vrd::setup
