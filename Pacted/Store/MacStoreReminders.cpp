// Task reminders: the newest request reconciles the user's scheduled reminders
// with the tasks; suspending withdraws them for a departing account.

#include "Pacted/Store/MacStore.h"

#include "PactedKit/Tasks/TaskReminderScheduler.h"

#include <QtCore/QTimer>

namespace pacted {

namespace {

QCoro::Task<std::optional<QUuid>> currentOwner(QPointer<MacStore> store, MacAccountScope scope)
{
    if (store && store->isScopeCurrent(scope))
        co_return scope.userID;
    co_return std::nullopt;
}

QCoro::Task<void> reconcileTaskReminders(QPointer<MacStore> store, MacAccountScope scope, quint64 revision,
                                         std::vector<TaskItem> tasks, TaskReminderNotificationCenter *center)
{
    if (!store || store->taskRemindersSuspended() || store->taskReminderRevision() != revision
        || !store->isScopeCurrent(scope))
        co_return;
    auto syncing = TaskReminderScheduler::sync(std::move(tasks), scope.userID, store->clock().now(), *center,
                                               [store, scope] { return currentOwner(store, scope); }, store->clock());
    co_await std::move(syncing);
}

} // namespace

bool MacStore::scheduleTaskReminderSync(const QUuid &userID)
{
    if (m_taskRemindersSuspended)
        return false;
    const auto scope = accountScope();
    if (!scope || scope->userID != userID)
        return false;
    const quint64 revision = ++m_taskReminderRevision;
    TaskReminderScheduler::invalidate(userID); // the running reconciliation stops here
    if (!m_taskReminderCenter)
        return false;
    QPointer<MacStore> self(this);
    const MacAccountScope held = *scope;
    TaskReminderNotificationCenter *center = m_taskReminderCenter;
    // After the current turn, so a burst of changes reconciles once.
    QTimer::singleShot(0, this, [self, held, revision, center] {
        if (!self)
            return;
        auto reconciling = reconcileTaskReminders(self, held, revision, self->m_tasks, center);
        Q_UNUSED(reconciling);
    });
    return true;
}

void MacStore::suspendTaskReminders()
{
    m_taskRemindersSuspended = true;
    ++m_taskReminderRevision;
    if (!m_uid)
        return;
    TaskReminderScheduler::invalidate(*m_uid);
    if (!m_taskReminderCenter)
        return;
    for (const TaskItem &task : m_tasks)
        if (task.userId == *m_uid)
            TaskReminderScheduler::cancel(task.id, *m_taskReminderCenter);
    auto removing = TaskReminderScheduler::removeAll(*m_uid, *m_taskReminderCenter);
    Q_UNUSED(removing);
}

} // namespace pacted
