#include "sim/frameassembler.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <vector>

namespace vrd::sim {
namespace {

constexpr std::int64_t kMs = 1'000'000;

struct Chunk {
    const char *hex;
    std::int64_t atNs;
};

struct AssemblyCase {
    const char *name;
    std::vector<Chunk> chunks;
    std::vector<const char *> frames;   // hex, in order
    std::vector<std::int64_t> starts;   // when each frame's first byte came
};

class Assembly : public ::testing::TestWithParam<AssemblyCase> {};

TEST_P(Assembly, CutsFrames)
{
    FrameAssembler assembler;
    std::vector<QByteArray> frames;
    std::vector<std::int64_t> starts;
    for (const Chunk &chunk : GetParam().chunks) {
        assembler.Feed(QByteArray::fromHex(chunk.hex), chunk.atNs);
        while (const auto frame = assembler.Next()) {
            frames.push_back(frame->bytes.toHex());
            starts.push_back(frame->startNs);
        }
    }
    std::vector<QByteArray> expected;
    for (const char *hex : GetParam().frames)
        expected.push_back(hex);
    EXPECT_EQ(frames, expected);
    EXPECT_EQ(starts, GetParam().starts);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, Assembly,
    ::testing::Values(
        AssemblyCase{"Whole", {{"aa0600a1c213", 5}}, {"aa0600a1c213"}, {5}},
        AssemblyCase{"Split", {{"aa", 1}, {"06", 2}, {"00a1c2", 3}, {"13", 4}}, {"aa0600a1c213"}, {1}},
        AssemblyCase{"TwoInOneRead", {{"aa0600a1c213aa0600a1c314", 9}}, {"aa0600a1c213", "aa0600a1c314"}, {9, 9}},
        AssemblyCase{"NoiseBefore", {{"0102ff", 1}, {"03aa0600a1c213", 2}}, {"aa0600a1c213"}, {2}},
        // A start byte followed by an impossible length is not a start.
        AssemblyCase{"ShortLengthResyncs", {{"aa02aa0600a1c213", 3}}, {"aa0600a1c213"}, {3}},
        // Sums are the terminal's business: a bad one is still a frame here.
        AssemblyCase{"BadSumIsStillCut", {{"aa0600a1c214aa0600a1c213", 1}}, {"aa0600a1c214", "aa0600a1c213"}, {1, 1}},
        // A client that gave up mid-frame does not spoil the next request.
        AssemblyCase{"StaleHalfFrameDropped", {{"aa0800a1e2", 0}, {"aa0600a1c213", 600 * kMs}},
                     {"aa0600a1c213"}, {600 * kMs}},
        AssemblyCase{"SlowButSteadyIsKept", {{"aa0800", 0}, {"a1e2", 400 * kMs}, {"6400", 800 * kMs}, {"99", 1200 * kMs}},
                     {"aa0800a1e2640099"}, {0}}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace vrd::sim
