#pragma once

#include "link/eventcode.h"

#include <QByteArray>
#include <QDateTime>

#include <cstdint>
#include <vector>

namespace vrd::sim {

// What a run of generated log entries looks like.
struct GenerateOptions {
    int count = 0;
    std::uint32_t seed = 1;
    QDateTime from;            // stamp of the first entry (wall-clock fields, no zone)
    int stepSeconds = 60;      // between two stamps
    std::vector<int> codes;    // event codes to draw from; empty = a mix of all
};

// Deterministic, plausible log entries. Every entry draws from one random
// stream in order, so a longer run of the same seed starts with the entries of
// a shorter one: a scenario can grow its log and the old entries stay as they were.
class LogGenerator
{
public:
    static constexpr int kMaxCode = link::kMaxEventCode;

    // Length of a whole entry (stamp, code and tail) of event code `code`, or
    // 0 for a code the terminal does not log.
    static int EntryLength(int code);
    // The mix used when a run names no codes: mostly test results.
    static std::vector<int> DefaultCodes();

    static std::vector<QByteArray> Generate(const GenerateOptions &options);
};

} // namespace vrd::sim
