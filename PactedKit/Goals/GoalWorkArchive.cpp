#include "PactedKit/Goals/GoalWorkArchive.h"

#include <QtCore/QSet>

namespace pacted {

namespace {

template <class Row, class HeldApart>
void split(const std::vector<Row> &live, const std::vector<Row> &held, const QUuid &userID,
           const QSet<QUuid> &archivedGoals, HeldApart heldApart, std::vector<Row> &visible, std::vector<Row> &hidden)
{
    QSet<QUuid> seen;
    for (const Row &row : live) {
        seen.insert(row.id);
        if (row.userId == userID && row.goalId && archivedGoals.contains(*row.goalId) && heldApart(row))
            hidden.push_back(row);
        else
            visible.push_back(row);
    }
    for (const Row &row : held) {
        if (seen.contains(row.id))
            continue;
        seen.insert(row.id);
        if (row.goalId && archivedGoals.contains(*row.goalId))
            hidden.push_back(row);
        else
            visible.push_back(row);
    }
}

} // namespace

GoalWorkArchive::Projection GoalWorkArchive::project(const std::vector<Goal> &goals, const std::vector<TaskItem> &tasks,
                                                     const std::vector<Habit> &habits, const QUuid &userID,
                                                     const GoalWorkArchive &archive)
{
    QSet<QUuid> archivedGoals;
    for (const Goal &goal : goals)
        if (goal.userId == userID && goal.archived)
            archivedGoals.insert(goal.id);
    Projection p;
    split(tasks, archive.tasks, userID, archivedGoals, [](const TaskItem &t) { return !t.done; }, p.tasks,
          p.hidden.tasks);
    split(habits, archive.habits, userID, archivedGoals, [](const Habit &h) { return h.active; }, p.habits,
          p.hidden.habits);
    return p;
}

std::vector<TaskItem> GoalWorkArchive::appendingMissingTasks(const std::vector<TaskItem> &live) const
{
    std::vector<TaskItem> out = live;
    QSet<QUuid> ids;
    for (const TaskItem &t : live)
        ids.insert(t.id);
    for (const TaskItem &t : tasks)
        if (!ids.contains(t.id))
            out.push_back(t);
    return out;
}

} // namespace pacted
