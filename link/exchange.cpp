#include "exchange.h"

#include "linkchannel.h"

#include <algorithm>

namespace vrd::link {

bool Expect::Matches(std::span<const std::uint8_t> frame) const
{
    // Header, the payload bytes the caller reads, the sum byte.
    if (frame.size() < kHeaderSize + std::max<std::size_t>(m_payloadBytes, 1) + 1)
        return false;
    const std::uint8_t *end = m_markers + m_count;
    return std::find(m_markers, end, frame[kAnswerByte]) != end;
}

namespace {

bool SendAndReceive(LinkChannel &channel, std::uint8_t address, std::span<const std::uint8_t> request,
                    std::uint8_t *copy)
{
    channel.PurgeInput();
    if (!channel.SendFrame(address, request))
        return false;
    if (copy)
        return channel.ReceiveFrame(std::span<std::uint8_t, kBufferSize>(copy, kBufferSize));
    return channel.ReceiveFrame();
}

} // namespace

bool Exchange(LinkChannel &channel, std::uint8_t address, std::span<const std::uint8_t> request,
              const Expect &expect, std::span<std::uint8_t, kBufferSize> answer)
{
    return SendAndReceive(channel, address, request, answer.data())
           && expect.Matches(std::span<const std::uint8_t>(channel.rx(), channel.RxLength()));
}

bool Exchange(LinkChannel &channel, std::uint8_t address, std::span<const std::uint8_t> request,
              const Expect &expect)
{
    return SendAndReceive(channel, address, request, nullptr)
           && expect.Matches(std::span<const std::uint8_t>(channel.rx(), channel.RxLength()));
}

} // namespace vrd::link
