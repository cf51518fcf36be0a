#include "PactedKit/Records/NudgeState.h"

namespace pacted {

namespace {

const auto &nudgeFields()
{
    using T = NudgeState;
    static const auto table = std::tuple{
        field("id", &T::id, Rule::Required),
        field("user_id", &T::userId, Rule::Required),
        field("key", &T::key, Rule::Required),
        field("status", &T::status, Rule::Required),
        field("last_shown", &T::lastShown, Rule::Optional),
        field("dismissed_until", &T::dismissedUntil, Rule::Optional),
        field("shows", &T::shows, Rule::Optional),
    };
    return table;
}

} // namespace

PACTED_DEFINE_RECORD_CODING(NudgeState, nudgeFields)

} // namespace pacted
