#pragma once

#include "PactedKit/Today/DailyPlanBuilder.h"
#include "PactedKit/Records/Event.h"
#include "PactedKit/Records/Note.h"

namespace pacted {

namespace OnboardingDailyPlanBuilder {

// The new person's first plan: the first action preferred, onboarding's
// tasks leading in order, goal reasons first when there are goals, no held
// seats and no model claim.
std::optional<DailyPlan> make(const QUuid &userID, const QString &planDate,
                              const std::optional<QString> &identityLine,
                              const std::optional<QUuid> &firstActionID, const std::vector<TaskItem> &tasks,
                              const QString &generatedAt, const std::vector<Goal> &goals,
                              const std::vector<QUuid> &leadingTaskIDs, const PlanEnvironment &environment = {});

// The present ids among starter, captured task and goal action, each once.
std::vector<QUuid> dayOneOrder(const std::optional<QUuid> &starterID, const std::optional<QUuid> &capturedTaskID,
                               const std::optional<QUuid> &goalActionID);

} // namespace OnboardingDailyPlanBuilder

namespace GuidedStarterSeat {

// Whether the person ever captured a task, note or event of their own.
bool hasFirstCapture(const QUuid &ownerID, const std::vector<TaskItem> &tasks, const std::vector<Note> &notes,
                     const std::vector<Event> &events);

} // namespace GuidedStarterSeat

} // namespace pacted
