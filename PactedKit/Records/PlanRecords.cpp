#include "PactedKit/Records/PlanRecords.h"

namespace pacted {

namespace {

const auto &runningPlanFields()
{
    using T = RunningPlan;
    static const auto table = std::tuple{
        field("id", &T::id, Rule::Required),
        field("user_id", &T::userId, Rule::Required),
        field("title", &T::title, Rule::Optional),
        field("goal_id", &T::goalId, Rule::Optional),
        field("race_date", &T::raceDate, Rule::Optional),
        field("distance", &T::distance, Rule::Optional),
        field("goal_time", &T::goalTime, Rule::Optional),
        field("source", &T::source, Rule::Optional),
        field("weeks", &T::weeks, Rule::Optional),
        field("first_marathon", &T::firstMarathon, Rule::Optional),
        field("self_rated_experience", &T::selfRatedExperience, Rule::Optional),
        field("fastest_mile_seconds", &T::fastestMileSeconds, Rule::Optional),
    };
    return table;
}

const auto &planSessionFields()
{
    using T = PlanSession;
    static const auto table = std::tuple{
        field("id", &T::id, Rule::Required),
        field("plan_id", &T::planId, Rule::Required),
        field("user_id", &T::userId, Rule::Required),
        field("date", &T::date, Rule::Required),
        field("type", &T::type, Rule::Optional),
        field("distance_m", &T::distanceM, Rule::Optional),
        field("duration_min", &T::durationMin, Rule::Optional),
        field("pace_target", &T::paceTarget, Rule::Optional),
        field("notes", &T::notes, Rule::Optional),
        field("status", &T::status, Rule::Required),
        field("workout_id", &T::workoutId, Rule::Optional),
        field("link_revision", &T::linkRevision, Rule::Optional),
    };
    return table;
}

} // namespace

PACTED_DEFINE_RECORD_CODING(RunningPlan, runningPlanFields)
PACTED_DEFINE_RECORD_CODING(PlanSession, planSessionFields)

} // namespace pacted
