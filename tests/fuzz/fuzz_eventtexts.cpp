// Arbitrary records: every one yields an event text, and a value only for the
// codes that carry one.

#include "statistic/core/eventtexts.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace vrd::statistic;
    if (size < 6)
        return 0;
    VRDRecord record;
    record.Code = data[0];
    record.Kind = data[1];
    std::memcpy(&record.Value, data + 2, 4);
    const EventTexts texts = BuildEventTexts(record);
    if (texts.Event.isEmpty() || texts.EventCode != record.Code)
        std::abort();
    const bool valued = record.Code == 4 || record.Code == 5 || record.Code == 11;
    if (texts.Result.has_value() != valued)
        std::abort();
    if (texts.Info && texts.Info->isEmpty())
        std::abort();
    return 0;
}
