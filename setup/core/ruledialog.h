#pragma once

#include "rule.h"

#include <optional>

namespace vrd::setup {

// The rule dialog as the rule table's buttons see it: opened with a rule's
// two bytes, it gives back the edited bytes when the user saves, nothing
// when the user cancels.
class RuleDialog
{
public:
    virtual ~RuleDialog() = default;
    virtual std::optional<Rule> Open(Rule rule) = 0;
};

} // namespace vrd::setup
