#include "PactedKit/Goals/GoalListMerge.h"

#include <algorithm>

namespace pacted::GoalListMerge {

namespace {

std::optional<QUuid> namedGoal(const PendingWrite &write)
{
    if (write.match && !write.match->empty()) {
        if (const auto it = write.match->find(QStringLiteral("id")); it != write.match->end())
            return wire::parseUuid(it->second);
    }
    if (write.payload && write.payload->is_object()) {
        const auto it = write.payload->find("id");
        if (it != write.payload->end() && it->is_string())
            return wire::parseUuid(wire::fromUtf8(it->get_ref<const std::string &>()));
    }
    return std::nullopt;
}

// Pointers into the list, so no goal is copied; a later duplicate replaces
// an earlier one.
QHash<QUuid, const Goal *> byID(const std::vector<Goal> &goals)
{
    QHash<QUuid, const Goal *> out;
    out.reserve(qsizetype(goals.size()));
    for (const Goal &goal : goals)
        out.insert(goal.id, &goal);
    return out;
}

bool keepsLocalCopy(const Goal &goal, const QSet<QUuid> &pendingIDs, const QHash<QUuid, const Goal *> *previousByID)
{
    if (pendingIDs.contains(goal.id))
        return true;
    if (!previousByID)
        return false;
    const auto it = previousByID->constFind(goal.id);
    return it == previousByID->constEnd() || !(**it == goal);
}

} // namespace

QSet<QUuid> pendingGoalIDs(const std::vector<PendingWrite> &pendingWrites)
{
    QSet<QUuid> ids;
    for (const PendingWrite &write : pendingWrites) {
        if (write.table != QLatin1String("goals"))
            continue;
        if (const auto id = namedGoal(write))
            ids.insert(*id);
    }
    return ids;
}

bool keepsLocal(const Goal &goal, const QSet<QUuid> &pendingIDs, const std::optional<QHash<QUuid, Goal>> &previousByID)
{
    if (pendingIDs.contains(goal.id))
        return true;
    if (!previousByID)
        return false;
    const auto it = previousByID->constFind(goal.id);
    return it == previousByID->constEnd() || !(*it == goal);
}

std::vector<Goal> merge(const std::vector<Goal> &fetched, const std::vector<Goal> &local,
                        const std::vector<PendingWrite> &pendingWrites, const std::optional<std::vector<Goal>> &previous,
                        const QSet<QUuid> &changedSinceLastFetch)
{
    const QSet<QUuid> pending = pendingGoalIDs(pendingWrites);
    QHash<QUuid, const Goal *> previousByID;
    if (previous)
        previousByID = byID(*previous);
    const QHash<QUuid, const Goal *> localByID = byID(local);

    std::vector<Goal> out;
    out.reserve(fetched.size() + local.size());
    QSet<QUuid> fetchedIDs;
    fetchedIDs.reserve(qsizetype(fetched.size()));
    for (const Goal &remote : fetched) {
        fetchedIDs.insert(remote.id);
        const auto it = localByID.constFind(remote.id);
        if (it == localByID.constEnd() || (*it)->userId != remote.userId) {
            out.push_back(remote);
            continue;
        }
        const Goal &mine = **it;
        Goal taken = keepsLocalCopy(mine, pending, previous ? &previousByID : nullptr) ? mine : remote;
        taken.builtWork = remote.builtWork ? remote.builtWork : mine.builtWork;
        out.push_back(std::move(taken));
    }
    for (const Goal &goal : local) {
        if (fetchedIDs.contains(goal.id))
            continue;
        if (pending.contains(goal.id) || changedSinceLastFetch.contains(goal.id))
            out.push_back(goal);
    }
    sort(out);
    return out;
}

void sort(std::vector<Goal> &goals)
{
    // The id's canonical upper-case text orders exactly as its sixteen bytes
    // in network order do (hex digits and letters ascend alike), so the bytes
    // stand in for the text and no string is built.
    using Key = std::pair<quint64, quint64>;
    std::vector<Key> keys;
    keys.reserve(goals.size());
    for (const Goal &goal : goals) {
        const QUuid &id = goal.id;
        quint64 high = (quint64(id.data1) << 32) | (quint64(id.data2) << 16) | id.data3;
        quint64 low = 0;
        for (uchar byte : id.data4)
            low = (low << 8) | byte;
        keys.emplace_back(high, low);
    }
    std::vector<size_t> order(goals.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        if (goals[a].position != goals[b].position)
            return goals[a].position < goals[b].position;
        return keys[a] < keys[b];
    });
    std::vector<Goal> sorted;
    sorted.reserve(goals.size());
    for (size_t i : order)
        sorted.push_back(std::move(goals[i]));
    goals = std::move(sorted);
}

std::vector<Goal> appendingArchived(const std::vector<Goal> &goals, const std::vector<Goal> &others)
{
    QSet<QUuid> present;
    present.reserve(qsizetype(goals.size()));
    for (const Goal &goal : goals)
        present.insert(goal.id);
    std::vector<Goal> out = goals;
    for (const Goal &goal : others) {
        if (goal.archived && !present.contains(goal.id))
            out.push_back(goal);
    }
    return out;
}

} // namespace pacted::GoalListMerge
