#include "PactedKit/Records/Lift.h"

#include "PactedKit/Records/FetchPolicy.h"

#include <algorithm>
#include <cmath>

namespace pacted {

namespace {

const auto &liftFields()
{
    using T = Lift;
    static const auto table = std::tuple{
        field("id", &T::id, Rule::Required),
        field("user_id", &T::userId, Rule::Required),
        field("exercise", &T::exercise, Rule::Required),
        field("weight_kg", &T::weightKg, Rule::Required),
        field("reps", &T::reps, Rule::Required),
        field("e1rm", &T::e1rm, Rule::Optional),
        field("performed_at", &T::performedAt, Rule::Required),
        field("is_pr", &T::isPr, Rule::Required),
        field("goal_id", &T::goalId, Rule::Optional),
    };
    return table;
}

double toOneDecimal(double x) { return std::round(x * 10) / 10; }

} // namespace

PACTED_DEFINE_RECORD_CODING(Lift, liftFields)

std::optional<Lift> Lift::logged(const QUuid &userId, const QString &exercise, double weightKg, qint64 reps,
                                 const std::optional<QUuid> &goalId, const QDateTime &now)
{
    const QString name = exercise.trimmed();
    if (name.isEmpty() || !std::isfinite(weightKg) || weightKg <= 0 || reps < 1)
        return std::nullopt;
    const double estimate = LiftMath::estimatedOneRepMax(weightKg, reps);
    if (!std::isfinite(estimate))
        return std::nullopt;
    return Lift{QUuid::createUuid(), userId, name, weightKg, reps, estimate, FetchPolicy::timestamp(now), false, goalId};
}

namespace LiftMath {

double estimatedOneRepMax(double weightKg, qint64 reps)
{
    if (reps < 2)
        return toOneDecimal(weightKg);
    if (reps < 37)
        return toOneDecimal(weightKg * 36 / double(37 - reps));
    return toOneDecimal(weightKg * (1 + double(reps) / 30));
}

double epleyEstimate(double weightKg, qint64 reps)
{
    if (reps < 2)
        return toOneDecimal(weightKg);
    return toOneDecimal(weightKg * (1 + double(reps) / 30));
}

std::optional<double> bestE1rm(const std::vector<Lift> &lifts)
{
    std::optional<double> best;
    for (const auto &lift : lifts) {
        if (lift.e1rm && (!best || *lift.e1rm > *best))
            best = lift.e1rm;
    }
    return best;
}

std::optional<double> goalProgress(std::optional<double> baseline, std::optional<double> target,
                                   std::optional<double> current)
{
    if (!target || !current)
        return std::nullopt;
    const double base = baseline.value_or(0);
    const double span = *target - base;
    if (span <= 0) {
        if (*current >= *target)
            return 1.0;
        return std::nullopt;
    }
    return std::clamp((*current - base) / span, 0.0, 1.0);
}

} // namespace LiftMath

} // namespace pacted
