#pragma once

#include "PactedKit/Records/PlanItem.h"

#include <QtCore/QSet>

namespace pacted {

// The plan of one person's day: the Top 3 (do first), the deep-work subset,
// the ranked list and an identity line. Written by the service's planner or
// built on the device (model "pacted.local.top3/1").
struct DailyPlan
{
    QUuid userId;
    QString planDate;
    std::optional<QString> identityLine;
    std::vector<PlanItem> doFirst;
    std::vector<PlanItem> deepWork;
    std::vector<PlanItem> rankedAll;
    std::optional<QString> note;
    std::optional<QString> model;
    std::optional<QString> generatedAt;
    // Read tolerantly: an integer, or a decimal integer written as a string.
    std::optional<qint64> acceptedContextRevision;
    // Read tolerantly: any defect gives absent.
    std::optional<std::vector<QUuid>> heldCloudSeats;

    PACTED_RECORD_CODING(DailyPlan)
};
PACTED_RECORD_HASH(DailyPlan)

namespace DailyPlanCoverage {

inline constexpr qint64 maximumRankedTasks = 60;
inline constexpr qint64 maximumGoals = 8;

// Whether a stored plan can still stand for `date`: it names only available
// tasks, and its ranked list holds every open task (or is full).
bool coversAvailableTasks(const std::optional<DailyPlan> &plan, const QString &date,
                          const QSet<QUuid> &availableTaskIDs, const QSet<QUuid> &openTaskIDs);

} // namespace DailyPlanCoverage

} // namespace pacted
