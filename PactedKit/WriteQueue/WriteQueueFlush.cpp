#include "PactedKit/WriteQueue/WriteQueue.h"

#include "PactedKit/Session/PactedURLSession.h"
#include "PactedKit/Session/SessionTimeout.h"
#include "PactedKit/WriteQueue/SendPassHandOff.h"
#include "PactedKit/WriteQueue/TaskWriteProjection.h"
#include "PactedKit/WriteQueue/WriteQueueInternals.h"

#include <QtCore/QPointer>

#include <QCoro/QCoroFuture>

#include <algorithm>

// Sending: the flush loop, applying a pass's outcome, and retry scheduling.

namespace pacted {

using namespace writequeue_internals;

void WriteQueue::cancelRetryTask()
{
    if (m_retryTask) {
        m_retryTask->cancel();
        m_retryTask.reset();
        emit changed(QStringLiteral("retryTask"));
    }
}

void WriteQueue::scheduleAutoFlush()
{
    if (isAutoFlushHeld())
        return;
    startFlushTask(true);
}

void WriteQueue::startFlushTask(bool honoringSchemaMutes)
{
    QPointer<WriteQueue> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, honoringSchemaMutes] {
            if (self)
                self->runFlush(honoringSchemaMutes);
        },
        Qt::QueuedConnection);
}

// ------------------------------------------------------------------ flush loop

QCoro::Task<void> WriteQueue::flush() { return runFlush(false); }

void WriteQueue::endFlush(quint64 generation)
{
    if (generation == m_generation && m_flushing)
        assign(m_flushing, false, "flushing");
}

void WriteQueue::finishDrainedRun(quint64 runGeneration)
{
    if (m_pending.empty()) {
        assign(m_stuckWriteIDs, QSet<QUuid>{}, "stuckWriteIDs");
        assign(m_schemaDeferredTables, QSet<QString>{}, "schemaDeferredTables");
        assign(m_schemaMutedUntil, std::map<QString, QDateTime>{}, "schemaMutedUntil");
        assign(m_schemaBackoff, SchemaDeferralLadder{}, "schemaBackoff");
        cancelRetryTask();
        writeQueueLog().info(QStringLiteral("Queue drained · 0 pending. 'Changes waiting to sync' should clear."));
    }
    if (m_flushQueued) {
        assign(m_flushQueued, false, "flushQueued");
        startFlushTask(false);
    }
    KitPerf::markEnd(QStringLiteral("queue.flush"));
    endFlush(runGeneration);
}

QCoro::Task<void> WriteQueue::runFlush(bool honoringSchemaMutes)
{
    if (isAutoFlushHeld())
        co_return;
    if (m_flushing) {
        assign(m_flushQueued, true, "flushQueued");
        co_return;
    }
    if (!m_journal || m_pending.empty() || !m_activeUserID || invalidatedUsers().contains(*m_activeUserID))
        co_return;
    const quint64 runGeneration = m_generation;
    const std::optional<QUuid> runUser = m_activeUserID;
    assign(m_flushing, true, "flushing");
    KitPerf::markBegin(QStringLiteral("queue.flush"));
    bool authRefreshTried = false;
    QPointer<WriteQueue> self(this);

    const auto narrowStuck = [this] {
        const auto ids = idsOf(m_pending);
        assign(m_stuckWriteIDs, m_stuckWriteIDs & ids, "stuckWriteIDs");
    };
    const auto anySendable = [this] { return std::any_of(m_pending.begin(), m_pending.end(), sendableNow); };

    for (;;) {
        if (m_pending.empty() || isAutoFlushHeld()) {
            finishDrainedRun(runGeneration);
            co_return;
        }
        if (!anySendable()) {
            narrowStuck();
            finishDrainedRun(runGeneration);
            co_return;
        }
        const QDateTime passNow = now();
        QSet<QString> muted;
        if (honoringSchemaMutes)
            for (const auto &[table, until] : m_schemaMutedUntil)
                if (until > passNow)
                    muted.insert(table);
        std::vector<PendingWrite> input;
        for (const auto &w : m_pending)
            if (!w.isHeldForUndo())
                input.push_back(w);
        QSet<QUuid> holdKeys;
        for (const auto &[id, hold] : m_foreignKeyRetry.holds)
            holdKeys.insert(id);
        SendPlan planned = planSendPass(input, holdKeys);
        const auto hasWork = [&planned](const QString &table) {
            const auto it = planned.plan.find(table);
            return it != planned.plan.end() && !it->second.empty();
        };
        if (muted.contains(kTasks) && hasWork(kTasks))
            muted.unite(taskDependentTables());
        QSet<QString> mutedForSend;
        for (const auto &table : muted)
            if (hasWork(table))
                mutedForSend.insert(table);

        if (!planned.covered.isEmpty()) {
            QSet<QUuid> retired;
            for (const auto &id : std::as_const(planned.covered)) {
                const auto it = std::find_if(m_pending.begin(), m_pending.end(), [&](const PendingWrite &w) { return w.id == id; });
                if (it == m_pending.end() || it->op != WriteOp::taskDeleteHold)
                    retired.insert(id);
            }
            std::erase_if(m_pending, [&](const PendingWrite &w) {
                return retired.contains(w.id) && w.op != WriteOp::taskDeleteHold;
            });
            pendingMutated();
            const auto retried = rejectedWritesRetried(retired);
            const QSet<QUuid> retriedSet(retried.begin(), retried.end());
            std::erase_if(m_rejected, [&](const RejectedWrite &r) { return retriedSet.contains(r.write.id); });
            rejectedMutated();
            if (!retired.isEmpty() && m_journal) {
                std::vector<QUuid> ids(retired.begin(), retired.end());
                ids.insert(ids.end(), retried.begin(), retried.end());
                m_journal->append(WriteJournalEntry::done(ids));
            }
            if (m_pending.empty())
                compactJournalIfAllowed();
        }
        if (m_pending.empty()) {
            finishDrainedRun(runGeneration);
            co_return;
        }
        if (!anySendable()) {
            narrowStuck();
            finishDrainedRun(runGeneration);
            co_return;
        }
        {
            const auto tables = tablesWithPending(m_pending);
            std::map<QString, QDateTime> restricted;
            for (const auto &[table, until] : m_schemaMutedUntil)
                if (tables.contains(table))
                    restricted[table] = until;
            assign(m_schemaMutedUntil, restricted, "schemaMutedUntil");
        }
        bool allMuted = true;
        for (const auto &[table, ops] : planned.plan)
            if (!mutedForSend.contains(table))
                allMuted = false;
        if (allMuted) {
            m_schemaDeferredTables.unite(mutedForSend);
            m_schemaDeferredTables &= tablesWithPending(m_pending);
            emit changed(QStringLiteral("schemaDeferredTables"));
            QSet<QUuid> planIDs;
            for (const auto &[table, ops] : planned.plan)
                for (const auto &op : ops)
                    for (const auto &id : op.covers)
                        planIDs.insert(id);
            m_stuckWriteIDs &= planIDs;
            emit changed(QStringLiteral("stuckWriteIDs"));
            assign(m_flushQueued, false, "flushQueued");
            scheduleRetryAtSchemaMuteEnd(runGeneration);
            KitPerf::markEnd(QStringLiteral("queue.flush"));
            endFlush(runGeneration);
            co_return;
        }

        std::vector<QUuid> registered;
        if (runUser)
            for (const auto &[table, ops] : planned.plan)
                for (const auto &op : ops)
                    if (auto task = registerOrdinaryTaskDelete(op.write, *runUser))
                        registered.push_back(*task);
        QSet<QUuid> heldIDs;
        for (const auto &[id, hold] : m_foreignKeyRetry.holds)
            if (hold.nextAttemptAt > passNow)
                heldIDs.insert(id);
        const auto pass = SendPassHandOff::start(m_transport, planned.plan, mutedForSend, heldIDs);
        m_passesInFlight.push_back(pass);
        std::optional<WriteTransport::Outcome> delivered = co_await *pass;
        if (!delivered) // the queue ended while the pass was out: touch nothing of it
            co_return;
        std::erase(m_passesInFlight, pass);
        WriteTransport::Outcome outcome = std::move(*delivered);
        if (!self)
            co_return;
        if (m_generation == runGeneration && m_activeUserID == runUser)
            for (const auto &task : registered)
                releaseOrdinaryTaskDelete(task);
        if (m_generation != runGeneration || m_activeUserID != runUser
            || (m_activeUserID && invalidatedUsers().contains(*m_activeUserID))) {
            KitPerf::markEnd(QStringLiteral("queue.flush"));
            endFlush(runGeneration);
            co_return;
        }
        applyOutcome(outcome, planned.plan, mutedForSend, runUser);

        const bool noProgress = outcome.completed.isEmpty() && outcome.dropped.empty() && outcome.conflicted.isEmpty();
        const bool passFailed = outcome.failed
            || (noProgress && (!m_foreignKeyRetry.holds.empty() || !outcome.paused.isEmpty()));
        if (!passFailed) {
            setBackoff(1.0);
            continue;
        }
        if (outcome.requiresAuthRefresh && !authRefreshTried) {
            std::optional<bool> refreshed;
            if (sessionRefresher) {
                auto refresher = sessionRefresher;
                refreshed = co_await withSessionTimeout<bool>(4.0, [refresher]() -> QCoro::Task<std::optional<bool>> {
                    const bool ok = co_await refresher();
                    co_return ok ? std::optional<bool>(true) : std::nullopt;
                });
                if (!self)
                    co_return;
            }
            if (refreshed) {
                if (m_generation != runGeneration || m_activeUserID != runUser
                    || (m_activeUserID && invalidatedUsers().contains(*m_activeUserID))) {
                    KitPerf::markEnd(QStringLiteral("queue.flush"));
                    endFlush(runGeneration);
                    co_return;
                }
                assign(m_lastAuthRefreshFailedAt, std::optional<QDateTime>{}, "lastAuthRefreshFailedAt");
                setBackoff(1.0);
                authRefreshTried = true;
                continue;
            }
            if (m_generation == runGeneration)
                assign(m_lastAuthRefreshFailedAt, std::optional<QDateTime>(now()), "lastAuthRefreshFailedAt");
        }
        // The run ends as a failure.
        QSet<QString> schemaTables;
        if (isSchemaOnlyFailure(outcome.failedTables, outcome.schemaDeferredTables))
            schemaTables = outcome.schemaDeferredTables - mutedForSend;
        scheduleRetryAfterFailedPass(runGeneration, schemaTables);
        if (m_flushQueued) {
            assign(m_flushQueued, false, "flushQueued");
            startFlushTask(true);
        }
        KitPerf::markEnd(QStringLiteral("queue.flush"));
        endFlush(runGeneration);
        co_return;
    }
}

void WriteQueue::applyOutcome(WriteTransport::Outcome &outcome, const WritePlan &plan,
                              const QSet<QString> &mutedForSend, const std::optional<QUuid> &runUser)
{
    const auto heldDeleteIDs = [this] {
        QSet<QUuid> ids;
        for (const auto &w : m_pending)
            if (w.op == WriteOp::taskDeleteHold)
                ids.insert(w.id);
        return ids;
    };
    QSet<QUuid> parentWaitExhausted;
    bool pendingChanged = false;

    // 1. Foreign-key refusals: wait for the parent, or drop once the ledger runs out.
    const QDateTime at = now();
    for (const auto &refusal : outcome.foreignKeyRefused) {
        const bool exhausted = m_foreignKeyRetry.registerRefusal(refusal.covers, at);
        emit changed(QStringLiteral("foreignKeyRetry"));
        if (!exhausted) {
            if (mirrorForeignKeyHolds(refusal.covers))
                pendingChanged = true;
            continue;
        }
        writeQueueLog().error(QStringLiteral("DROPPED after waiting on parent · table=%1 op=%2 rows=%3 · %4")
                                  .arg(refusal.table, refusal.op)
                                  .arg(qint64(refusal.covers.size()))
                                  .arg(refusal.reason));
        for (const auto &id : refusal.covers) {
            outcome.dropped[id] = refusal.reason;
            parentWaitExhausted.insert(id);
        }
    }

    // 2. Delivered writes.
    if (!outcome.completed.isEmpty()) {
        QSet<QUuid> doneIDs = outcome.completed - heldDeleteIDs();
        // A write saved again under its own id while the earlier version was on
        // its way (a focus session re-saved when it ends) stays queued: the
        // service has only the version that was sent.
        for (const auto &[table, ops] : plan)
            for (const auto &op : ops) {
                if (op.covers.size() != 1 || op.covers.front() != op.write.id || op.batchedPayloads
                    || !doneIDs.contains(op.write.id))
                    continue;
                for (const auto &w : m_pending)
                    if (w.id == op.write.id
                        && (w.payload != op.write.payload || w.op != op.write.op || w.match != op.write.match
                            || w.onConflict != op.write.onConflict))
                        doneIDs.remove(w.id);
            }
        QSet<QString> synced;
        std::vector<QUuid> doneOrder;
        for (const auto &w : m_pending)
            if (doneIDs.contains(w.id)) {
                synced.insert(w.table);
                doneOrder.push_back(w.id);
            }
        std::erase_if(m_pending, [&](const PendingWrite &w) { return doneIDs.contains(w.id); });
        pendingMutated();
        const auto retried = rejectedWritesRetried(doneIDs);
        const QSet<QUuid> retriedSet(retried.begin(), retried.end());
        std::erase_if(m_rejected, [&](const RejectedWrite &r) { return retriedSet.contains(r.write.id); });
        rejectedMutated();
        std::vector<QUuid> ids = doneOrder;
        for (const auto &id : doneIDs)
            if (std::find(doneOrder.begin(), doneOrder.end(), id) == doneOrder.end())
                ids.push_back(id);
        ids.insert(ids.end(), retried.begin(), retried.end());
        if (!ids.empty())
            appendToJournal(WriteJournalEntry::done(ids));
        if (!synced.isEmpty() && onTablesSynced)
            onTablesSynced(synced);
    }

    // 3. Dropped writes become rejected writes.
    if (!outcome.dropped.empty()) {
        const QDateTime droppedAt = now();
        std::vector<RejectedWrite> fresh;
        for (const auto &w : m_pending) {
            const auto it = outcome.dropped.find(w.id);
            if (it == outcome.dropped.end() || w.op == WriteOp::taskDeleteHold)
                continue;
            RejectedWrite r = RejectedWrite::make(w, it->second, droppedAt);
            if (parentWaitExhausted.contains(w.id))
                r.recordedFailureCode = QStringLiteral("23503");
            fresh.push_back(std::move(r));
        }
        std::erase_if(m_pending, [&](const PendingWrite &w) {
            return outcome.dropped.count(w.id) && w.op != WriteOp::taskDeleteHold;
        });
        pendingMutated();
        for (auto &r : fresh) {
            supersedeRejectedTaskWrites(r.write);
            if (runUser)
                for (const auto &w : m_pending)
                    TaskWriteProjection::markSuperseded(r, w, *runUser);
            const auto earlier = std::find_if(m_rejected.begin(), m_rejected.end(),
                                              [&](const RejectedWrite &e) { return e.isRetry(r.write.id); });
            if (earlier == m_rejected.end()) {
                m_rejected.push_back(r);
            } else {
                appendToJournal(WriteJournalEntry::done({earlier->write.id}));
                *earlier = r;
            }
            rejectedMutated();
            appendToJournal(WriteJournalEntry::rejection(r));
        }
    }

    // 4. Conditional conflicts are retired without a rejected record.
    if (!outcome.conflicted.isEmpty()) {
        const QSet<QUuid> retired = outcome.conflicted - heldDeleteIDs();
        std::erase_if(m_pending, [&](const PendingWrite &w) { return retired.contains(w.id); });
        pendingMutated();
        if (!retired.isEmpty())
            appendToJournal(WriteJournalEntry::done({retired.begin(), retired.end()}));
        clearRetryLinks(retired);
        if (!outcome.conflictTables.isEmpty() && onConditionalConflict)
            onConditionalConflict(outcome.conflictTables);
    }

    // 5. Compaction.
    if (outcome.completed.isEmpty() && outcome.dropped.empty() && outcome.conflicted.isEmpty()) {
        if (pendingChanged)
            compactJournalIfAllowed();
    } else if (pendingChanged || m_pending.empty()) {
        compactJournalIfAllowed();
    }

    // 6-7.
    assign(m_stuckWriteIDs, outcome.stuck, "stuckWriteIDs");
    if (!outcome.completed.isEmpty())
        assign(m_lastAuthRefreshFailedAt, std::optional<QDateTime>{}, "lastAuthRefreshFailedAt");

    // 8. Schema deferral.
    QSet<QString> attempted;
    for (const auto &[table, ops] : plan)
        if (!mutedForSend.contains(table))
            attempted.insert(table);
    // Three writes, each announced only when it changes the set.
    assign(m_schemaDeferredTables, QSet<QString>(m_schemaDeferredTables) -= attempted, "schemaDeferredTables");
    assign(m_schemaDeferredTables, QSet<QString>(m_schemaDeferredTables).unite(outcome.schemaDeferredTables),
           "schemaDeferredTables");
    assign(m_schemaDeferredTables, QSet<QString>(m_schemaDeferredTables) &= tablesWithPending(m_pending),
           "schemaDeferredTables");
    const QDateTime muteNow = now();
    {
        std::map<QString, QDateTime> kept;
        for (const auto &[table, until] : m_schemaMutedUntil)
            if (m_schemaDeferredTables.contains(table))
                kept[table] = until;
        assign(m_schemaMutedUntil, kept, "schemaMutedUntil");
    }
    for (const auto &table : outcome.schemaDeferredTables) {
        if (mutedForSend.contains(table))
            continue;
        const auto rung = m_schemaBackoff.rungs.find(table);
        const double delay = rung == m_schemaBackoff.rungs.end() ? 30.0 : rung->second.current;
        auto muted = m_schemaMutedUntil;
        muted[table] = muteNow.addMSecs(qint64(delay * 1000.0));
        assign(m_schemaMutedUntil, muted, "schemaMutedUntil");
    }
    for (const auto &table : attempted)
        if (!outcome.failedTables.contains(table) && m_schemaBackoff.rungs.erase(table))
            emit changed(QStringLiteral("schemaBackoff"));

    // 9.
    if (!outcome.dropped.empty())
        writeQueueLog().error(
            QStringLiteral("Dropped %1 un-syncable write(s) · see preceding 'DROPPED' lines for the failing rows.")
                .arg(qint64(outcome.dropped.size())));

    // 10.
    const auto pendingIDs = idsOf(m_pending);
    bool holdsChanged = false;
    for (auto it = m_foreignKeyRetry.holds.begin(); it != m_foreignKeyRetry.holds.end();) {
        if (pendingIDs.contains(it->first)) {
            ++it;
        } else {
            it = m_foreignKeyRetry.holds.erase(it);
            holdsChanged = true;
        }
    }
    if (holdsChanged)
        emit changed(QStringLiteral("foreignKeyRetry"));
}

// ------------------------------------------------------------------ retry scheduling

void WriteQueue::scheduleRetry(quint64 generation, double delaySeconds)
{
    if (m_retryTask)
        m_retryTask->cancel();
    const qint64 ms = secondsToMs(delaySeconds);
    assign(m_retryScheduledAt, std::optional<QDateTime>(now().addMSecs(ms)), "retryScheduledAt");
    QPointer<WriteQueue> self(this);
    m_retryTask = m_clock.schedule(ms, this, [self, generation] {
        if (!self || self->m_generation != generation)
            return;
        self->runFlush(true);
    });
    emit changed(QStringLiteral("retryTask"));
}

void WriteQueue::scheduleRetryAfterFailedPass(quint64 generation, const QSet<QString> &schemaTables)
{
    if (m_retryTask)
        m_retryTask->cancel();
    double base;
    if (!schemaTables.isEmpty()) {
        base = m_schemaBackoff.advance(schemaTables);
        emit changed(QStringLiteral("schemaBackoff"));
    } else {
        base = m_backoff;
        setBackoff(std::min(m_backoff * 2.0, 60.0));
    }
    const QDateTime at = now();
    std::optional<QDateTime> earliest;
    for (const auto &[table, until] : m_schemaMutedUntil)
        if (!earliest || until < *earliest)
            earliest = until;
    if (const auto fk = m_foreignKeyRetry.earliestAttempt(at))
        if (!earliest || *fk < *earliest)
            earliest = fk;
    double delay = base;
    if (earliest)
        delay = std::min(base, std::max(0.0, at.msecsTo(*earliest) / 1000.0));
    scheduleRetry(generation, delay);
}

void WriteQueue::scheduleRetryAtSchemaMuteEnd(quint64 generation)
{
    std::optional<QDateTime> earliest;
    for (const auto &[table, until] : m_schemaMutedUntil)
        if (!earliest || until < *earliest)
            earliest = until;
    if (earliest)
        scheduleRetry(generation, std::max(0.0, now().msecsTo(*earliest) / 1000.0));
}

} // namespace pacted
