#pragma once

// Folding a fetch of the person's goals into the goals the store holds, without
// losing changes made on this device that the service has not seen yet, and
// the order goals are listed in everywhere: by position, then by id.

#include "PactedKit/Records/Goal.h"
#include "PactedKit/WriteQueue/WriteRecords.h"

#include <QtCore/QHash>
#include <QtCore/QSet>

#include <optional>
#include <vector>

namespace pacted::GoalListMerge {

// The goals that queued writes of the "goals" table name: by the update's
// match "id" when it has one (an unreadable id names none), else by the
// payload's "id".
QSet<QUuid> pendingGoalIDs(const std::vector<PendingWrite> &pendingWrites);

// Whether the local copy of a fetched goal wins: a write for it is queued, or
// it differs from (or is missing in) the service's previous copy.
bool keepsLocal(const Goal &goal, const QSet<QUuid> &pendingGoalIDs, const std::optional<QHash<QUuid, Goal>> &previousByID);

// The merged list, in the standard order. A local goal the fetch lacks stays
// only while a queued write names it or while it has changed here since the
// last fetch (`changedSinceLastFetch`); once a fetch after its last change
// lacks it, it was deleted elsewhere and leaves.
std::vector<Goal> merge(const std::vector<Goal> &fetched, const std::vector<Goal> &local,
                        const std::vector<PendingWrite> &pendingWrites, const std::optional<std::vector<Goal>> &previous,
                        const QSet<QUuid> &changedSinceLastFetch);

// Ascending position, then the id's upper-case text; stable.
void sort(std::vector<Goal> &goals);

// `goals`, then the archived goals of `others` whose ids `goals` lacks.
std::vector<Goal> appendingArchived(const std::vector<Goal> &goals, const std::vector<Goal> &others);

} // namespace pacted::GoalListMerge
