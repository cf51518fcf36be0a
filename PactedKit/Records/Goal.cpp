#include "PactedKit/Records/Goal.h"

namespace pacted {

namespace {

const auto &builtWorkFields()
{
    using T = GoalBuiltWork;
    static const auto table = std::tuple{
        field("status", &T::status, Rule::Required),
        field("receipt", &T::receipt, Rule::Optional),
    };
    return table;
}

// Table order is the written key order: "north_star" follows "archived".
const auto &goalFields()
{
    using T = Goal;
    static const auto table = std::tuple{
        field("id", &T::id, Rule::Required),
        field("user_id", &T::userId, Rule::Required),
        field("title", &T::title, Rule::Required),
        field("domain", &T::domain, Rule::Tolerant),
        field("color", &T::color, Rule::Tolerant),
        field("why", &T::why, Rule::Tolerant),
        field("progress", &T::progress, Rule::Tolerant),
        field("position", &T::position, Rule::Required),
        field("archived", &T::archived, Rule::Required),
        field("north_star", &T::northStar, Rule::Tolerant),
        field("goal_type", &T::goalType, Rule::Tolerant),
        field("target_value", &T::targetValue, Rule::Tolerant),
        field("target_unit", &T::targetUnit, Rule::Tolerant),
        field("target_date", &T::targetDate, Rule::Tolerant),
        field("baseline_value", &T::baselineValue, Rule::Tolerant),
        field("metric_source", &T::metricSource, Rule::Tolerant),
        field("shape", &T::shape, Rule::Tolerant),
        field("variant", &T::variant, Rule::Tolerant),
        field("is_state", &T::isState, Rule::Tolerant),
        field("direction", &T::direction, Rule::Tolerant),
        field("tracker_source", &T::trackerSource, Rule::Tolerant),
        field("tracker_metric", &T::trackerMetric, Rule::Tolerant),
        field("target_basis", &T::targetBasis, Rule::Tolerant),
        field("plan_note_id", &T::planNoteId, Rule::Tolerant),
        field("checkin_rule", &T::checkinRule, Rule::Tolerant),
        field("builder_protocol", &T::builderProtocol, Rule::Tolerant),
        field("catalog_version", &T::catalogVersion, Rule::Tolerant),
        field("built_work", &T::builtWork, Rule::Tolerant),
    };
    return table;
}

} // namespace

PACTED_DEFINE_RECORD_CODING(GoalBuiltWork, builtWorkFields)
PACTED_DEFINE_RECORD_CODING(Goal, goalFields)

std::optional<GoalMetricSource> Goal::metricSourceKind() const
{
    if (!metricSource)
        return std::nullopt;
    return enumFromWire<GoalMetricSource>(*metricSource);
}

} // namespace pacted
