#include "PactedKit/Tasks/TaskReminderScheduler.h"

#include "PactedKit/Config/AnalyticsEvent.h"
#include "PactedKit/Records/Task.h"
#include "PactedKit/Support/Json.h"
#include "PactedKit/Tasks/TaskReminder.h"

#include <QCoro/QCoroFuture>

#include <QtCore/QHash>
#include <QtCore/QSet>

#include <deque>
#include <mutex>

namespace pacted::TaskReminderScheduler {

namespace {

// The process-wide generation fence. The withdrawal of `begin` and of a
// cancellation runs while the lock is held, so the removal of a task's old
// request and the change of its generation are one step for other attempts.
class GenerationFence
{
public:
    static GenerationFence &shared()
    {
        static GenerationFence fence;
        return fence;
    }

    quint64 begin(const QUuid &task, const QUuid &owner, TaskReminderNotificationCenter &center)
    {
        std::lock_guard lock(m_mutex);
        const quint64 generation = m_generation.value(task, 0) + 1;
        m_generation.insert(task, generation);
        m_owner.insert(task, owner);
        m_inflight.insert(task, m_inflight.value(task, 0) + 1);
        withdraw(center, task);
        return generation;
    }

    bool isCurrent(const QUuid &task, quint64 generation) const
    {
        std::lock_guard lock(m_mutex);
        auto it = m_generation.constFind(task);
        return it != m_generation.constEnd() && *it == generation;
    }

    void end(const QUuid &task)
    {
        std::lock_guard lock(m_mutex);
        const int n = m_inflight.value(task, 1);
        if (n <= 1) {
            m_inflight.remove(task);
            m_generation.remove(task);
            m_owner.remove(task);
        } else {
            m_inflight.insert(task, n - 1);
        }
    }

    void cancel(const QUuid &task, TaskReminderNotificationCenter &center)
    {
        std::lock_guard lock(m_mutex);
        auto it = m_generation.find(task);
        if (it != m_generation.end())
            ++*it;
        withdraw(center, task);
    }

    void invalidateOwner(const QUuid &owner)
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_owner.cbegin(); it != m_owner.cend(); ++it) {
            if (it.value() != owner)
                continue;
            auto generation = m_generation.find(it.key());
            if (generation != m_generation.end())
                ++*generation;
        }
    }

private:
    static void withdraw(TaskReminderNotificationCenter &center, const QUuid &task)
    {
        const QStringList ids{requestIdentifier(task)};
        center.removePendingRequests(ids);
        center.removeDeliveredNotifications(ids);
    }

    mutable std::mutex m_mutex;
    QHash<QUuid, quint64> m_generation;
    QHash<QUuid, QUuid> m_owner;
    QHash<QUuid, int> m_inflight;
};

// The process-wide serializer of additions: at most one attempt per task
// holds the right to add; waiters are served in arrival order.
class AddCoordinator
{
public:
    static AddCoordinator &shared()
    {
        static AddCoordinator coordinator;
        return coordinator;
    }

    QCoro::Task<void> acquire(QUuid task)
    {
        std::shared_ptr<QPromise<void>> waiter;
        {
            std::lock_guard lock(m_mutex);
            if (!m_busy.contains(task)) {
                m_busy.insert(task);
                co_return;
            }
            waiter = std::make_shared<QPromise<void>>();
            waiter->start();
            m_waiters[task].push_back(waiter);
        }
        co_await waiter->future();
    }

    void release(const QUuid &task)
    {
        std::shared_ptr<QPromise<void>> next;
        {
            std::lock_guard lock(m_mutex);
            auto it = m_waiters.find(task);
            if (it != m_waiters.end() && !it->second.empty()) {
                next = it->second.front();
                it->second.pop_front();
                if (it->second.empty())
                    m_waiters.erase(it);
            } else {
                if (it != m_waiters.end())
                    m_waiters.erase(it);
                m_busy.remove(task);
            }
        }
        if (next)
            next->finish();
    }

private:
    std::mutex m_mutex;
    QSet<QUuid> m_busy;
    std::map<QUuid, std::deque<std::shared_ptr<QPromise<void>>>> m_waiters;
};

bool isTaskReminder(const TaskReminderRequest &request)
{
    return request.identifier.startsWith(identifierPrefix);
}

QCoro::Task<bool> ownerStillIs(const OwnerProvider &provider, const QUuid &owner)
{
    const std::optional<QUuid> current = co_await provider();
    co_return current && *current == owner;
}

QCoro::Task<void> attempt(QUuid task, QString title, QString remindAt, QUuid owner, QDateTime now,
                          TaskReminderNotificationCenter &center, OwnerProvider provider,
                          Clock &clock)
{
    if (!co_await ownerStillIs(provider, owner))
        co_return;
    auto &fence = GenerationFence::shared();
    const quint64 generation = fence.begin(task, owner, center);
    const auto moment = TaskReminderFormat::parse(remindAt);
    if (!moment || !(*moment > now)) {
        fence.end(task);
        co_return;
    }
    if (!co_await center.remindersAuthorized() || !fence.isCurrent(task, generation)) {
        fence.end(task);
        co_return;
    }
    const TaskReminderContent content = TaskReminderContent::make(title);
    if (!co_await ownerStillIs(provider, owner) || !fence.isCurrent(task, generation)) {
        fence.end(task);
        co_return;
    }
    auto &coordinator = AddCoordinator::shared();
    co_await coordinator.acquire(task);
    if (fence.isCurrent(task, generation) && co_await ownerStillIs(provider, owner)
        && fence.isCurrent(task, generation)) {
        const double interval = double(clock.now().msecsTo(*moment)) / 1000.0;
        if (interval > 0) {
            TaskReminderRequest request;
            request.identifier = requestIdentifier(task);
            request.title = content.title;
            request.body = content.body;
            request.defaultSound = true;
            request.userInfo.insert(ownerUserInfoKey, wire::uuidText(owner));
            request.userInfo.insert(taskUserInfoKey, wire::uuidText(task));
            request.trigger = TaskReminderRequest::Trigger::timeInterval;
            request.interval = interval;
            request.repeats = false;
            const auto added = co_await center.add(request);
            if (!added) {
                Analytics::track(AnalyticsEvent::taskReminderScheduleFailed,
                                 {{QStringLiteral("code"), QString::number(added.error().code)},
                                  {QStringLiteral("domain"), added.error().domain}},
                                 clock.now());
            } else if (!fence.isCurrent(task, generation)
                       || !co_await ownerStillIs(provider, owner)) {
                // A newer attempt or another account has taken over.
                const QStringList ids{request.identifier};
                center.removePendingRequests(ids);
                center.removeDeliveredNotifications(ids);
            }
        }
    }
    coordinator.release(task);
    fence.end(task);
}

} // namespace

QString requestIdentifier(const QUuid &taskId)
{
    return identifierPrefix + wire::uuidText(taskId);
}

std::optional<QUuid> ownerID(const TaskReminderRequest &request)
{
    const QVariant value = request.userInfo.value(ownerUserInfoKey);
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return wire::parseUuid(value.toString());
}

QCoro::Task<void> sync(std::vector<TaskItem> tasks, QUuid owner, QDateTime now,
                       TaskReminderNotificationCenter &center, OwnerProvider currentOwner,
                       Clock &clock)
{
    const auto pending = co_await center.pendingRequests();
    const auto delivered = co_await center.deliveredRequests();
    if (!co_await ownerStillIs(currentOwner, owner))
        co_return;

    std::vector<const TaskItem *> own;
    for (const auto &task : tasks) {
        if (task.userId == owner)
            own.push_back(&task);
    }
    QSet<QString> keep;
    for (const TaskItem *task : own) {
        const bool schedulable = !task->done && TaskReminderFormat::parse(task->remindAt);
        if (!schedulable)
            cancel(task->id, center);
        else
            keep.insert(requestIdentifier(task->id));
    }

    QStringList stale;
    QSet<QString> seen;
    for (const auto *list : {&pending, &delivered}) {
        for (const auto &request : *list) {
            if (!isTaskReminder(request) || keep.contains(request.identifier))
                continue;
            const auto requestOwner = ownerID(request);
            if (requestOwner && *requestOwner == owner && !seen.contains(request.identifier)) {
                seen.insert(request.identifier);
                stale.append(request.identifier);
            }
        }
    }
    if (!stale.isEmpty()) {
        center.removePendingRequests(stale);
        center.removeDeliveredNotifications(stale);
    }

    for (const TaskItem *task : own) {
        if (task->done || !task->remindAt)
            continue;
        co_await attempt(task->id, task->title, *task->remindAt, owner, now, center, currentOwner,
                         clock);
    }
}

void cancel(const QUuid &taskId, TaskReminderNotificationCenter &center)
{
    GenerationFence::shared().cancel(taskId, center);
}

QCoro::Task<void> removeAll(QUuid owner, TaskReminderNotificationCenter &center)
{
    GenerationFence::shared().invalidateOwner(owner);
    const auto pending = co_await center.pendingRequests();
    const auto delivered = co_await center.deliveredRequests();
    QStringList ids;
    for (const auto *list : {&pending, &delivered}) {
        for (const auto &request : *list) {
            const auto requestOwner = ownerID(request);
            if (isTaskReminder(request) && requestOwner && *requestOwner == owner
                && !ids.contains(request.identifier))
                ids.append(request.identifier);
        }
    }
    if (!ids.isEmpty()) {
        center.removePendingRequests(ids);
        center.removeDeliveredNotifications(ids);
    }
}

void invalidate(const QUuid &owner)
{
    GenerationFence::shared().invalidateOwner(owner);
}

} // namespace pacted::TaskReminderScheduler
