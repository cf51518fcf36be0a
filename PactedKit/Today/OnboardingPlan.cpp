#include "PactedKit/Today/OnboardingPlan.h"

namespace pacted {

std::optional<DailyPlan> OnboardingDailyPlanBuilder::make(const QUuid &userID, const QString &planDate,
                                                          const std::optional<QString> &identityLine,
                                                          const std::optional<QUuid> &firstActionID,
                                                          const std::vector<TaskItem> &tasks,
                                                          const QString &generatedAt, const std::vector<Goal> &goals,
                                                          const std::vector<QUuid> &leadingTaskIDs,
                                                          const PlanEnvironment &environment)
{
    DeterministicDailyPlanBuilder::Input in;
    in.userID = userID;
    in.planDate = planDate;
    in.identityLine = identityLine;
    in.preferredTaskID = firstActionID;
    in.tasks = tasks;
    in.goals = goals;
    in.generatedAt = generatedAt;
    in.leadingTaskIDs = leadingTaskIDs;
    in.goalReasonLeads = !goals.empty();
    in.keepsServerSeats = true;
    in.starterWindowOpen = false;
    return DeterministicDailyPlanBuilder::make(in, environment);
}

std::vector<QUuid> OnboardingDailyPlanBuilder::dayOneOrder(const std::optional<QUuid> &starterID,
                                                           const std::optional<QUuid> &capturedTaskID,
                                                           const std::optional<QUuid> &goalActionID)
{
    std::vector<QUuid> out;
    for (const auto *id : {&starterID, &capturedTaskID, &goalActionID}) {
        if (*id && std::find(out.begin(), out.end(), **id) == out.end())
            out.push_back(**id);
    }
    return out;
}

bool GuidedStarterSeat::hasFirstCapture(const QUuid &ownerID, const std::vector<TaskItem> &tasks,
                                        const std::vector<Note> &notes, const std::vector<Event> &events)
{
    const QString capture = QStringLiteral("capture");
    auto captured = [&](const auto &records) {
        return std::any_of(records.begin(), records.end(),
                           [&](const auto &r) { return r.userId == ownerID && r.source == capture; });
    };
    return captured(tasks) || captured(notes) || captured(events);
}

} // namespace pacted
