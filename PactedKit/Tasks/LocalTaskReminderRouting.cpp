#include "PactedKit/Tasks/LocalTaskReminderRouting.h"

#include "PactedKit/Records/Task.h"
#include "PactedKit/Support/Json.h"
#include "PactedKit/Tasks/TaskReminderScheduler.h"

namespace pacted {

std::optional<LocalTaskReminderRouting::Landing>
LocalTaskReminderRouting::route(const TaskReminderRequest &request,
                                const std::vector<TaskItem> &tasks,
                                const std::optional<QUuid> &authenticatedOwner,
                                const std::optional<QUuid> &storeOwner, bool contextUnsettled)
{
    if (!contextUnsettled && (!authenticatedOwner || authenticatedOwner != storeOwner)) {
        m_pending.reset();
        m_owner.reset();
        m_settled = true;
        return Landing::today();
    }
    if (m_settled && (m_owner != authenticatedOwner || m_owner != storeOwner)) {
        m_pending.reset();
        m_owner.reset();
        m_settled = false;
        if (!contextUnsettled) {
            m_owner = authenticatedOwner;
            m_settled = true;
        }
    }
    return receive(request, tasks);
}

std::optional<LocalTaskReminderRouting::Landing>
LocalTaskReminderRouting::settle(const std::optional<QUuid> &authenticatedOwner,
                                 const std::optional<QUuid> &storeOwner,
                                 const std::vector<TaskItem> &tasks)
{
    m_owner = authenticatedOwner == storeOwner ? authenticatedOwner : std::nullopt;
    m_settled = true;
    if (!m_pending)
        return std::nullopt;
    const Pending pending = *m_pending;
    m_pending.reset();
    return resolve(pending, tasks);
}

void LocalTaskReminderRouting::reset()
{
    m_pending.reset();
    m_owner.reset();
    m_settled = false;
}

std::optional<LocalTaskReminderRouting::Landing>
LocalTaskReminderRouting::receive(const TaskReminderRequest &request,
                                  const std::vector<TaskItem> &tasks)
{
    Pending pending = Invalid{};
    if (auto tap = readTap(request))
        pending = *tap;
    if (m_settled)
        return resolve(pending, tasks);
    m_pending = pending;
    return std::nullopt;
}

std::optional<LocalTaskReminderRouting::Tap>
LocalTaskReminderRouting::readTap(const TaskReminderRequest &request)
{
    if (request.trigger != TaskReminderRequest::Trigger::timeInterval
        && request.trigger != TaskReminderRequest::Trigger::calendar)
        return std::nullopt;
    const QVariant taskValue = request.userInfo.value(TaskReminderScheduler::taskUserInfoKey);
    const QVariant ownerValue = request.userInfo.value(TaskReminderScheduler::ownerUserInfoKey);
    if (taskValue.typeId() != QMetaType::QString || ownerValue.typeId() != QMetaType::QString)
        return std::nullopt;
    // Only the canonical hyphenated text, in either letter case, reads.
    const auto task = wire::parseUuid(taskValue.toString());
    const auto owner = wire::parseUuid(ownerValue.toString());
    if (!task || !owner)
        return std::nullopt;
    if (request.identifier != TaskReminderScheduler::requestIdentifier(*task))
        return std::nullopt;
    return Tap{*owner, *task};
}

LocalTaskReminderRouting::Landing
LocalTaskReminderRouting::resolve(const Pending &pending, const std::vector<TaskItem> &tasks) const
{
    const Tap *tap = std::get_if<Tap>(&pending);
    if (!tap || !m_owner || *m_owner != tap->owner)
        return Landing::today();
    for (const auto &task : tasks) {
        if (task.id == tap->task && task.userId == *m_owner && !task.done)
            return Landing::task(task.id);
    }
    return Landing::today();
}

} // namespace pacted
