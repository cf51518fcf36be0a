#include "PactedKit/WriteQueue/WriteQueue.h"

#include "PactedKit/WriteQueue/WriteQueueInternals.h"
#include <QtCore/QPointer>

#include <QCoro/QCoroFuture>

// Announcing changes of the observed state, and the settle waiters that listen for them.

namespace pacted {

using namespace writequeue_internals;

// ------------------------------------------------------------------ observed state

void WriteQueue::setBackoff(double value)
{
    if (!(std::isnan(value) || std::isnan(m_backoff)) && value == m_backoff)
        return;
    m_backoff = value;
    emit changed(QStringLiteral("backoff"));
}

void WriteQueue::pendingDidChange()
{
    ++m_intentRevision;
    emit changed(QStringLiteral("intentRevision"));
    if (!m_settleWaiters.empty())
        resolveSettleWaiters();
}

void WriteQueue::setPending(std::vector<PendingWrite> pending)
{
    m_pending = std::move(pending);
    m_taskRowPositionsValid = false;
    emit changed(QStringLiteral("pending"));
    pendingDidChange();
}

void WriteQueue::setRejected(std::vector<RejectedWrite> rejected)
{
    m_rejected = std::move(rejected);
    emit changed(QStringLiteral("rejected"));
    pendingDidChange();
}

void WriteQueue::pendingMutated()
{
    m_taskRowPositionsValid = false;
    emit changed(QStringLiteral("pending"));
    pendingDidChange();
}

void WriteQueue::pendingAppended()
{
    if (m_taskRowPositionsValid) {
        const PendingWrite &w = m_pending.back();
        if (w.table == kTasks)
            if (const auto record = w.recordID())
                m_taskRowPositions[*record].push_back(m_pending.size() - 1);
    }
    emit changed(QStringLiteral("pending"));
    pendingDidChange();
}

const std::vector<size_t> &WriteQueue::taskRowPositions(const QUuid &record)
{
    if (!m_taskRowPositionsValid) {
        m_taskRowPositions.clear();
        for (size_t i = 0; i < m_pending.size(); ++i)
            if (m_pending[i].table == kTasks)
                if (const auto id = m_pending[i].recordID())
                    m_taskRowPositions[*id].push_back(i);
        m_taskRowPositionsValid = true;
    }
    static const std::vector<size_t> none;
    const auto it = m_taskRowPositions.constFind(record);
    return it == m_taskRowPositions.cend() ? none : *it;
}

void WriteQueue::rejectedMutated()
{
    emit changed(QStringLiteral("rejected"));
    pendingDidChange();
}

// ------------------------------------------------------------------ settling

std::optional<SettleOutcome> WriteQueue::evaluateSettle(const QSet<QUuid> &writeIDs, const std::optional<QUuid> &owner,
                                                        bool final) const
{
    if (owner != m_activeUserID)
        return SettleOutcome::accountChanged();
    QSet<QUuid> remaining;
    for (const auto &w : m_pending)
        if (writeIDs.contains(w.id))
            remaining.insert(w.id);
    if (remaining.isEmpty()) {
        QSet<QUuid> rejected;
        for (const auto &r : m_rejected)
            if (writeIDs.contains(r.write.id))
                rejected.insert(r.write.id);
        return SettleOutcome::settled(rejected);
    }
    if (final)
        return SettleOutcome::timedOut(remaining);
    return std::nullopt;
}

void WriteQueue::resolveSettleWaiters()
{
    std::vector<QUuid> ids;
    for (const auto &[id, waiter] : m_settleWaiters)
        ids.push_back(id);
    for (const auto &id : ids) {
        const auto it = m_settleWaiters.find(id);
        if (it == m_settleWaiters.end())
            continue;
        if (!evaluateSettle(it->second.writeIDs, it->second.owner, false))
            continue;
        SettleWaiter waiter = std::move(it->second);
        m_settleWaiters.erase(it);
        if (waiter.timeout)
            waiter.timeout->cancel();
        waiter.continuation->finish();
    }
}

QCoro::Task<SettleOutcome> WriteQueue::awaitSettled(QSet<QUuid> writeIDs, double timeoutSeconds)
{
    const std::optional<QUuid> owner = m_activeUserID;
    if (auto result = evaluateSettle(writeIDs, owner, false))
        co_return *result;
    const QUuid waiterID = QUuid::createUuid();
    startFlushTask(true);
    SettleWaiter waiter;
    waiter.writeIDs = writeIDs;
    waiter.owner = owner;
    waiter.continuation = std::make_shared<QPromise<void>>();
    waiter.continuation->start();
    QFuture<void> resumed = waiter.continuation->future();
    QPointer<WriteQueue> self(this);
    waiter.timeout = m_clock.schedule(secondsToMs(timeoutSeconds), this, [self, waiterID] {
        if (!self)
            return;
        const auto it = self->m_settleWaiters.find(waiterID);
        if (it == self->m_settleWaiters.end())
            return;
        auto continuation = it->second.continuation;
        self->m_settleWaiters.erase(it);
        continuation->finish();
    });
    m_settleWaiters.emplace(waiterID, std::move(waiter));
    co_await resumed;
    if (!self)
        co_return SettleOutcome::accountChanged();
    if (auto result = evaluateSettle(writeIDs, owner, true))
        co_return *result;
    co_return SettleOutcome::timedOut({});
}

QCoro::Task<bool> WriteQueue::awaitRecordSettled(QString table, QUuid recordID, double timeoutSeconds)
{
    const std::optional<QUuid> owner = m_activeUserID;
    const qint64 start = m_clock.monotonic();
    QPointer<WriteQueue> self(this);
    for (;;) {
        if (!self || m_activeUserID != owner)
            co_return false;
        for (const auto &r : m_rejected)
            if (r.write.table == table && r.write.recordID() == recordID)
                co_return false;
        QSet<QUuid> ids;
        for (const auto &w : m_pending)
            if (w.table == table && w.recordID() == recordID)
                ids.insert(w.id);
        if (ids.isEmpty())
            co_return true;
        const qint64 left = secondsToMs(timeoutSeconds) + start - m_clock.monotonic();
        if (left <= 0)
            co_return false;
        const SettleOutcome outcome = co_await awaitSettled(ids, double(left) / 1000.0);
        if (!outcome.settledCleanly())
            co_return false;
    }
}

} // namespace pacted
