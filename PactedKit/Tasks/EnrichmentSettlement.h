#pragma once

// Keeping or dismissing a task's pending enrichment suggestion: one guarded
// update of the task row, made durable in the write queue before the task
// changes in memory, and applied in memory only while the task is still the
// one the update was prepared from.

#include "PactedKit/Records/Task.h"
#include "PactedKit/Support/Clock.h"
#include "PactedKit/WriteQueue/WriteRecords.h"

#include <QCoro/QCoroTask>

#include <functional>

namespace pacted {

// The task as it will read once settled, and the one queued update of its
// row ("update" of "tasks", matched by id and owner, guarded by the
// suggestion's id and by the filled fields still being empty).
struct EnrichmentSettlement
{
    TaskItem task;
    PendingWrite write;
};

namespace TaskEnrichmentSettlement {

// Nothing unless `suggestion` is the task's current suggestion; otherwise
// the task with the suggestion cleared (and, when applying, the missing
// fields filled) and the guarded update that does the same on the service.
std::optional<EnrichmentSettlement> settlementWrite(const TaskEnrichmentSuggestion &suggestion,
                                                    const TaskItem &task, bool applying,
                                                    Clock &clock = Clock::system());

using CurrentTask = std::function<std::optional<TaskItem>()>;
using Enqueue = std::function<QCoro::Task<bool>(PendingWrite)>;
using Commit = std::function<bool(const TaskItem &reread, const EnrichmentSettlement &prepared,
                                  const PendingWrite &enqueued)>;

// Prepares from the current task, enqueues durably, re-reads the task and
// commits only when the same task prepares the same update again.
QCoro::Task<bool> settle(TaskEnrichmentSuggestion suggestion, bool applying, CurrentTask currentTask,
                         Enqueue enqueue, Commit commit, Clock &clock = Clock::system());

} // namespace TaskEnrichmentSettlement
} // namespace pacted
