#pragma once

#include <cstdint>

namespace vrd::statistic {

// One decoded entry of the terminal's log.
struct VRDRecord {
    std::int32_t Number = 0;   // index in the terminal's log (request index + position, no wrap)
    double DateTime = 0;       // days since 30.12.1899; 0 when the stamp is not a valid date/time
    std::uint8_t Code = 0;     // a link::EventCode, 0..11
    std::uint8_t Kind = 0;     // first tail byte for the codes that carry one
    std::uint32_t Value = 0;   // the entry's multi-byte quantity
};

} // namespace vrd::statistic
