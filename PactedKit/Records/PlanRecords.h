#pragma once

// A running plan and the dated sessions of its programme, as the "running_plans" and
// "plan_sessions" tables, the plan generation routes and the per-account cache hold them.
// Plain values: nothing is derived from another field, and texts are kept as they come.

#include "PactedKit/Support/Json.h"

namespace pacted {

// A training programme towards a race or distance.
struct RunningPlan
{
    QUuid id;
    QUuid userId;
    std::optional<QString> title;
    std::optional<QUuid> goalId;
    std::optional<QString> raceDate;
    std::optional<QString> distance;
    std::optional<QString> goalTime;
    std::optional<QString> source;
    std::optional<qint64> weeks;
    std::optional<bool> firstMarathon;
    std::optional<QString> selfRatedExperience;
    std::optional<qint64> fastestMileSeconds;

    PACTED_RECORD_CODING(RunningPlan)
};
PACTED_RECORD_HASH(RunningPlan)

// One dated workout of a running plan. `type` is one of "easy", "long", "tempo",
// "interval", "strength", "rest", "race" and `status` one of "planned", "done",
// "skipped" as the service writes them; the record itself stores any text.
struct PlanSession
{
    QUuid id;
    QUuid planId;
    QUuid userId;
    QString date; // "yyyy-MM-dd"
    std::optional<QString> type;
    std::optional<double> distanceM;
    std::optional<double> durationMin;
    std::optional<QString> paceTarget;
    std::optional<QString> notes;
    QString status;
    std::optional<QUuid> workoutId;
    // The service's revision counter of the session's workout link.
    std::optional<qint64> linkRevision;

    PACTED_RECORD_CODING(PlanSession)
};
PACTED_RECORD_HASH(PlanSession)

} // namespace pacted
