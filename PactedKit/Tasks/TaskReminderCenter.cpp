#include "PactedKit/Tasks/TaskReminderCenter.h"

#include <QCoro/QCoroFuture>

#include <algorithm>

namespace pacted {

namespace {

// Suspends the caller until the promise is finished.
QCoro::Task<void> waitHeld(std::vector<std::shared_ptr<QPromise<void>>> &held)
{
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    held.push_back(promise);
    co_await promise->future();
}

void releaseHeld(std::vector<std::shared_ptr<QPromise<void>>> &held)
{
    auto waiting = std::move(held);
    held.clear();
    for (auto &promise : waiting)
        promise->finish();
}

} // namespace

QCoro::Task<bool> InMemoryTaskReminderCenter::remindersAuthorized()
{
    ++readCalls;
    if (m_holdingAuthorization)
        co_await waitHeld(m_heldAuthorization);
    const bool answer = authorized;
    co_return answer;
}

QCoro::Task<tl::expected<void, TaskReminderCenterError>>
InMemoryTaskReminderCenter::add(TaskReminderRequest request)
{
    ++addCalls;
    if (m_holding)
        co_await waitHeld(m_held);
    if (addFailure)
        co_return tl::make_unexpected(*addFailure);
    // Adding a request with an identifier already pending replaces it.
    std::erase_if(pending, [&](const auto &r) { return r.identifier == request.identifier; });
    pending.push_back(std::move(request));
    co_return tl::expected<void, TaskReminderCenterError>();
}

QCoro::Task<std::vector<TaskReminderRequest>> InMemoryTaskReminderCenter::pendingRequests()
{
    ++readCalls;
    // A copy: co_return of a member would be moved from by the task's promise.
    std::vector<TaskReminderRequest> copy = pending;
    co_return copy;
}

QCoro::Task<std::vector<TaskReminderRequest>> InMemoryTaskReminderCenter::deliveredRequests()
{
    ++readCalls;
    std::vector<TaskReminderRequest> copy = delivered;
    co_return copy;
}

void InMemoryTaskReminderCenter::removePendingRequests(const QStringList &identifiers)
{
    ++removePendingCalls;
    std::erase_if(pending, [&](const auto &r) { return identifiers.contains(r.identifier); });
}

void InMemoryTaskReminderCenter::removeDeliveredNotifications(const QStringList &identifiers)
{
    ++removeDeliveredCalls;
    std::erase_if(delivered, [&](const auto &r) { return identifiers.contains(r.identifier); });
}

int InMemoryTaskReminderCenter::totalCalls() const
{
    return addCalls + removePendingCalls + removeDeliveredCalls + readCalls;
}

void InMemoryTaskReminderCenter::holdAdds()
{
    m_holding = true;
}

void InMemoryTaskReminderCenter::releaseAdds()
{
    m_holding = false;
    releaseHeld(m_held);
}

void InMemoryTaskReminderCenter::holdAuthorization()
{
    m_holdingAuthorization = true;
}

void InMemoryTaskReminderCenter::releaseAuthorization()
{
    m_holdingAuthorization = false;
    releaseHeld(m_heldAuthorization);
}

int InMemoryTaskReminderCenter::heldAuthorizationQueries() const
{
    return int(m_heldAuthorization.size());
}

int InMemoryTaskReminderCenter::heldAdds() const
{
    return int(m_held.size());
}

bool InMemoryTaskReminderCenter::deliver(const QString &identifier)
{
    auto it = std::find_if(pending.begin(), pending.end(),
                           [&](const auto &r) { return r.identifier == identifier; });
    if (it == pending.end())
        return false;
    delivered.push_back(*it);
    pending.erase(it);
    return true;
}

const TaskReminderRequest *InMemoryTaskReminderCenter::pendingRequest(const QString &identifier) const
{
    auto it = std::find_if(pending.begin(), pending.end(),
                           [&](const auto &r) { return r.identifier == identifier; });
    return it == pending.end() ? nullptr : &*it;
}

} // namespace pacted
