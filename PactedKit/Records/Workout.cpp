#include "PactedKit/Records/Workout.h"

namespace pacted {

namespace {
const auto &workoutFields()
{
    using T = Workout;
    static const auto table = std::tuple{
        field("id", &T::id, Rule::Required),
        field("user_id", &T::userId, Rule::Required),
        field("name", &T::name, Rule::Required),
        field("area", &T::area, Rule::Optional),
        field("subtitle", &T::subtitle, Rule::Optional),
        field("load", &T::load, Rule::Optional),
        field("planned", &T::planned, Rule::Required),
        field("scheduled_for", &T::scheduledFor, Rule::Optional),
        field("logged_at", &T::loggedAt, Rule::Optional),
        field("planned_for", &T::plannedFor, Rule::Optional),
        field("status", &T::status, Rule::Optional),
        field("healthkit_uuid", &T::healthkitUuid, Rule::Optional),
        field("activity_type", &T::activityType, Rule::Optional),
        field("source_app", &T::sourceApp, Rule::Optional),
        field("active_energy_kcal", &T::activeEnergyKcal, Rule::Optional),
        field("duration_min", &T::durationMin, Rule::Optional),
        field("distance_m", &T::distanceM, Rule::Optional),
        field("avg_hr", &T::avgHr, Rule::Optional),
        field("matched_session_id", &T::matchedSessionId, Rule::Optional),
        field("match_confidence", &T::matchConfidence, Rule::Optional),
        field("label", &T::label, Rule::Optional),
        field("link_revision", &T::linkRevision, Rule::Optional),
    };
    return table;
}
} // namespace

PACTED_DEFINE_RECORD_CODING(Workout, workoutFields)

} // namespace pacted
