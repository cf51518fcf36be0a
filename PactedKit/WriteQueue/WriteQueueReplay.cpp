#include "PactedKit/WriteQueue/WriteQueue.h"

#include "PactedKit/Storage/DiskCache.h"
#include "PactedKit/Support/FutureWatch.h"
#include "PactedKit/Support/Json.h"
#include "PactedKit/WriteQueue/TaskWriteProjection.h"
#include "PactedKit/WriteQueue/WriteQueueInternals.h"
#include "Platform/Reachability/Reachability.h"

#include <QtCore/QPointer>

#include <QCoro/QCoroFuture>

#include <algorithm>

// The journal: replay at restore, the repairs after it, appends and compaction.

namespace pacted {

using namespace writequeue_internals;

void WriteQueue::appendToJournal(const WriteJournalEntry &entry)
{
    if (m_journal)
        m_journal->append(entry);
}

// ------------------------------------------------------------------ restore

void WriteQueue::restoreFromJournal(const QUuid &userID)
{
    if (m_discardedUntilReset && *m_discardedUntilReset == userID)
        return;
    if (invalidatedUsers().contains(userID)) {
        if (m_activeUserID && *m_activeUserID == userID)
            resetForAccountChange();
        return;
    }
    assignAlways(m_generation, m_generation + 1, "generation");
    m_autoFlushHeldUntil.reset();
    clearHandoffBookkeeping();
    cancelRetryTask();
    clearFlushState();
    clearDeferrals();
    m_transport->stuckEscalation.streaks.clear();

    assign(m_activeUserID, std::optional<QUuid>(userID), "activeUserID");
    assign(m_userKey, WriteJournal::journalName(userID), "userKey");
    assignAlways(m_journal, WriteJournal::open(m_userKey, m_journalSupportRoot, m_journalTestHooks), "journal");

    auto replayed = m_journal->replay(userID);
    assign(m_journalCompactionAllowed, replayed.integrityVerified, "journalCompactionAllowed");

    std::vector<PendingWrite> restored = std::move(replayed.writes);
    bool restoredFromCache = false;
    if (replayed.integrityVerified && restored.empty()) {
        // The per-account cache that held the queue before the journal existed.
        if (const auto cached = DiskCache::load<nlohmann::json>(m_userKey); cached && cached->is_array()) {
            std::vector<PendingWrite> fromCache;
            for (const auto &item : *cached)
                if (auto w = PendingWrite::fromJson(item))
                    fromCache.push_back(std::move(*w));
            if (!fromCache.empty()) {
                restored = std::move(fromCache);
                restoredFromCache = true;
            }
        }
    }
    const auto before = restored.size();
    std::erase_if(restored, [](const PendingWrite &w) { return isUnsafeLegacyConsentWrite(w); });
    if (restored.size() != before)
        logBlockedConsent(qint64(before - restored.size()));
    std::vector<PendingWrite> released;
    for (auto &w : restored) {
        if (w.isHeldForUndo()) {
            w.heldForUndo.reset();
            released.push_back(w);
        }
    }
    assignAlways(m_undoHoldsReleasedAtLaunch, released, "undoHoldsReleasedAtLaunch");
    const qint64 restoredCount = qint64(restored.size());

    setPending(std::move(restored));
    setRejected(std::move(replayed.rejected));

    takeBackRestoredRejections();
    stampMissingQueuedTimes();
    rebuildForeignKeyHolds();
    rebuildHeldDeletionBookkeeping(userID);

    if (!m_journalCompactionAllowed) {
        for (const auto &w : m_undoHoldsReleasedAtLaunch)
            m_journal->append(WriteJournalEntry::add(w));
        if (replayed.tornTailAt) {
            writeQueueLog().info(QStringLiteral("Write journal ends with a torn line that was never acknowledged; "
                                                "cutting it and keeping %1 write(s).")
                                     .arg(restoredCount));
            trustJournalOnceTailRepaired();
        } else {
            writeQueueLog().error(QStringLiteral("Write journal integrity could not be verified; preserved the "
                                                 "original file and recovered %1 decodable write(s).")
                                      .arg(restoredCount));
        }
    } else if (restoredFromCache) {
        // The older cache is emptied only once the journal holds its writes on disk, so a
        // failed rewrite or a crash in between cannot lose them.
        const QString key = m_userKey;
        m_journal->rewrite(m_pending, m_rejected).then([key](bool written) {
            if (written)
                DiskCache::save(nlohmann::json::array(), key);
        });
    } else {
        m_journal->compact(m_pending, m_rejected);
    }
    if (!m_pending.empty())
        writeQueueLog().info(
            QStringLiteral("Restored %1 pending write(s) from journal · attempting sync.").arg(qint64(m_pending.size())));
    if (!m_watchingReachability) {
        assign(m_watchingReachability, true, "watchingReachability");
        if (m_reachability) {
            m_online = m_reachability->isOnline();
            connect(m_reachability, &Reachability::isOnlineChanged, this,
                    [this] { setNetworkOnline(m_reachability->isOnline()); });
        }
    }
    QPointer<WriteQueue> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self)
                self->flush();
        },
        Qt::QueuedConnection);
}

// A torn last line is the only flaw: once it is cut the journal is whole again, and compaction
// resumes with what the queue holds by then.
void WriteQueue::trustJournalOnceTailRepaired()
{
    const auto journal = m_journal;
    const quint64 generation = m_generation;
    whenFinished(this, journal->repairTail(), [this, journal, generation](bool repaired) {
        if (!repaired || m_journal != journal || m_generation != generation)
            return;
        assign(m_journalCompactionAllowed, true, "journalCompactionAllowed");
        compactJournalIfAllowed();
    });
}

void WriteQueue::takeBackRestoredRejections()
{
    QSet<QUuid> consentIDs;
    for (const auto &r : m_rejected)
        if (isUnsafeLegacyConsentWrite(r.write))
            consentIDs.insert(r.write.id);
    if (!consentIDs.isEmpty()) {
        auto kept = m_rejected;
        std::erase_if(kept, [&](const RejectedWrite &r) { return consentIDs.contains(r.write.id); });
        setRejected(std::move(kept));
        if (m_journal)
            m_journal->append(WriteJournalEntry::done({consentIDs.begin(), consentIDs.end()}));
        logBlockedConsent(consentIDs.size());
    }
    if (!m_journalCompactionAllowed)
        return;
    std::vector<const RejectedWrite *> taken;
    std::vector<bool> forParent;
    for (const auto &r : m_rejected) {
        if (hasPendingRetry(r.write.id))
            continue;
        const auto code = r.failureCode();
        if (!code)
            continue;
        const bool schema = isSchemaCode(*code);
        const bool parent = !schema && r.isParentRaceRejection();
        if (!schema && !parent)
            continue;
        if (!TaskWriteProjection::supersessionStillHolds(r, m_pending, m_activeUserID))
            continue;
        taken.push_back(&r);
        forParent.push_back(parent);
    }
    if (taken.empty())
        return;
    const QDateTime at = now();
    std::vector<PendingWrite> back;
    QSet<QUuid> takenIDs;
    qint64 parents = 0, schemas = 0;
    for (size_t i = 0; i < taken.size(); ++i) {
        const RejectedWrite &r = *taken[i];
        PendingWrite w = r.write;
        auto fields = w.supersededTaskFields.value_or(std::set<QString>{});
        if (r.supersededFields)
            fields.insert(r.supersededFields->begin(), r.supersededFields->end());
        w.supersededTaskFields = fields;
        w.supersededTaskOperation = w.supersededTaskOperation.value_or(false) || r.supersededOperation.value_or(false);
        w.foreignKeyFirstRefusedAt.reset();
        w.foreignKeyRefusals.reset();
        w.replaysReceipt = true;
        if (forParent[i]) {
            w.foreignKeyRevivedAt = at;
            ++parents;
        } else {
            ++schemas;
            if (w.op == WriteOp::insert && w.payload && w.payload->is_object()) {
                nlohmann::json cleaned = nlohmann::json::object();
                for (auto it = w.payload->begin(); it != w.payload->end(); ++it)
                    if (!it.value().is_null())
                        cleaned[it.key()] = it.value();
                w.payload = std::move(cleaned);
            }
        }
        takenIDs.insert(w.id);
        back.push_back(std::move(w));
    }
    back.insert(back.end(), m_pending.begin(), m_pending.end());
    setPending(std::move(back));
    auto kept = m_rejected;
    std::erase_if(kept, [&](const RejectedWrite &r) { return takenIDs.contains(r.write.id); });
    setRejected(std::move(kept));
    if (schemas > 0)
        writeQueueLog().info(
            QStringLiteral("Took back %1 rejected write(s) refused only by our own schema skew · retrying.").arg(schemas));
    if (parents > 0)
        writeQueueLog().info(
            QStringLiteral("Took back %1 rejected write(s) refused only by a parent still on its way · retrying once.")
                .arg(parents));
}

void WriteQueue::stampMissingQueuedTimes()
{
    const QDateTime at = now();
    for (auto &w : m_pending) {
        if (w.queuedAt)
            continue;
        w.queuedAt = at;
        pendingMutated();
    }
}

void WriteQueue::rebuildForeignKeyHolds()
{
    const QDateTime at = now();
    const qint64 n = qint64(m_foreignKeyRetry.delays.size());
    for (const auto &w : m_pending) {
        if (!w.foreignKeyFirstRefusedAt)
            continue;
        const qint64 c = w.foreignKeyRefusals.value_or(1);
        qint64 refusals;
        if (c >= n)
            refusals = n;
        else if (w.foreignKeyFirstRefusedAt->msecsTo(at) >= qint64(m_foreignKeyRetry.totalDelay() * 1000.0))
            refusals = n;
        else
            refusals = std::max<qint64>(c, 1);
        m_foreignKeyRetry.holds[w.id] = ForeignKeyRaceRetry::Hold{refusals, at, *w.foreignKeyFirstRefusedAt};
        emit changed(QStringLiteral("foreignKeyRetry"));
    }
}

void WriteQueue::rebuildHeldDeletionBookkeeping(const QUuid &userID)
{
    assign(m_guardedHoldOperationIDs, QSet<QUuid>{}, "guardedHoldOperationIDs");
    assign(m_heldTaskRows, QSet<QUuid>{}, "heldTaskRows");
    assign(m_heldDeletionTransitions, QSet<QUuid>{}, "heldDeletionTransitions");
    assignAlways(m_uncertainHeldAdmissions, {}, "uncertainHeldAdmissions");
    assign(m_ordinaryTaskDeleteInFlight, std::map<QUuid, int>{}, "ordinaryTaskDeleteInFlight");
    assign(m_ordinaryDurableOperationIDsInFlight, std::map<QUuid, int>{}, "ordinaryDurableOperationIDsInFlight");
    for (const auto &w : m_pending) {
        if (!HeldTaskDeletion::isHoldWrite(w, userID))
            continue;
        m_guardedHoldOperationIDs.insert(w.id);
        emit changed(QStringLiteral("guardedHoldOperationIDs"));
        if (const auto record = w.recordID()) {
            m_heldTaskRows.insert(*record);
            emit changed(QStringLiteral("heldTaskRows"));
        }
    }
}

void WriteQueue::compactJournalIfAllowed()
{
    if (!m_journalCompactionAllowed)
        return;
    if (!m_uncertainHeldAdmissions.empty() || m_durableHandoffsInFlight != 0) {
        assign(m_compactionAwaitingDurableHandoff, true, "compactionAwaitingDurableHandoff");
        return;
    }
    assign(m_compactionAwaitingDurableHandoff, false, "compactionAwaitingDurableHandoff");
    if (m_journal)
        m_journal->compact(m_pending, m_rejected);
}

QCoro::Task<bool> WriteQueue::synchronizeJournal()
{
    if (!m_journal || !m_activeUserID)
        co_return false;
    if (!m_journalCompactionAllowed || m_durableHandoffsInFlight != 0 || !m_uncertainHeldAdmissions.empty())
        co_return false;
    const auto journal = m_journal;
    const auto owner = m_activeUserID;
    const quint64 g = m_generation;
    QPointer<WriteQueue> self(this);
    const bool ok = co_await journal->rewrite(m_pending, m_rejected);
    if (!self)
        co_return false;
    co_return ok && m_generation == g && m_activeUserID == owner && m_journal == journal;
}

void WriteQueue::syncWithJournalQueue()
{
    if (m_journal)
        WriteJournal::queue().waitForIdle();
}

} // namespace pacted
