#include "PactedKit/Tasks/LocalReminderCenter.h"

#include <algorithm>
#include <cmath>

namespace pacted {

LocalReminderCenter::LocalReminderCenter(ReminderPresenter &presenter, Clock &clock, QObject *parent)
    : QObject(parent), m_presenter(presenter), m_clock(clock)
{
}

LocalReminderCenter::~LocalReminderCenter()
{
    m_timer.cancel();
}

void LocalReminderCenter::setOptIn(std::optional<bool> optIn)
{
    m_optIn = optIn;
}

int LocalReminderCenter::authorizationStatus() const
{
    if (!m_presenter.isAvailable())
        return 1;
    if (!m_optIn)
        return 0;
    return *m_optIn ? 2 : 1;
}

QCoro::Task<bool> LocalReminderCenter::remindersAuthorized()
{
    co_return authorizationStatus() == 2;
}

QCoro::Task<tl::expected<void, TaskReminderCenterError>>
LocalReminderCenter::add(TaskReminderRequest request)
{
    std::erase_if(m_pending, [&](const Pending &p) { return p.request.identifier == request.identifier; });
    const qint64 fireAt = m_clock.nowMs() + qint64(std::llround(request.interval * 1000.0));
    m_pending.push_back({std::move(request), fireAt});
    reschedule();
    co_return tl::expected<void, TaskReminderCenterError>();
}

QCoro::Task<std::vector<TaskReminderRequest>> LocalReminderCenter::pendingRequests()
{
    std::vector<TaskReminderRequest> out;
    for (const auto &p : m_pending)
        out.push_back(p.request);
    co_return out;
}

QCoro::Task<std::vector<TaskReminderRequest>> LocalReminderCenter::deliveredRequests()
{
    std::vector<TaskReminderRequest> out;
    for (const auto &d : m_delivered)
        out.push_back(d.request);
    co_return out;
}

void LocalReminderCenter::removePendingRequests(const QStringList &identifiers)
{
    std::erase_if(m_pending, [&](const Pending &p) { return identifiers.contains(p.request.identifier); });
    reschedule();
}

void LocalReminderCenter::removeDeliveredNotifications(const QStringList &identifiers)
{
    std::erase_if(m_delivered, [&](const Delivered &d) {
        if (!identifiers.contains(d.request.identifier))
            return false;
        if (d.notificationId)
            m_presenter.close(*d.notificationId);
        return true;
    });
}

void LocalReminderCenter::checkNow()
{
    const qint64 now = m_clock.nowMs();
    std::vector<Pending> due;
    std::erase_if(m_pending, [&](const Pending &p) {
        if (p.fireAtMs > now)
            return false;
        due.push_back(p);
        return true;
    });
    std::stable_sort(due.begin(), due.end(),
                     [](const Pending &a, const Pending &b) { return a.fireAtMs < b.fireAtMs; });
    for (auto &p : due)
        m_delivered.push_back({p.request, m_presenter.show(p.request)});
    reschedule();
}

void LocalReminderCenter::notificationActivated(quint32 notificationId)
{
    for (const auto &d : m_delivered) {
        if (d.notificationId == notificationId) {
            emit reminderActivated(d.request);
            return;
        }
    }
}

void LocalReminderCenter::reschedule()
{
    m_timer.cancel();
    if (m_pending.empty())
        return;
    qint64 next = m_pending.front().fireAtMs;
    for (const auto &p : m_pending)
        next = std::min(next, p.fireAtMs);
    const qint64 delay = std::clamp<qint64>(next - m_clock.nowMs(), 0, tickMs);
    m_timer = m_clock.schedule(delay, this, [this] { checkNow(); });
}

} // namespace pacted
