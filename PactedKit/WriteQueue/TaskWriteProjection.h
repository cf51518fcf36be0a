#pragma once

#include "PactedKit/WriteQueue/WriteRecords.h"

#include <optional>
#include <vector>

namespace pacted {

// True when the write addresses task row `recordID` of user `userID`: a "user_id" in its
// match or payload names the user, an insert or upsert carries one, and a payload "id",
// where present, is a string naming the row.
bool writeTargetsTaskRecord(const PendingWrite &write, const QUuid &recordID, const QUuid &userID);

// Marks on an older task write what a newer write of the same task and user makes
// obsolete: some of its columns, or its operation as a whole. Marks only grow.
namespace TaskWriteProjection {

void markSuperseded(RejectedWrite &older, const PendingWrite &newer, const QUuid &userID);

// Runs markSuperseded on a pending write through a temporary rejected record.
void markPendingSuperseded(PendingWrite &older, const PendingWrite &newer, const QUuid &userID);

// Whether what `rejected` recorded as superseded is still superseded by `pending`.
bool supersessionStillHolds(const RejectedWrite &rejected, const std::vector<PendingWrite> &pending,
                            const std::optional<QUuid> &userID);

} // namespace TaskWriteProjection

// The shape of a held task deletion and its promotion to an ordinary delete.
namespace HeldTaskDeletion {

bool isHoldWrite(const PendingWrite &write, const QUuid &userID);
bool isSameHold(const PendingWrite &a, const PendingWrite &b, const QUuid &userID);
std::optional<PendingWrite> deleteForHold(const PendingWrite &write);
// The user a write names: the "user_id" of its match (none when that does not parse; the
// payload is then not read), else a string "user_id" of its payload.
std::optional<QUuid> writeUserID(const PendingWrite &write);
// The one rule for which task a write touches, used by the queue and the repositories:
// on "tasks", the write's record id, unless the write names another user. A write whose
// user cannot be read counts as the owner's.
std::optional<QUuid> targetTaskID(const PendingWrite &write, const QUuid &owner);
// The task an ordinary delete touches: the same rule.
inline std::optional<QUuid> ordinaryDeleteTaskID(const PendingWrite &write, const QUuid &owner)
{
    return targetTaskID(write, owner);
}

} // namespace HeldTaskDeletion

} // namespace pacted
