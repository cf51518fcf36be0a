#pragma once

// Building and reading held task deletions: a never-sent "tasks" write that carries the
// whole task, kept in the queue until the person confirms or undoes the deletion. The
// recognisers (isHoldWrite, isSameHold, deleteForHold) and the rule for which task a
// write touches (targetTaskID) live beside the queue's task write rules; these complete
// them.

#include "PactedKit/Records/Task.h"
#include "PactedKit/WriteQueue/TaskWriteProjection.h"

#include <vector>

namespace pacted::HeldTaskDeletion {

enum class OperationState { held, promotedDelete, absent, other };

inline const QString table = QStringLiteral("tasks");

std::optional<nlohmann::json> encodeTask(const TaskItem &task);
std::optional<TaskItem> decodeSnapshot(const nlohmann::json &snapshot);
std::optional<PendingWrite> makeHoldWrite(const QUuid &writeID, const TaskItem &task, const QDateTime &at);
std::optional<TaskItem> heldTask(const PendingWrite &write);
// The first write with the id, when it is a valid hold of the owner.
std::optional<PendingWrite> holdWrite(const std::vector<PendingWrite> &writes, const QUuid &writeID, const QUuid &owner);
OperationState operationState(const std::vector<PendingWrite> &writes, const QUuid &writeID, const QUuid &owner);
bool isOrdinaryDelete(const PendingWrite &write, const QUuid &taskID, const QUuid &owner);

} // namespace pacted::HeldTaskDeletion
