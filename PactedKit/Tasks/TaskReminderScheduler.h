#pragma once

// Keeps the notification centre's task reminder requests in line with the
// account's tasks: one request per open task whose reminder lies ahead,
// replaced when the task changes and withdrawn when it is done, loses its
// reminder or disappears. Overlapping syncs and account switches are made
// safe by a per-task generation fence, an owner check around every change of
// the centre, and a per-task serializer of additions.

#include "PactedKit/Support/Clock.h"
#include "PactedKit/Tasks/TaskReminderCenter.h"

#include <functional>
#include <optional>

namespace pacted {

struct TaskItem;

namespace TaskReminderScheduler {

inline const QString identifierPrefix = QStringLiteral("pacted.task.remind.");
inline const QString ownerUserInfoKey = QStringLiteral("pacted_owner_user_id");
inline const QString taskUserInfoKey = QStringLiteral("pacted_task_id");

// Answers the user entitled to hold reminders right now, or nothing.
using OwnerProvider = std::function<QCoro::Task<std::optional<QUuid>>()>;
QString requestIdentifier(const QUuid &taskId);
// The owner entry of a request: a text that reads as a UUID, else nothing.
std::optional<QUuid> ownerID(const TaskReminderRequest &request);

QCoro::Task<void> sync(std::vector<TaskItem> tasks, QUuid owner, QDateTime now,
                       TaskReminderNotificationCenter &center, OwnerProvider currentOwner,
                       Clock &clock = Clock::system());
// Invalidates any attempt in flight for the task and withdraws its request
// and delivered notification.
void cancel(const QUuid &taskId, TaskReminderNotificationCenter &center);
// Invalidates the owner's attempts and withdraws every reminder tagged with
// that owner.
QCoro::Task<void> removeAll(QUuid owner, TaskReminderNotificationCenter &center);
// Invalidates every attempt in flight for the owner's tasks.
void invalidate(const QUuid &owner);

} // namespace TaskReminderScheduler
} // namespace pacted
