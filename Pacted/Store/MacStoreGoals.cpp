// Goal mutations: a task added to a goal, archiving a goal, and taking back a
// plan the coach built (its goal archived, its habits and tasks deleted).

#include "Pacted/Store/MacStore.h"

namespace pacted {

namespace {

WriteMatch idMatch(const QUuid &id)
{
    return WriteMatch{{QStringLiteral("id"), wire::uuidText(id)}};
}

} // namespace

std::optional<TaskItem> MacStore::addGoalTask(const QString &title, const QUuid &goalID, const MacAccountScope &scope)
{
    if (!isScopeCurrent(scope))
        return std::nullopt;
    const auto goal = std::find_if(m_goals.begin(), m_goals.end(), [&](const Goal &g) {
        return g.id == goalID && g.userId == scope.userID && !g.archived;
    });
    if (goal == m_goals.end())
        return std::nullopt;
    const QString trimmed = title.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    TaskItem task;
    task.id = QUuid::createUuid();
    task.userId = scope.userID;
    task.title = trimmed;
    task.priority = QStringLiteral("medium");
    task.source = QStringLiteral("manual");
    task.goalId = goalID;
    auto row = encodeRowObject(task);
    if (!row) {
        refuseUnencodable(QStringLiteral("a goal task"), row.error());
        return std::nullopt;
    }
    m_tasks.push_back(task);
    tasksDidChange();
    queueWrite(makeWrite(QStringLiteral("tasks"), WriteOp::insert, std::nullopt, std::move(*row)));
    schedulePersist();
    return task;
}

bool MacStore::archiveGoal(const QUuid &goalID, const MacAccountScope &scope)
{
    if (!isScopeCurrent(scope))
        return false;
    const auto goal = std::find_if(m_goals.begin(), m_goals.end(),
                                   [&](const Goal &g) { return g.id == goalID && g.userId == scope.userID; });
    if (goal == m_goals.end() || goal->archived)
        return false;
    if (goal->shape && !goal->builtWork) {
        showToast(QStringLiteral("Pacted is still loading this goal’s work. Try again in a moment."),
                  ToastKind::confirm, toastWithActionSeconds);
        auto refreshing = refreshTables(QStringList{QStringLiteral("goals")});
        Q_UNUSED(refreshing);
        return false;
    }
    goal->archived = true;
    goalsDidChange();
    queueWrite(makeWrite(QStringLiteral("goals"), WriteOp::update, idMatch(goalID), nlohmann::json{{"archived", true}}));
    schedulePersist();
    return true;
}

bool MacStore::removeCoachPlan(const QUuid &goalID, const std::vector<QUuid> &habitIDs,
                               const std::vector<QUuid> &taskIDs, const MacAccountScope &scope)
{
    // Fenced like every other mutation, and only rows this store holds (for
    // this account) are archived or deleted: ids from elsewhere touch nothing.
    if (!isScopeCurrent(scope))
        return false;
    const auto owned = [&](const auto &list, const QUuid &id) {
        return std::any_of(list.begin(), list.end(),
                           [&](const auto &row) { return row.id == id && row.userId == scope.userID; });
    };
    const bool goalHeld = owned(m_goals, goalID);
    std::vector<QUuid> habitsHeld;
    for (const QUuid &id : habitIDs)
        if (owned(m_habits, id))
            habitsHeld.push_back(id);
    std::vector<QUuid> tasksHeld;
    for (const QUuid &id : taskIDs)
        if (owned(m_tasks, id))
            tasksHeld.push_back(id);

    std::erase_if(m_goals, [&](const Goal &g) { return g.id == goalID && g.userId == scope.userID; });
    goalsDidChange();
    const QSet<QUuid> habitSet(habitsHeld.begin(), habitsHeld.end());
    std::erase_if(m_habits, [&](const Habit &h) { return habitSet.contains(h.id) && h.userId == scope.userID; });
    habitsDidChange();
    const QSet<QUuid> taskSet(tasksHeld.begin(), tasksHeld.end());
    std::erase_if(m_tasks, [&](const TaskItem &t) { return taskSet.contains(t.id) && t.userId == scope.userID; });
    tasksDidChange();

    if (goalHeld)
        queueWrite(makeWrite(QStringLiteral("goals"), WriteOp::update, idMatch(goalID),
                             nlohmann::json{{"archived", true}}));
    for (const QUuid &id : habitsHeld)
        queueWrite(makeWrite(QStringLiteral("habits"), WriteOp::remove, idMatch(id), std::nullopt));
    for (const QUuid &id : tasksHeld)
        queueWrite(makeWrite(QStringLiteral("tasks"), WriteOp::remove, idMatch(id), std::nullopt));
    schedulePersist();
    showToast(QStringLiteral("Removed the plan."));
    return true;
}

} // namespace pacted
