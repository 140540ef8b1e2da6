#pragma once

#include <QString>

namespace vrd::setup {

// Control names as the binders' tables hold them.

inline QString ControlName(const char *name)
{
    return QString::fromLatin1(name);
}

// Control `index` (from 0) of a numbered row: ("CopyOut%1ComboBox", 0) -> "CopyOut1ComboBox".
inline QString NumberedControl(const char *pattern, int index)
{
    return QString::fromLatin1(pattern).arg(index + 1);
}

// A switch of a settings value and the check box that shows it.
template <typename Settings>
struct SwitchControl {
    bool Settings::*member;
    const char *name;
};

} // namespace vrd::setup
