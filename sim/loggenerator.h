#pragma once

#include "link/eventcode.h"

#include <QByteArray>
#include <QDateTime>

#include <cstdint>
#include <vector>

namespace vrd::sim {

// How generated entries are drawn. Plain: codes from a list, fields at
// random, stamps a fixed step apart (what the tests are built on). Site: a
// checkpoint's working week - tests of a fixed staff of cards, crowded at the
// morning shift and at the shift change, few at night and at weekends, nearly
// all 0.00, results consistent with the terminal's threshold, now and then a
// stopped test or a fault.
enum class LogProfile { Plain, Site };

// What a run of generated log entries looks like.
struct GenerateOptions {
    int count = 0;
    std::uint32_t seed = 1;
    QDateTime from;            // stamp of the first entry (wall-clock fields, no zone)
    int stepSeconds = 60;      // between two stamps (plain)
    std::vector<int> codes;    // event codes to draw from; empty = a mix of all (plain)
    LogProfile profile = LogProfile::Plain;
    // The terminal's alarm threshold in hundredths of mg/l (site): results at
    // or above it are logged as above the threshold.
    int threshold = 20;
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

    // Fewer than `count` entries only when the site profile's stamps would
    // run past the year 2099.
    static std::vector<QByteArray> Generate(const GenerateOptions &options);

    // The cards of the site profile, the same for every seed and terminal
    // (the staff passes every checkpoint): facility in the high half, number
    // in the low half of the card code.
    static const std::vector<std::uint32_t> &SiteCards();
};

} // namespace vrd::sim
