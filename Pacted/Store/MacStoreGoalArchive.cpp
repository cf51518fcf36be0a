// The open work of archived goals held apart from the live lists, and the goal
// explorer's re-read of the goals.

#include "Pacted/Store/MacStore.h"

#include "PactedKit/Goals/GoalListMerge.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QTimer>

namespace pacted {

void MacStore::scheduleGoalArchiveProjection()
{
    if (m_publishingGoalArchive)
        return; // the echo of applying a result
    const auto scope = accountScope();
    if (!scope)
        return;
    const quint64 generation = ++m_goalArchiveGeneration;
    const MacAccountScope held = *scope;
    QPointer<MacStore> self(this);
    // After the current turn: a burst of changes costs one projection.
    QTimer::singleShot(0, this, [self, generation, held] {
        if (!self || self->m_goalArchiveGeneration != generation || !self->isScopeCurrent(held))
            return;
        QFuture<GoalWorkArchive::Projection> computing =
            QtConcurrent::run(&GoalWorkArchive::project, self->m_goals, self->m_tasks, self->m_habits, held.userID,
                              self->m_goalWorkArchive);
        computing.then(self.data(), [self, generation, held](const GoalWorkArchive::Projection &projection) {
            if (self)
                self->applyGoalArchiveProjection(generation, held, projection);
        });
    });
}

void MacStore::applyGoalArchiveProjection(quint64 generation, const MacAccountScope &scope,
                                          const GoalWorkArchive::Projection &projection)
{
    if (!isScopeCurrent(scope) || m_goalArchiveGeneration != generation)
        return;
    m_publishingGoalArchive = true;
    const bool archiveChanged = !(m_goalWorkArchive == projection.hidden);
    m_goalWorkArchive = projection.hidden;
    const bool tasksDiffer = m_tasks != projection.tasks;
    const bool habitsDiffer = m_habits != projection.habits;
    if (tasksDiffer)
        setTasks(projection.tasks);
    if (habitsDiffer)
        setHabits(projection.habits);
    m_publishingGoalArchive = false;
    if (tasksDiffer || habitsDiffer || archiveChanged)
        schedulePersist();
}

QCoro::Task<MacStore::GoalsRefresh> MacStore::refreshGoals(MacAccountScope scope, GoalsFetch fetch)
{
    QPointer<MacStore> self(this);
    if (!isScopeCurrent(scope))
        co_return GoalsRefresh::dropped;
    const std::vector<Goal> before = m_goals;
    auto fetching = fetch(scope);
    const auto fetched = co_await std::move(fetching);
    if (!self || !isScopeCurrent(scope))
        co_return GoalsRefresh::dropped;
    if (!fetched)
        co_return GoalsRefresh::failed;
    // A goal changed here while the read ran keeps its local version.
    QSet<QUuid> changedMeanwhile;
    QHash<QUuid, Goal> beforeByID;
    for (const Goal &g : before)
        beforeByID.insert(g.id, g);
    for (const Goal &g : m_goals)
        if (!beforeByID.contains(g.id) || !(beforeByID.value(g.id) == g))
            changedMeanwhile.insert(g.id);
    std::vector<Goal> merged = GoalListMerge::merge(*fetched, m_goals, m_queue->pending(), before, changedMeanwhile);
    if (merged != m_goals)
        setGoals(merged);
    co_return GoalsRefresh::refreshed;
}

} // namespace pacted
