#pragma once

#include "vrdrecord.h"

#include <cstdint>
#include <span>
#include <vector>

namespace vrd::statistic {

// Entries per block; the terminal never sends more and we never take more.
inline constexpr int kMaxBlockEntries = 15;

// `frame` is the whole answer frame: AA, length N, address, type, marker 0x6E,
// entries from offset 5 up to the sum byte at N - 1. The sum and the marker
// are the caller's business. Decoded records are appended to `out` in block
// order, numbered from `requestedIndex` without wrapping at 65536.
// Returns the number of log entries consumed (0 to 15); it is what the
// download advances by, so an entry with an unknown event code is counted
// although it is not kept. Any frame decodes: a malformed tail only ends the
// block early.
int DecodeRecordBlock(std::span<const std::uint8_t> frame, std::uint16_t requestedIndex,
                      std::vector<VRDRecord> &out);

} // namespace vrd::statistic
