#include "PactedKit/WriteQueue/WriteQueue.h"

#include "PactedKit/Support/Json.h"
#include "PactedKit/WriteQueue/SendPassHandOff.h"
#include "PactedKit/WriteQueue/WriteQueueInternals.h"
#include "Platform/Reachability/Reachability.h"

#include <QtCore/QPointer>

#include <QCoro/QCoroFuture>

#include <algorithm>

// Construction, the state's read-only views, resets and the account binding.

namespace pacted {

using namespace writequeue_internals;

DiscardedProjectionQuarantine::~DiscardedProjectionQuarantine() = default;

WriteQueue::WriteQueue(std::shared_ptr<WriteTransport> transport, Clock &clock, std::optional<QString> journalSupportRoot,
                       std::optional<WriteJournal::TestHooks> journalTestHooks, QObject *parent)
    : QObject(parent)
    , m_transport(std::move(transport))
    , m_clock(clock)
    , m_journalSupportRoot(std::move(journalSupportRoot))
    , m_journalTestHooks(std::move(journalTestHooks))
    , m_reachability(&Reachability::shared())
{
}

WriteQueue::~WriteQueue()
{
    // Flushes waiting on a send pass end now, before any field goes away; their passes
    // end when the transport answers.
    for (const auto &pass : std::exchange(m_passesInFlight, {}))
        pass->abandon();
    cancelRetryTask();
    // Waiters still registered learn that the queue went away.
    auto waiters = std::move(m_settleWaiters);
    for (auto &[id, waiter] : waiters) {
        if (waiter.timeout)
            waiter.timeout->cancel();
        waiter.continuation->finish();
    }
}

const QSet<QUuid> &WriteQueue::permanentlyInvalidatedUserIDs() { return invalidatedUsers(); }

int WriteQueue::visiblePendingCount() const
{
    return int(std::count_if(m_pending.begin(), m_pending.end(), [](const PendingWrite &w) {
        return w.op != WriteOp::taskDeleteHold && !w.isHeldForUndo();
    }));
}

int WriteQueue::schemaDeferredPendingCount() const
{
    if (m_schemaDeferredTables.isEmpty())
        return 0;
    return int(std::count_if(m_pending.begin(), m_pending.end(), [this](const PendingWrite &w) {
        return w.op != WriteOp::taskDeleteHold && m_schemaDeferredTables.contains(w.table);
    }));
}

int WriteQueue::activePendingCount() const { return std::max(0, visiblePendingCount() - schemaDeferredPendingCount()); }

bool WriteQueue::hasPendingRetry(const QUuid &writeID) const
{
    for (const auto &r : m_rejected) {
        if (r.write.id != writeID)
            continue;
        if (!r.retryWriteID)
            return false;
        return std::any_of(m_pending.begin(), m_pending.end(),
                           [&r](const PendingWrite &w) { return w.id == *r.retryWriteID; });
    }
    return false;
}

int WriteQueue::unsettledWriteCount() const
{
    int count = int(m_pending.size());
    for (const auto &r : m_rejected)
        if (!hasPendingRetry(r.write.id))
            ++count;
    return count;
}

bool WriteQueue::admitsActiveUser() const
{
    return m_activeUserID && m_journal && !invalidatedUsers().contains(*m_activeUserID);
}

bool WriteQueue::isReadyForUser(const QUuid &userID) const
{
    return m_activeUserID && *m_activeUserID == userID && admitsActiveUser();
}

void WriteQueue::resetForAccountChange()
{
    assignAlways(m_generation, m_generation + 1, "generation");
    assignAlways(m_undoHoldsReleasedAtLaunch, {}, "undoHoldsReleasedAtLaunch");
    clearHandoffBookkeeping();
    cancelRetryTask();
    setPending({});
    setRejected({});
    clearDeferrals();
    m_transport->stuckEscalation.streaks.clear();
    assignAlways(m_journal, std::shared_ptr<WriteJournal>{}, "journal");
    assign(m_journalCompactionAllowed, true, "journalCompactionAllowed");
    assign(m_activeUserID, std::optional<QUuid>{}, "activeUserID");
    assign(m_userKey, QStringLiteral("writequeue"), "userKey");
    clearFlushState();
}

void WriteQueue::clearHandoffBookkeeping()
{
    assignAlways(m_signOutAdmissionsInFlight, {}, "signOutAdmissionsInFlight");
    assign(m_durableHandoffsInFlight, 0, "durableHandoffsInFlight");
    assign(m_compactionAwaitingDurableHandoff, false, "compactionAwaitingDurableHandoff");
    assignAlways(m_heldDeletionTransitions, {}, "heldDeletionTransitions");
    assignAlways(m_guardedHoldOperationIDs, {}, "guardedHoldOperationIDs");
    assignAlways(m_heldTaskRows, {}, "heldTaskRows");
    assignAlways(m_uncertainHeldAdmissions, {}, "uncertainHeldAdmissions");
    assignAlways(m_ordinaryTaskDeleteInFlight, {}, "ordinaryTaskDeleteInFlight");
    assignAlways(m_ordinaryDurableOperationIDsInFlight, {}, "ordinaryDurableOperationIDsInFlight");
}

void WriteQueue::clearDeferrals()
{
    assignAlways(m_stuckWriteIDs, {}, "stuckWriteIDs");
    assignAlways(m_schemaDeferredTables, {}, "schemaDeferredTables");
    assignAlways(m_lastAuthRefreshFailedAt, std::optional<QDateTime>{}, "lastAuthRefreshFailedAt");
    assignAlways(m_schemaMutedUntil, {}, "schemaMutedUntil");
}

void WriteQueue::clearFlushState()
{
    assign(m_flushing, false, "flushing");
    assign(m_flushQueued, false, "flushQueued");
    setBackoff(1.0);
    assignAlways(m_schemaBackoff, SchemaDeferralLadder{}, "schemaBackoff");
    m_foreignKeyRetry.holds.clear();
    emit changed(QStringLiteral("foreignKeyRetry"));
}

// ------------------------------------------------------------------ binding

void WriteQueue::holdAutoFlush(double seconds)
{
    const qint64 ms = secondsToMs(seconds);
    const QDateTime end = now().addMSecs(ms);
    if (m_autoFlushHeldUntil && *m_autoFlushHeldUntil >= end)
        return;
    m_autoFlushHeldUntil = end;
    m_clock.schedule(ms, this, [this] { autoFlushHoldExpired(); });
}

bool WriteQueue::isAutoFlushHeld() const { return m_autoFlushHeldUntil && *m_autoFlushHeldUntil > now(); }

void WriteQueue::autoFlushHoldExpired()
{
    if (!m_autoFlushHeldUntil || *m_autoFlushHeldUntil > now())
        return;
    m_autoFlushHeldUntil.reset();
    runFlush(true);
}

QCoro::Task<bool> WriteQueue::discardUnsyncedForSignOut(QUuid userID,
                                                        std::shared_ptr<DiscardedProjectionQuarantine> quarantine,
                                                        quint64 accountGeneration, bool skipDiscard)
{
    if (m_discardedUntilReset && *m_discardedUntilReset == userID && m_signOutDiscardFinished)
        co_return true;
    if (!m_activeUserID || *m_activeUserID != userID || !m_journal || !m_journalCompactionAllowed)
        co_return false;
    const auto savedPending = m_pending;
    const auto savedRejected = m_rejected;
    const auto savedJournal = m_journal;
    std::vector<PendingWrite> discarded = m_pending;
    for (const auto &r : m_rejected)
        discarded.push_back(r.write);
    for (const auto &[token, w] : m_signOutAdmissionsInFlight)
        discarded.push_back(w);
    for (const auto &[id, w] : m_uncertainHeldAdmissions)
        discarded.push_back(w);

    resetForAccountChange();
    assign(m_discardedUntilReset, std::optional<QUuid>(userID), "discardedUntilReset");
    assign(m_signOutDiscardFinished, false, "signOutDiscardFinished");
    const quint64 g = m_generation;
    QPointer<WriteQueue> self(this);

    const auto rollBack = [this, userID, g, savedPending, savedRejected] {
        if (m_discardedUntilReset && *m_discardedUntilReset == userID)
            assign(m_signOutDiscardFinished, false, "signOutDiscardFinished");
        if (m_generation != g || m_activeUserID)
            return;
        assign(m_discardedUntilReset, std::optional<QUuid>{}, "discardedUntilReset");
        restoreFromJournal(userID);
        holdAutoFlush(60);
        if (!m_journalCompactionAllowed) {
            setPending(savedPending);
            setRejected(savedRejected);
        }
    };

    if (quarantine) {
        if (skipDiscard) {
            rollBack();
            co_return false;
        }
        QSet<QUuid> taskIDs, noteIDs;
        QSet<QString> dailyKeys;
        for (const auto &w : discarded) {
            if (w.table == kTasks) {
                if (auto id = w.recordID())
                    taskIDs.insert(*id);
            } else if (w.table == kNotes) {
                const auto str = [&w](const char *key) -> std::optional<QString> {
                    if (!w.payload || !w.payload->is_object())
                        return std::nullopt;
                    const auto it = w.payload->find(key);
                    if (it == w.payload->end() || !it->is_string())
                        return std::nullopt;
                    return wire::fromUtf8(it->get_ref<const std::string &>());
                };
                if (auto id = w.recordID())
                    noteIDs.insert(*id);
                else if (w.op == WriteOp::dailyNoteUpsert)
                    if (auto candidate = str("p_candidate_id"))
                        if (auto id = wire::parseUuid(*candidate))
                            noteIDs.insert(*id);
                if (auto key = str("daily_key"))
                    dailyKeys.insert(*key);
                else if (w.match && w.match->count(QStringLiteral("daily_key")))
                    dailyKeys.insert(w.match->at(QStringLiteral("daily_key")));
                else if (w.op == WriteOp::dailyNoteUpsert)
                    if (auto key = str("p_daily_key"))
                        dailyKeys.insert(*key);
            }
        }
        const bool recorded = co_await quarantine->record(userID, accountGeneration, taskIDs, noteIDs, dailyKeys);
        if (!self)
            co_return false;
        if (!recorded) {
            rollBack();
            co_return false;
        }
    }
    const bool r = co_await savedJournal->discardForSignOut();
    if (!self)
        co_return r;
    if (m_discardedUntilReset && *m_discardedUntilReset == userID)
        assign(m_signOutDiscardFinished, r, "signOutDiscardFinished");
    if (r)
        co_return true;
    rollBack();
    co_return false;
}

void WriteQueue::clearSignOutDiscard()
{
    assign(m_discardedUntilReset, std::optional<QUuid>{}, "discardedUntilReset");
    assign(m_signOutDiscardFinished, false, "signOutDiscardFinished");
    resetForAccountChange();
}

QCoro::Task<bool> WriteQueue::invalidateUserPermanently(QUuid userID)
{
    invalidatedUsers().insert(userID);
    const QString name = WriteJournal::journalName(userID);
    if (m_activeUserID && *m_activeUserID == userID)
        resetForAccountChange();
    co_return co_await WriteJournal::invalidatePermanently(name, m_journalSupportRoot, m_journalTestHooks);
}

void WriteQueue::setNetworkOnline(bool online)
{
    if (m_online == online)
        return;
    m_online = online;
    emit changed(QStringLiteral("online"));
    if (!m_watchingReachability)
        return;
    QPointer<WriteQueue> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self)
                self->reachabilityChanged();
        },
        Qt::QueuedConnection);
}

void WriteQueue::reachabilityChanged()
{
    if (!m_online || m_pending.empty())
        return;
    cancelRetryTask();
    setBackoff(1.0);
    assignAlways(m_schemaBackoff, SchemaDeferralLadder{}, "schemaBackoff");
    startFlushTask(false);
}

} // namespace pacted
