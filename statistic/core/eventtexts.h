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

// A card code as Info writes it, "142-20109": the two 16-bit halves of the
// terminal's code. Codes 4, 5, 6 and 10 put it after kCardLabel at the end
// of Info, code 9 (half of a long code) is the code alone; a dot follows.
inline constexpr char16_t kCardLabel[] = u"Код карты: ";
// The card code of a row; nullopt for a row without one.
std::optional<QString> CardCodeOf(int eventCode, const std::optional<QString> &info);
// A card code as the user types it ("142-20109", "00142-20109."), written as
// Info writes it; nullopt for anything else.
std::optional<QString> ParseCardCode(const QString &text);

} // namespace vrd::statistic
