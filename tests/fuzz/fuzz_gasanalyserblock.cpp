// Arbitrary gas analyser answers. The first eight bytes are the lengths of
// the eight answer frames (0xC3, 0xC2, 0xC6, 0xC1, lines 0..3) cut from the
// rest. Decoding stays inside each frame; whatever it shows is either encoded
// again or its field is marked; encoding what was read, reading that back and
// encoding again gives the same requests.

#include "setup/core/gasanalyserblock.h"
#include "setup/core/memoryfields.h"
#include "setup/core/units.h"

#include "link/frame.h"

#include <array>
#include <cstdlib>
#include <vector>

namespace {

using namespace vrd::setup;

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// A terminal's answer carrying `payload` (marker first).
std::vector<std::uint8_t> Answer(std::initializer_list<std::span<const std::uint8_t>> parts)
{
    std::vector<std::uint8_t> payload;
    for (auto part : parts)
        payload.insert(payload.end(), part.begin(), part.end());
    std::vector<std::uint8_t> frame(vrd::link::kBufferSize);
    frame.resize(vrd::link::BuildFrame(0, payload, frame));
    return frame;
}

struct Decoded {
    MemoryFields fields;
    Units units;
    GasAnalyserRequests requests;
    bool encoded = false;
};

bool Decode(const std::array<std::vector<std::uint8_t>, 8> &frames, Decoded &out)
{
    const GasAnalyserAnswers answers{frames[0], frames[1], frames[2], frames[3],
                                     {frames[4], frames[5], frames[6], frames[7]}};
    if (!DecodeGasAnalyserBlock(answers, out.fields, out.units))
        return false;
    QString failed;
    out.encoded = EncodeGasAnalyserBlocks(out.fields, out.units, out.requests, &failed);
    Check(out.encoded || out.fields.IsMarked(failed));
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 8)
        return 0;
    // Each frame in a buffer of its own size, so that ASan sees any read past it.
    std::array<std::vector<std::uint8_t>, 8> frames;
    std::size_t at = 8;
    for (int i = 0; i < 8; ++i) {
        const std::size_t n = std::min<std::size_t>(data[i], size - at);
        frames[i].assign(data + at, data + at + n);
        at += n;
    }
    Decoded first;
    if (!Decode(frames, first) || !first.encoded)
        return 0;

    // Byte for byte what was read, but for the blow time (to the nearest half
    // second) and unit nibbles out of range (sent as 15).
    const auto &sent = first.requests.openSettings;
    const std::uint8_t *read = frames[0].data() + vrd::link::kHeaderSize;
    for (int i = 1; i <= 10; ++i)
        Check(sent[i] == read[i]);
    Check(sent[11] % 5 == 0 && std::abs(int(sent[11]) - int(read[11])) <= 2);
    const int unit = read[12] >> 4, ratio = read[12] & 0x0F;
    Check(sent[12] == (((unit < 7 ? unit : 15) << 4) | (ratio < 5 ? ratio : 15)));
    const std::uint8_t months = frames[2][vrd::link::kHeaderSize + 4];
    Check(first.requests.checkInterval[1] == (months >= 1 && months <= 36 ? months : 0));

    // What was written reads back as the same page.
    const auto &r = first.requests;
    const std::uint8_t c3 = 0x3C, c4 = 0x4C, c6 = 0x6C;
    const std::span<const std::uint8_t> marker3(&c3, 1), marker4(&c4, 1), marker6(&c6, 1);
    std::array<std::vector<std::uint8_t>, 8> written = frames;
    written[0] = Answer({marker3, std::span(r.openSettings).subspan(1)});
    written[2] = Answer({marker6, std::span(frames[2]).subspan(vrd::link::kHeaderSize + 1, 3),
                         std::span(r.checkInterval).subspan(1)});
    for (int line = 0; line < 4; ++line)
        written[4 + line] = Answer({marker4, std::span(r.lines[line]).subspan(2)});
    Decoded second;
    Check(Decode(written, second) && second.encoded);
    Check(second.requests.openSettings == r.openSettings && second.requests.checkInterval == r.checkInterval
          && second.requests.lines == r.lines);
    return 0;
}
