// Arbitrary interface unit answers: bytes 0..2 are the lengths of the 0xC2,
// 0xC3 and 0xC4 answer frames, then those frames, the rest the 0xC5 answer
// frame. Decoding stays inside the frames and keeps whole rule pairs only;
// what it shows is either encoded again as read or its field is marked.

#include "setup/core/interfaceblock.h"
#include "setup/core/memoryfields.h"
#include "setup/core/ruletable.h"

#include "link/frame.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

using namespace vrd::setup;
using vrd::link::kHeaderSize;

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// Rule bytes a frame carries from payload byte `first` on, whole pairs only.
std::size_t PairBytes(const std::vector<std::uint8_t> &frame, std::size_t first)
{
    const std::size_t begin = kHeaderSize + first, end = frame.size() - 1;
    return end > begin ? (end - begin) / 2 * 2 : 0;
}

bool Decimal(std::uint8_t byte)
{
    return (byte >> 4) <= 9 && (byte & 0x0F) <= 9;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 3)
        return 0;
    // Each frame in a buffer of its own size, so that ASan sees any read past it.
    std::vector<std::vector<std::uint8_t>> frames;
    std::size_t at = 3;
    for (int i = 0; i < 3; ++i) {
        const std::size_t n = std::min<std::size_t>(data[i], size - at);
        frames.emplace_back(data + at, data + at + n);
        at += n;
    }
    frames.emplace_back(data + at, data + size);
    const auto &block = frames[1], &more = frames[2];

    MemoryFields fields;
    RuleTable rules;
    if (!DecodeInterfaceBlock({frames[0], block, more, frames[3]}, fields, rules))
        return 0;

    // The rules of both answers in order, whichever 0xC4 marker came, at most 128.
    const auto firstRules = block.begin() + kHeaderSize + kInterfaceBlockBytes + 1;
    std::vector<std::uint8_t> expected(firstRules,
                                       firstRules + static_cast<std::ptrdiff_t>(PairBytes(block, kInterfaceBlockBytes + 1)));
    const auto first = more.begin() + kHeaderSize + 1;
    expected.insert(expected.end(), first, first + static_cast<std::ptrdiff_t>(PairBytes(more, 1)));
    expected.resize(std::min<std::size_t>(expected.size(), 2 * RuleTable::kMaxRules));
    InterfaceRequests requests;
    std::vector<std::uint8_t> sent;
    for (int part = 1; part <= 2; ++part) {
        const std::size_t n = EncodeRuleFrame(rules, part, requests.rules[part - 1]);
        Check(n == 0 || (n % 2 == 1 && n <= kRuleFrameRequest && requests.rules[part - 1][0] == 0xD4));
        if (n > 0)
            sent.insert(sent.end(), requests.rules[part - 1].begin() + 1, requests.rules[part - 1].begin() + n);
    }
    Check(sent == expected);

    // The settings go back as they came, unless the version is no decimal.
    const std::uint8_t *read = block.data() + kHeaderSize;
    QString failed;
    if (EncodeInterfaceSettings(fields, requests.settings, &failed) == 0) {
        Check(failed == QStringLiteral("ControlFWLabeledEdit") && fields.IsMarked(failed));
        Check(!Decimal(read[1]) || !Decimal(read[2]));
        return 0;
    }
    for (std::size_t i = 1; i <= kInterfaceBlockBytes; ++i)
        Check(requests.settings[i] == read[i]);

    // The texts survive a second read and write unchanged.
    EncodeInterfaceTexts(fields, requests.texts);
    std::vector<std::uint8_t> payload(requests.texts.begin(), requests.texts.end());
    payload[0] = 0x5C;
    std::vector<std::uint8_t> texts(vrd::link::kBufferSize);
    texts.resize(vrd::link::BuildFrame(1, payload, texts));
    MemoryFields second;
    RuleTable secondRules;
    Check(DecodeInterfaceBlock({frames[0], block, more, texts}, second, secondRules));
    std::array<std::uint8_t, kInterfaceTextsRequest> resent{};
    EncodeInterfaceTexts(second, resent);
    Check(resent == requests.texts);
    return 0;
}
