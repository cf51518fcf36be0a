#include "PactedKit/Today/TaskEnrichmentInFlight.h"

namespace pacted {

TaskEnrichmentInFlight &TaskEnrichmentInFlight::shared()
{
    static auto *registry = new TaskEnrichmentInFlight;
    return *registry;
}

bool TaskEnrichmentInFlight::begin(const QUuid &taskId, const QDateTime &now, double cooldownSeconds)
{
    QMutexLocker locker(&m_lock);
    if (m_inFlight.contains(taskId))
        return false;
    if (cooldownSeconds > 0) {
        const auto it = m_finishedAt.constFind(taskId);
        if (it != m_finishedAt.constEnd() && double(it->msecsTo(now)) / 1000.0 < cooldownSeconds)
            return false;
    }
    m_inFlight.insert(taskId);
    return true;
}

void TaskEnrichmentInFlight::finish(const std::vector<QUuid> &taskIds, const QDateTime &at)
{
    QMutexLocker locker(&m_lock);
    for (const auto &id : taskIds) {
        m_inFlight.remove(id);
        m_finishedAt.insert(id, at);
    }
    if (m_finishedAt.size() > 512) {
        const QDateTime horizon = at.addSecs(-3600);
        for (auto it = m_finishedAt.begin(); it != m_finishedAt.end();) {
            if (*it < horizon)
                it = m_finishedAt.erase(it);
            else
                ++it;
        }
    }
}

bool TaskEnrichmentInFlight::contains(const QUuid &taskId) const
{
    QMutexLocker locker(&m_lock);
    return m_inFlight.contains(taskId);
}

void TaskEnrichmentInFlight::reset()
{
    QMutexLocker locker(&m_lock);
    m_inFlight.clear();
    m_finishedAt.clear();
}

namespace TodayModifyPlanEmpty {

QString outcomeMessage(ReplanOutcome outcome)
{
    if (outcome == ReplanOutcome::nothingToPlan)
        return nothingToPlanMessage;
    return QStringLiteral("A named task couldn't be matched for today. Use its full name or choose another task.");
}

} // namespace TodayModifyPlanEmpty

} // namespace pacted
