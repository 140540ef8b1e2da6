// Arbitrary record block answers: the decoder stays inside the frame and
// never keeps more than 15 records or an unknown event code.

#include "statistic/core/recordblock.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace vrd::statistic;
    if (size < 2)
        return 0;
    const auto index = static_cast<std::uint16_t>(data[0] | (data[1] << 8));
    // The frame in a buffer of its own size, so that ASan sees any read past it.
    const std::vector<std::uint8_t> frame(data + 2, data + size);
    std::vector<VRDRecord> records;
    const int count = DecodeRecordBlock(frame, index, records);
    if (count > kMaxBlockEntries || records.size() > static_cast<std::size_t>(count))
        std::abort();
    for (const VRDRecord &r : records)
        if (r.Code > 11 || r.DateTime < 0)
            std::abort();
    return 0;
}
