// Arbitrary RS-485 unit answers: the first byte is the length of the 0xC2
// answer frame, the rest the 0xC3 answer frame. Decoding stays inside the
// frames; whatever it shows is either encoded again or its field is marked;
// what is encoded is the block that was read, but for choices past their
// lists and the unused flag bits.

#include "setup/core/memoryfields.h"
#include "setup/core/rs485block.h"

#include "link/frame.h"

#include <cstdlib>
#include <vector>

namespace {

using namespace vrd::setup;

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::size_t serialSize = std::min<std::size_t>(data[0], size - 1);
    // Each frame in a buffer of its own size, so that ASan sees any read past it.
    const std::vector<std::uint8_t> serial(data + 1, data + 1 + serialSize);
    const std::vector<std::uint8_t> block(data + 1 + serialSize, data + size);
    MemoryFields fields;
    if (!DecodeRs485Block(serial, block, fields))
        return 0;
    Rs485Request sent{};
    QString failed;
    if (EncodeRs485Block(fields, sent, &failed) == 0) {
        Check(fields.IsMarked(failed));
        return 0;
    }
    const std::uint8_t *read = block.data() + vrd::link::kHeaderSize;
    for (std::size_t i = 1; i <= kRs485BlockBytes; ++i) {
        std::uint8_t expected = read[i];
        if (i >= 11 && i <= 18 && expected > 52)
            expected = 255;
        else if (i >= 19 && i <= 34 && expected > 44)
            expected = 255;
        else if (i == 112)
            expected &= 0x87;
        else if ((i >= 35 && i <= 98))
            continue;   // texts: compared below once normalised
        Check(sent[i] == expected);
    }
    // The texts survive a second read and write unchanged.
    std::vector<std::uint8_t> again(vrd::link::kBufferSize);
    std::vector<std::uint8_t> payload(sent.begin(), sent.end());
    payload[0] = 0x3C;
    again.resize(vrd::link::BuildFrame(2, payload, again));
    MemoryFields second;
    Rs485Request resent{};
    Check(DecodeRs485Block(serial, again, second) && EncodeRs485Block(second, resent) != 0 && resent == sent);
    return 0;
}
