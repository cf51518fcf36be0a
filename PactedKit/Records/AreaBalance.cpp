#include "PactedKit/Records/AreaBalance.h"

namespace pacted {

namespace {

const auto &pathsFields()
{
    using T = AreaBalancePaths;
    static const auto table = std::tuple{
        field("add_signal", &T::addSignal, Rule::Optional),
        field("reflect", &T::reflect, Rule::Optional),
    };
    return table;
}

const auto &balanceFields()
{
    using T = AreaBalance;
    static const auto table = std::tuple{
        field("area", &T::area, Rule::Required),
        field("label", &T::label, Rule::Optional),
        field("state", &T::state, Rule::Required),
        field("since_days", &T::sinceDays, Rule::Optional),
        field("score", &T::score, Rule::Optional),
        field("finding", &T::finding, Rule::Optional),
        field("action", &T::action, Rule::Optional),
        field("paths", &T::paths, Rule::Optional),
    };
    return table;
}

} // namespace

PACTED_DEFINE_RECORD_CODING(AreaBalancePaths, pathsFields)
PACTED_DEFINE_RECORD_CODING(AreaBalance, balanceFields)

} // namespace pacted
