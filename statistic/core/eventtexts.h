#pragma once

#include "vrdrecord.h"

#include <QString>

#include <optional>

namespace vrd::statistic {

// The column values stored for one log entry. `Info` and `Result` are left
// empty (nullopt) where the entry has nothing to say; the store writes NULL.
struct EventTexts {
    QString Event;
    int EventCode = 0;
    std::optional<QString> Info;
    std::optional<double> Result;   // concentration in mg/l, codes 4, 5 and 11 only
};

// Readable texts for one record; every code, kind and value yields texts.
EventTexts BuildEventTexts(const VRDRecord &record);

} // namespace vrd::statistic
