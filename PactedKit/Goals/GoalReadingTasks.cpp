#include "PactedKit/Goals/GoalReadingTasks.h"

#include <QtCore/QRegularExpression>

namespace pacted::GoalReadingTasks {

bool asksForReading(const TaskItem &task, const Goal &goal)
{
    static const QRegularExpression reading(QStringLiteral("\\b(log|weigh|record|measure)\\b"),
                                            QRegularExpression::CaseInsensitiveOption);
    return task.goalId == goal.id && task.userId == goal.userId && !goal.archived
        && reading.match(task.title).hasMatch();
}

std::vector<TaskItem> readingTasks(const Goal &goal, const std::vector<TaskItem> &tasks)
{
    std::vector<TaskItem> out;
    for (const TaskItem &task : tasks)
        if (!task.done && asksForReading(task, goal))
            out.push_back(task);
    return out;
}

std::optional<Goal> readingGoal(const TaskItem &task, const std::vector<Goal> &goals)
{
    for (const Goal &goal : goals)
        if (asksForReading(task, goal))
            return goal;
    return std::nullopt;
}

} // namespace pacted::GoalReadingTasks
