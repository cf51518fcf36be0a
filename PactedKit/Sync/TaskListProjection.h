#pragma once

// The task list as it will look once the person's pending and refused task writes have
// landed: a fresh read of the tasks table with those writes replayed over it, deleted
// and held tasks left out. Pure; run it off the GUI thread with projectInBackground.

#include "PactedKit/Records/Task.h"
#include "PactedKit/WriteQueue/WriteRecords.h"

#include <QCoro/QCoroTask>

#include <set>
#include <vector>

namespace pacted::TaskListProjection {

// True when the field survives superseding ("id" and "user_id" always do).
bool keepsField(const QString &field, const std::set<QString> &superseded);
nlohmann::json strippingSupersededFields(const nlohmann::json &payload, const std::set<QString> &superseded);
// The write to replay for a refused write, or none when nothing of it is left to replay.
std::optional<PendingWrite> replayWrite(const RejectedWrite &rejected);

std::vector<TaskItem> project(const QUuid &owner, const std::vector<TaskItem> &rows,
                              const std::vector<TaskItem> &fallbackTasks, const std::vector<PendingWrite> &pending,
                              const std::vector<RejectedWrite> &rejected);

// The projection on a worker thread; the inputs are copied first.
QCoro::Task<std::vector<TaskItem>> projectInBackground(QUuid owner, std::vector<TaskItem> rows,
                                                       std::vector<TaskItem> fallbackTasks,
                                                       std::vector<PendingWrite> pending,
                                                       std::vector<RejectedWrite> rejected);

} // namespace pacted::TaskListProjection
