#include "PactedKit/Records/HealthDays.h"

#include "PactedKit/Records/FetchPolicy.h"

namespace pacted {

namespace {

const auto &weightFields()
{
    using T = WeightLog;
    static const auto table = std::tuple{
        field("id", &T::id, Rule::Required),
        field("user_id", &T::userId, Rule::Required),
        field("kg", &T::kg, Rule::Required),
        field("measured_at", &T::measuredAt, Rule::Required),
        field("source", &T::source, Rule::Required),
    };
    return table;
}

const auto &activityFields()
{
    using T = ActivityDay;
    static const auto table = std::tuple{
        field("user_id", &T::userId, Rule::Required),
        field("date", &T::date, Rule::Required),
        field("basal_kcal", &T::basalKcal, Rule::Optional),
        field("active_kcal", &T::activeKcal, Rule::Optional),
        field("steps", &T::steps, Rule::Optional),
        field("distance_m", &T::distanceM, Rule::Optional),
        field("exercise_min", &T::exerciseMin, Rule::Optional),
        field("workout_active_kcal", &T::workoutActiveKcal, Rule::Optional),
        field("workout_steps", &T::workoutSteps, Rule::Optional),
        field("workout_distance_m", &T::workoutDistanceM, Rule::Optional),
    };
    return table;
}

const auto &sleepFields()
{
    using T = SleepDay;
    static const auto table = std::tuple{
        field("user_id", &T::userId, Rule::Required),
        field("date", &T::date, Rule::Required),
        field("time_zone", &T::timeZone, Rule::Optional),
        field("sleep_start", &T::sleepStart, Rule::Optional),
        field("sleep_end", &T::sleepEnd, Rule::Optional),
        field("in_bed_min", &T::inBedMin, Rule::Optional),
        field("asleep_min", &T::asleepMin, Rule::Optional),
        field("core_min", &T::coreMin, Rule::Optional),
        field("deep_min", &T::deepMin, Rule::Optional),
        field("rem_min", &T::remMin, Rule::Optional),
        field("awake_min", &T::awakeMin, Rule::Optional),
        field("unspecified_min", &T::unspecifiedMin, Rule::Optional),
        field("awakenings", &T::awakenings, Rule::Optional),
        field("efficiency", &T::efficiency, Rule::Optional),
        field("nap_min", &T::napMin, Rule::Optional),
        field("nap_count", &T::napCount, Rule::Optional),
        field("score", &T::score, Rule::Optional),
        field("score_duration", &T::scoreDuration, Rule::Optional),
        field("score_efficiency", &T::scoreEfficiency, Rule::Optional),
        field("score_restfulness", &T::scoreRestfulness, Rule::Optional),
        field("score_stages", &T::scoreStages, Rule::Optional),
        field("score_consistency", &T::scoreConsistency, Rule::Optional),
        field("source", &T::source, Rule::Optional),
    };
    return table;
}

} // namespace

PACTED_DEFINE_RECORD_CODING(WeightLog, weightFields)
PACTED_DEFINE_RECORD_CODING(ActivityDay, activityFields)
PACTED_DEFINE_RECORD_CODING(SleepDay, sleepFields)

WeightLog WeightLog::manual(const QUuid &userId, double kg, const QDateTime &now)
{
    return {QUuid::createUuid(), userId, kg, FetchPolicy::timestamp(now), QStringLiteral("manual")};
}

} // namespace pacted
