#include "PactedKit/Records/EngineInsight.h"

namespace pacted {

namespace {

const auto &insightFields()
{
    using T = EngineInsight;
    static const auto table = std::tuple{
        field("id", &T::id, Rule::Required),
        field("kind", &T::kind, Rule::Required),
        field("signal", &T::signal, Rule::Optional),
        field("area", &T::area, Rule::Optional),
        field("finding", &T::finding, Rule::Required),
        field("action", &T::action, Rule::Optional),
        field("action_kind", &T::actionKind, Rule::Optional),
        field("action_ref", &T::actionRef, Rule::Optional),
        field("confidence", &T::confidence, Rule::Optional),
        field("state", &T::state, Rule::Optional),
        field("status", &T::status, Rule::Required),
        field("logical_date", &T::logicalDate, Rule::Optional),
        field("created_at", &T::createdAt, Rule::Optional),
    };
    return table;
}

} // namespace

PACTED_DEFINE_RECORD_CODING(EngineInsight, insightFields)

} // namespace pacted
