/*
 * Reads the RS-485 unit's settings into the page and sends edited settings back. A read checks
 * that the unit is present, then asks for the serial answer, then the block. Only DecodeRs485Block
 * touches the page, and only after both frames pass its checks. A write is split in two:
 * EncodeRs485Block can stop at a bad field, and WriteRs485Block sends a request that is already
 * built.
 */
#include "rs485block.h"

#include "commands.h"
#include "rs485binder.h"

#include "link/exchange.h"
#include "link/frame.h"

namespace vrd::setup {

namespace {

using link::Expect;

// The view starts at the frame's first byte and spans as many bytes as byte 1 of the buffer gives,
// so the decoder sees the whole frame.
std::span<const std::uint8_t> Received(const link::FrameBuffer &buffer)
{
    return std::span<const std::uint8_t>(buffer, buffer[1]);
}

} // namespace

bool ReadRs485Block(link::LinkChannel &channel, Fields &fields)
{
    if (!QueryUnitPresent(channel, link::Rs485Unit))
        return false;
    link::FrameBuffer serial, block;
    const std::uint8_t serialRequest[] = {Rs485ReadSerialCommand};
    const std::uint8_t blockRequest[] = {Rs485ReadBlockCommand};
    // The block is asked for only after the serial answer came. Either failure ends the read and
    // leaves the page untouched.
    if (!link::Exchange(channel, link::Rs485Unit, serialRequest,
                        Expect::Read(Rs485ReadSerialCommand, kRs485SerialAnswer), serial)
        || !link::Exchange(channel, link::Rs485Unit, blockRequest,
                           Expect::Read(Rs485ReadBlockCommand, kRs485BlockAnswer), block))
        return false;
    return DecodeRs485Block(Received(serial), Received(block), fields);
}

bool DecodeRs485Block(std::span<const std::uint8_t> serialAnswer, std::span<const std::uint8_t> blockAnswer,
                      Fields &fields)
{
    const std::optional<Rs485Settings> settings = DecodeRs485Settings(serialAnswer, blockAnswer);
    if (!settings)
        return false;
    ShowRs485Settings(*settings, fields);
    return true;
}

std::size_t EncodeRs485Block(Fields &fields, std::span<std::uint8_t, kRs485Request> out, QString *failedField)
{
    Rs485Settings settings;
    if (!TakeRs485Settings(fields, settings, failedField))
        return 0;
    EncodeRs485Settings(settings, out);
    return kRs485Request;
}

bool WriteRs485Block(link::LinkChannel &channel, std::span<const std::uint8_t, kRs485Request> request)
{
    link::FrameBuffer answer;
    return link::Exchange(channel, link::Rs485Unit, request, Expect::Acknowledge(), answer);
}

} // namespace vrd::setup
