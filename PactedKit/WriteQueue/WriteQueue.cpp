#include "PactedKit/WriteQueue/WriteQueue.h"

#include "PactedKit/Session/PactedURLSession.h"
#include "PactedKit/Session/SessionTimeout.h"
#include "PactedKit/Storage/DiskCache.h"
#include "PactedKit/Support/Json.h"
#include "PactedKit/WriteQueue/TaskWriteProjection.h"
#include "Platform/Reachability/Reachability.h"

#include <QtCore/QPointer>

#include <QCoro/QCoroFuture>

#include <algorithm>
#include <cmath>

namespace pacted {

namespace {

const QString kTasks = QStringLiteral("tasks");
const QString kNotes = QStringLiteral("notes");

QSet<QUuid> &invalidatedUsers()
{
    static QSet<QUuid> users;
    return users;
}

qint64 secondsToMs(double seconds)
{
    if (std::isnan(seconds) || seconds < 0)
        return 0;
    return qint64(std::min(seconds * 1000.0, 9.0e15));
}

void logBlockedConsent(qint64 count)
{
    writeQueueLog().info(
        QStringLiteral("Blocked %1 unsafe legacy cloud-AI consent write(s); ordered mutation required.").arg(count));
}

QSet<QUuid> idsOf(const std::vector<PendingWrite> &writes)
{
    QSet<QUuid> ids;
    for (const auto &w : writes)
        ids.insert(w.id);
    return ids;
}

// The canonical 36-character UUID shape, any letter case (what wire::parseUuid accepts).
bool hasUuidShape(const QString &text)
{
    if (text.size() != 36)
        return false;
    for (int i = 0; i < 36; ++i) {
        const ushort c = text.at(i).unicode();
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-')
                return false;
        } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
            return false;
        }
    }
    return true;
}

// recordID() == record, without parsing the UUID text of every write it is asked about.
bool targetsRecord(const PendingWrite &w, const QUuid &record, const QString &recordText)
{
    if (w.match) {
        const auto it = w.match->find(QStringLiteral("id"));
        if (it != w.match->end() && hasUuidShape(it->second))
            return it->second.compare(recordText, Qt::CaseInsensitive) == 0;
    }
    return w.recordID() == record;
}

bool sendableNow(const PendingWrite &w) { return w.op != WriteOp::taskDeleteHold && !w.isHeldForUndo(); }

QSet<QString> tablesWithPending(const std::vector<PendingWrite> &pending)
{
    QSet<QString> tables;
    for (const auto &w : pending)
        tables.insert(w.table);
    return tables;
}

} // namespace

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

void WriteQueue::cancelRetryTask()
{
    if (m_retryTask) {
        m_retryTask->cancel();
        m_retryTask.reset();
        emit changed(QStringLiteral("retryTask"));
    }
}

void WriteQueue::appendToJournal(const WriteJournalEntry &entry)
{
    if (m_journal)
        m_journal->append(entry);
}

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
        writeQueueLog().error(QStringLiteral("Write journal integrity could not be verified; preserved the original "
                                             "file and recovered %1 decodable write(s).")
                                  .arg(restoredCount));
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

// ------------------------------------------------------------------ enqueueing

void WriteQueue::afterAccepted(const QString &table)
{
    cancelRetryTask();
    setBackoff(1.0);
    if (m_schemaBackoff.rungs.count(table)) {
        m_schemaBackoff.removeRung(table);
        emit changed(QStringLiteral("schemaBackoff"));
    }
    if (m_schemaMutedUntil.erase(table))
        emit changed(QStringLiteral("schemaMutedUntil"));
}

void WriteQueue::enqueue(const PendingWrite &write)
{
    if (write.op == WriteOp::taskDeleteHold)
        return;
    if (isUnsafeLegacyConsentWrite(write)) {
        logBlockedConsent(1);
        return;
    }
    if (!admitsActiveUser() || isHeldDeletionOperation(write) || isDeleteOfHeldTaskRow(write))
        return;
    supersedeEarlierTaskWrites(write);
    m_pending.push_back(write);
    pendingAppended();
    appendToJournal(WriteJournalEntry::add(write));
    afterAccepted(write.table);
    scheduleAutoFlush();
}

QCoro::Task<bool> WriteQueue::enqueueDurable(PendingWrite write)
{
    if (write.op == WriteOp::taskDeleteHold) {
        if (!m_activeUserID)
            co_return false;
        co_return co_await admitHeldTaskDeletion(write, *m_activeUserID);
    }
    if (isUnsafeLegacyConsentWrite(write)) {
        logBlockedConsent(1);
        co_return false;
    }
    if (!m_journal || !m_activeUserID || invalidatedUsers().contains(*m_activeUserID)
        || isHeldDeletionOperation(write) || isDeleteOfHeldTaskRow(write))
        co_return false;
    const auto journal = m_journal;
    const QUuid user = *m_activeUserID;
    const auto taskDelete = registerOrdinaryTaskDelete(write, user);
    m_ordinaryDurableOperationIDsInFlight[write.id] += 1;
    emit changed(QStringLiteral("ordinaryDurableOperationIDsInFlight"));
    const quint64 g = m_generation;
    const QUuid token = openAdmission(write);

    QPointer<WriteQueue> self(this);
    const bool stored = co_await journal->appendAndFlush(WriteJournalEntry::add(write));
    if (!self)
        co_return false;

    bool admitted = m_generation == g && m_activeUserID == user && !invalidatedUsers().contains(user)
        && m_journal == journal && stored && !isHeldDeletionOperation(write) && !isDeleteOfHeldTaskRow(write);
    if (admitted) {
        supersedeEarlierTaskWrites(write);
        const auto it = std::find_if(m_pending.begin(), m_pending.end(),
                                     [&write](const PendingWrite &w) { return w.id == write.id; });
        if (it != m_pending.end() && it->op == WriteOp::taskDeleteHold) {
            admitted = false;
        } else {
            if (it != m_pending.end())
                *it = write;
            else
                m_pending.push_back(write);
            pendingMutated();
            afterAccepted(write.table);
            scheduleAutoFlush();
        }
    }
    finishDurableHandoff(g, user, journal, taskDelete, write.id);
    finishSignOutAdmission(g, token);
    co_return admitted;
}

void WriteQueue::discardWrites(const std::function<bool(const PendingWrite &)> &predicate)
{
    QSet<QUuid> selected;
    std::vector<QUuid> selectedOrder;
    for (const auto &w : m_pending)
        if (predicate(w) && w.op != WriteOp::taskDeleteHold && !w.isHeldForUndo()
            && !m_guardedHoldOperationIDs.contains(w.id)) {
            if (!selected.contains(w.id))
                selectedOrder.push_back(w.id);
            selected.insert(w.id);
        }
    if (selected.isEmpty())
        return;
    std::erase_if(m_pending, [&](const PendingWrite &w) { return selected.contains(w.id); });
    pendingMutated();
    const auto retried = rejectedWritesRetried(selected);
    const QSet<QUuid> retriedSet(retried.begin(), retried.end());
    std::erase_if(m_rejected, [&](const RejectedWrite &r) { return retriedSet.contains(r.write.id); });
    rejectedMutated();
    std::vector<QUuid> ids = selectedOrder;
    ids.insert(ids.end(), retried.begin(), retried.end());
    appendToJournal(WriteJournalEntry::done(ids));
    if (m_pending.empty()) {
        cancelRetryTask();
        compactJournalIfAllowed();
    }
}

void WriteQueue::dismissRejected(const QUuid &writeID)
{
    const auto it = std::find_if(m_rejected.begin(), m_rejected.end(),
                                 [&](const RejectedWrite &r) { return r.write.id == writeID; });
    if (it == m_rejected.end())
        return;
    const auto retryID = it->retryWriteID;
    std::erase_if(m_rejected, [&](const RejectedWrite &r) { return r.write.id == writeID; });
    rejectedMutated();
    std::vector<QUuid> ids{writeID};
    if (retryID && std::any_of(m_pending.begin(), m_pending.end(), [&](const PendingWrite &w) { return w.id == *retryID; })) {
        std::erase_if(m_pending, [&](const PendingWrite &w) { return w.id == *retryID; });
        pendingMutated();
        ids.push_back(*retryID);
    }
    appendToJournal(WriteJournalEntry::done(ids));
    if (m_pending.empty())
        compactJournalIfAllowed();
}

// ------------------------------------------------------------------ undo holds and upkeep

bool WriteQueue::enqueueHeldForUndo(const PendingWrite &write)
{
    if (write.op != WriteOp::remove || !admitsActiveUser())
        return false;
    if (isHeldDeletionOperation(write) || isDeleteOfHeldTaskRow(write)
        || std::any_of(m_pending.begin(), m_pending.end(), [&](const PendingWrite &w) { return w.id == write.id; }))
        return false;
    PendingWrite held = write;
    held.heldForUndo = true;
    m_pending.push_back(held);
    pendingMutated();
    appendToJournal(WriteJournalEntry::add(held));
    return true;
}

void WriteQueue::releaseHeldForUndo(const QUuid &writeID)
{
    const auto it = std::find_if(m_pending.begin(), m_pending.end(), [&](const PendingWrite &w) { return w.id == writeID; });
    if (it == m_pending.end() || !it->isHeldForUndo())
        return;
    it->heldForUndo.reset();
    const PendingWrite released = *it;
    pendingMutated();
    supersedeEarlierTaskWrites(released);
    appendToJournal(WriteJournalEntry::add(released));
    cancelRetryTask();
    setBackoff(1.0);
    scheduleAutoFlush();
}

bool WriteQueue::cancelHeldForUndo(const QUuid &writeID)
{
    const auto it = std::find_if(m_pending.begin(), m_pending.end(), [&](const PendingWrite &w) { return w.id == writeID; });
    if (it == m_pending.end() || !it->isHeldForUndo())
        return false;
    m_pending.erase(it);
    pendingMutated();
    appendToJournal(WriteJournalEntry::done({writeID}));
    if (m_pending.empty())
        compactJournalIfAllowed();
    return true;
}

bool WriteQueue::isHeldForUndo(const QUuid &writeID) const
{
    return std::any_of(m_pending.begin(), m_pending.end(),
                       [&](const PendingWrite &w) { return w.id == writeID && w.isHeldForUndo(); });
}

QSet<QUuid> WriteQueue::recordIDsHeldForUndo(const QString &table) const
{
    QSet<QUuid> ids;
    for (const auto &w : m_pending)
        if (w.table == table && w.isHeldForUndo())
            if (auto id = w.recordID())
                ids.insert(*id);
    return ids;
}

bool WriteQueue::isHeldDeletionOperation(const PendingWrite &write) const
{
    if (m_guardedHoldOperationIDs.contains(write.id) || m_heldDeletionTransitions.contains(write.id)
        || m_uncertainHeldAdmissions.count(write.id))
        return true;
    return std::any_of(m_pending.begin(), m_pending.end(), [&](const PendingWrite &w) {
        return w.id == write.id && w.op == WriteOp::taskDeleteHold;
    });
}

bool WriteQueue::isDeleteOfHeldTaskRow(const PendingWrite &write) const
{
    if (write.op != WriteOp::remove || write.table != kTasks || !m_activeUserID)
        return false;
    const auto task = HeldTaskDeletion::ordinaryDeleteTaskID(write, *m_activeUserID);
    if (!task)
        return false;
    if (m_heldTaskRows.contains(*task))
        return true;
    for (const auto &[id, w] : m_uncertainHeldAdmissions)
        if (matchOrPayloadUuid(w, "id") == task)
            return true;
    return std::any_of(m_pending.begin(), m_pending.end(), [&](const PendingWrite &w) {
        return HeldTaskDeletion::isHoldWrite(w, *m_activeUserID) && w.recordID() == task;
    });
}

void WriteQueue::supersedeEarlierTaskWrites(const PendingWrite &newer)
{
    if (!m_activeUserID || newer.table != kTasks)
        return;
    const auto record = newer.recordID();
    if (!record)
        return;
    const QString recordText = wire::uuidText(*record);
    // A copy: marking a write announces a change, and an observer may change the queue.
    const std::vector<size_t> positions = taskRowPositions(*record);
    for (const size_t at : positions) {
        if (at >= m_pending.size())
            break;
        auto &w = m_pending[at];
        if (w.table != kTasks || !targetsRecord(w, *record, recordText))
            continue;
        TaskWriteProjection::markPendingSuperseded(w, newer, *m_activeUserID);
        emit changed(QStringLiteral("pending"));
        ++m_intentRevision;
        emit changed(QStringLiteral("intentRevision"));
        if (!m_settleWaiters.empty())
            resolveSettleWaiters();
    }
    supersedeRejectedTaskWrites(newer);
}

void WriteQueue::supersedeRejectedTaskWrites(const PendingWrite &newer)
{
    if (!m_activeUserID || newer.table != kTasks)
        return;
    const auto record = newer.recordID();
    if (!record)
        return;
    for (auto &r : m_rejected) {
        if (r.write.table != kTasks || r.write.recordID() != record || r.retryWriteID == newer.id)
            continue;
        TaskWriteProjection::markSuperseded(r, newer, *m_activeUserID);
        rejectedMutated();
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

// ------------------------------------------------------------------ refused-write repairs

void WriteQueue::retryRejectedWrite(const QUuid &writeID)
{
    const auto it = std::find_if(m_rejected.begin(), m_rejected.end(),
                                 [&](const RejectedWrite &r) { return r.write.id == writeID; });
    if (it == m_rejected.end() || hasPendingRetry(writeID))
        return;
    PendingWrite retry = it->write;
    retry.id = QUuid::createUuid();
    retry.supersededTaskFields.reset();
    retry.supersededTaskOperation.reset();
    retry.foreignKeyFirstRefusedAt.reset();
    retry.foreignKeyRefusals.reset();
    retry.replaysReceipt = true;
    it->retryWriteID = retry.id;
    const RejectedWrite updated = *it;
    rejectedMutated();
    appendToJournal(WriteJournalEntry::rejection(updated));
    enqueue(retry);
}

void WriteQueue::clearRetryLinks(const QSet<QUuid> &ids)
{
    for (auto &r : m_rejected) {
        if (!r.retryWriteID || !ids.contains(*r.retryWriteID))
            continue;
        r.retryWriteID.reset();
        const RejectedWrite updated = r;
        rejectedMutated();
        appendToJournal(WriteJournalEntry::rejection(updated));
    }
}

std::vector<QUuid> WriteQueue::rejectedWritesRetried(const QSet<QUuid> &ids) const
{
    std::vector<QUuid> out;
    for (const auto &r : m_rejected)
        if (r.retryWriteID && ids.contains(*r.retryWriteID))
            out.push_back(r.write.id);
    return out;
}

bool WriteQueue::replacePendingWrite(const PendingWrite &write)
{
    if (write.op == WriteOp::taskDeleteHold || !admitsActiveUser() || m_guardedHoldOperationIDs.contains(write.id))
        return false;
    const auto it = std::find_if(m_pending.begin(), m_pending.end(), [&](const PendingWrite &w) { return w.id == write.id; });
    if (it == m_pending.end() || it->op == WriteOp::taskDeleteHold)
        return false;
    *it = write;
    pendingMutated();
    appendToJournal(WriteJournalEntry::add(write));
    scheduleAutoFlush();
    return true;
}

bool WriteQueue::mirrorForeignKeyHolds(const std::vector<QUuid> &writeIDs)
{
    const QSet<QUuid> ids(writeIDs.begin(), writeIDs.end());
    bool changedAny = false;
    for (auto &w : m_pending) {
        if (!ids.contains(w.id))
            continue;
        const auto hold = m_foreignKeyRetry.holds.find(w.id);
        if (hold == m_foreignKeyRetry.holds.end())
            continue;
        if (w.foreignKeyFirstRefusedAt != hold->second.firstRefusedAt || w.foreignKeyRefusals != hold->second.refusals) {
            w.foreignKeyFirstRefusedAt = hold->second.firstRefusedAt;
            w.foreignKeyRefusals = hold->second.refusals;
            changedAny = true;
        }
    }
    if (changedAny)
        pendingMutated();
    return changedAny;
}

// ------------------------------------------------------------------ hand-off bookkeeping

std::optional<QUuid> WriteQueue::registerOrdinaryTaskDelete(const PendingWrite &write, const QUuid &userID)
{
    if (write.op != WriteOp::remove)
        return std::nullopt;
    const auto task = HeldTaskDeletion::ordinaryDeleteTaskID(write, userID);
    if (!task)
        return std::nullopt;
    m_ordinaryTaskDeleteInFlight[*task] += 1;
    emit changed(QStringLiteral("ordinaryTaskDeleteInFlight"));
    return task;
}

void WriteQueue::releaseOrdinaryTaskDelete(const QUuid &taskID)
{
    const auto it = m_ordinaryTaskDeleteInFlight.find(taskID);
    const int next = (it == m_ordinaryTaskDeleteInFlight.end() ? 1 : it->second) - 1;
    if (next < 1) {
        if (it == m_ordinaryTaskDeleteInFlight.end())
            return;
        m_ordinaryTaskDeleteInFlight.erase(it);
    } else {
        it->second = next;
    }
    emit changed(QStringLiteral("ordinaryTaskDeleteInFlight"));
}

void WriteQueue::finishDurableHandoff(quint64 generation, const QUuid &userID,
                                      const std::shared_ptr<WriteJournal> &journal,
                                      const std::optional<QUuid> &taskDeleteID, const QUuid &operationID)
{
    if (m_generation != generation || !m_activeUserID || *m_activeUserID != userID || !m_journal || m_journal != journal)
        return;
    if (taskDeleteID)
        releaseOrdinaryTaskDelete(*taskDeleteID);
    const auto it = m_ordinaryDurableOperationIDsInFlight.find(operationID);
    if (it != m_ordinaryDurableOperationIDsInFlight.end()) {
        if (--it->second < 1)
            m_ordinaryDurableOperationIDsInFlight.erase(it);
        emit changed(QStringLiteral("ordinaryDurableOperationIDsInFlight"));
    }
    assign(m_durableHandoffsInFlight, m_durableHandoffsInFlight - 1, "durableHandoffsInFlight");
    if (m_durableHandoffsInFlight == 0 && m_compactionAwaitingDurableHandoff)
        compactJournalIfAllowed();
}

QUuid WriteQueue::openAdmission(const PendingWrite &write)
{
    const QUuid token = QUuid::createUuid();
    m_signOutAdmissionsInFlight[token] = write;
    emit changed(QStringLiteral("signOutAdmissionsInFlight"));
    assign(m_durableHandoffsInFlight, m_durableHandoffsInFlight + 1, "durableHandoffsInFlight");
    return token;
}

void WriteQueue::finishSignOutAdmission(quint64 generation, const QUuid &token)
{
    if (m_generation != generation)
        return;
    if (m_signOutAdmissionsInFlight.erase(token))
        emit changed(QStringLiteral("signOutAdmissionsInFlight"));
}

bool WriteQueue::beginHeldDeletionTransition(const QUuid &operationID)
{
    if (m_heldDeletionTransitions.contains(operationID))
        return false;
    m_heldDeletionTransitions.insert(operationID);
    emit changed(QStringLiteral("heldDeletionTransitions"));
    return true;
}

bool WriteQueue::hasOtherHeldDeletion(const QUuid &taskID, const QUuid &operationID, const QUuid &userID) const
{
    for (const auto &w : m_pending)
        if (w.id != operationID && HeldTaskDeletion::isHoldWrite(w, userID) && w.recordID() == taskID)
            return true;
    for (const auto &[id, w] : m_uncertainHeldAdmissions)
        if (id != operationID && HeldTaskDeletion::isHoldWrite(w, userID) && w.recordID() == taskID)
            return true;
    return false;
}

void WriteQueue::releaseHeldTaskRow(const QUuid &userID, const QUuid &taskID)
{
    for (const auto &w : m_pending)
        if (HeldTaskDeletion::isHoldWrite(w, userID) && w.recordID() == taskID)
            return;
    for (const auto &[id, w] : m_uncertainHeldAdmissions)
        if (HeldTaskDeletion::isHoldWrite(w, userID) && matchOrPayloadUuid(w, "id") == taskID)
            return;
    if (m_heldTaskRows.remove(taskID))
        emit changed(QStringLiteral("heldTaskRows"));
}

bool WriteQueue::scopeHeld(quint64 generation, const QUuid &userID, const std::shared_ptr<WriteJournal> &journal,
                           bool checkInvalidation) const
{
    return m_generation == generation && m_activeUserID == userID && m_journal == journal
        && (!checkInvalidation || !invalidatedUsers().contains(userID));
}

void WriteQueue::endHeldHandoff(const QUuid &operationID, const std::function<void()> &ownRemovals)
{
    if (m_heldDeletionTransitions.remove(operationID))
        emit changed(QStringLiteral("heldDeletionTransitions"));
    if (ownRemovals)
        ownRemovals();
    assign(m_durableHandoffsInFlight, m_durableHandoffsInFlight - 1, "durableHandoffsInFlight");
    if (m_durableHandoffsInFlight == 0 && m_compactionAwaitingDurableHandoff)
        compactJournalIfAllowed();
}

// ------------------------------------------------------------------ held task deletions

void WriteQueue::unguardHold(const QUuid &operationID, const QUuid &userID, const std::optional<QUuid> &taskID)
{
    if (m_guardedHoldOperationIDs.remove(operationID))
        emit changed(QStringLiteral("guardedHoldOperationIDs"));
    if (taskID)
        releaseHeldTaskRow(userID, *taskID);
}

void WriteQueue::forgetUncertainAdmission(const QUuid &operationID)
{
    if (m_uncertainHeldAdmissions.erase(operationID))
        emit changed(QStringLiteral("uncertainHeldAdmissions"));
}

QCoro::Task<bool> WriteQueue::admitHeldTaskDeletion(PendingWrite hold, QUuid userID)
{
    if (!isReadyForUser(userID) || !HeldTaskDeletion::isHoldWrite(hold, userID))
        co_return false;
    const auto recordID = hold.recordID();
    if (!recordID)
        co_return false;
    const QUuid O = hold.id;
    const QUuid R = *recordID;
    {
        const auto it = std::find_if(m_pending.begin(), m_pending.end(), [&](const PendingWrite &w) { return w.id == O; });
        if (it != m_pending.end())
            co_return HeldTaskDeletion::isSameHold(*it, hold, userID);
    }
    const auto uncertain = m_uncertainHeldAdmissions.find(O);
    if (uncertain != m_uncertainHeldAdmissions.end()) {
        if (!HeldTaskDeletion::isSameHold(uncertain->second, hold, userID) || m_ordinaryDurableOperationIDsInFlight.count(O))
            co_return false;
    } else {
        if (m_ordinaryDurableOperationIDsInFlight.count(O) || m_heldTaskRows.contains(R)
            || m_ordinaryTaskDeleteInFlight.count(R))
            co_return false;
        for (const auto &w : m_pending) {
            if (w.op != WriteOp::remove || w.table != kTasks || w.recordID() != R)
                continue;
            std::optional<QUuid> user;
            bool present = false;
            if (w.match && w.match->count(QStringLiteral("user_id"))) {
                present = true;
                user = wire::parseUuid(w.match->at(QStringLiteral("user_id")));
            } else if (w.payload && w.payload->is_object() && w.payload->contains("user_id")
                       && (*w.payload)["user_id"].is_string()) {
                present = true;
                user = wire::parseUuid(wire::fromUtf8((*w.payload)["user_id"].get<std::string>()));
            }
            if (!present || !user || *user == userID)
                co_return false;
        }
        for (const auto &[id, w] : m_uncertainHeldAdmissions)
            if (matchOrPayloadUuid(w, "id") == R)
                co_return false;
    }
    if (!beginHeldDeletionTransition(O))
        co_return false;
    m_guardedHoldOperationIDs.insert(O);
    emit changed(QStringLiteral("guardedHoldOperationIDs"));
    m_heldTaskRows.insert(R);
    emit changed(QStringLiteral("heldTaskRows"));
    const quint64 g = m_generation;
    const auto journal = m_journal;
    const QUuid token = openAdmission(hold);

    QPointer<WriteQueue> self(this);
    const bool appended = co_await journal->appendAndFlush(WriteJournalEntry::add(hold));
    if (!self)
        co_return false;

    bool answer = false;
    const std::function<void()> forget = [this, O, R, userID] {
        unguardHold(O, userID, R);
        forgetUncertainAdmission(O);
    };
    if (scopeHeld(g, userID, journal, true)) {
        if (appended) {
            const auto it = std::find_if(m_pending.begin(), m_pending.end(), [&](const PendingWrite &w) { return w.id == O; });
            if (it != m_pending.end()) {
                answer = HeldTaskDeletion::isSameHold(*it, hold, userID);
                if (answer) {
                    forgetUncertainAdmission(O);
                    endHeldHandoff(O, {});
                } else {
                    endHeldHandoff(O, forget);
                }
            } else {
                m_pending.push_back(hold);
                pendingMutated();
                forgetUncertainAdmission(O);
                afterAccepted(hold.table);
                startFlushTask(true);
                endHeldHandoff(O, {});
                answer = true;
            }
        } else {
            m_uncertainHeldAdmissions[O] = hold;
            emit changed(QStringLiteral("uncertainHeldAdmissions"));
            endHeldHandoff(O, {});
        }
    } else if (scopeHeld(g, userID, journal, false)) {
        endHeldHandoff(O, forget);
    }
    finishSignOutAdmission(g, token);
    co_return answer;
}

QCoro::Task<bool> WriteQueue::releaseHeldTaskDeletion(QUuid operationID, QUuid userID)
{
    if (!isReadyForUser(userID))
        co_return false;
    const auto it = std::find_if(m_pending.begin(), m_pending.end(), [&](const PendingWrite &w) { return w.id == operationID; });
    if (it == m_pending.end() || !HeldTaskDeletion::isHoldWrite(*it, userID))
        co_return false;
    const PendingWrite hold = *it;
    if (!beginHeldDeletionTransition(operationID))
        co_return false;
    const quint64 g = m_generation;
    const auto journal = m_journal;
    assign(m_durableHandoffsInFlight, m_durableHandoffsInFlight + 1, "durableHandoffsInFlight");
    QPointer<WriteQueue> self(this);
    std::vector<QUuid> doneIDs;
    doneIDs.push_back(operationID);
    const bool appended = co_await journal->appendAndFlush(WriteJournalEntry::done(std::move(doneIDs)));
    if (!self)
        co_return false;
    if (scopeHeld(g, userID, journal, true) && appended) {
        std::erase_if(m_pending, [&](const PendingWrite &w) { return w.id == operationID; });
        pendingMutated();
        if (m_pending.empty())
            compactJournalIfAllowed();
        const auto record = hold.recordID();
        endHeldHandoff(operationID, [this, operationID, userID, record] { unguardHold(operationID, userID, record); });
        co_return true;
    }
    if (scopeHeld(g, userID, journal, false))
        endHeldHandoff(operationID, {});
    co_return false;
}

QCoro::Task<bool> WriteQueue::promoteHeldTaskDeletion(QUuid operationID, QUuid userID)
{
    if (!isReadyForUser(userID))
        co_return false;
    const auto it = std::find_if(m_pending.begin(), m_pending.end(), [&](const PendingWrite &w) { return w.id == operationID; });
    if (it == m_pending.end() || !HeldTaskDeletion::isHoldWrite(*it, userID))
        co_return false;
    const auto promoted = HeldTaskDeletion::deleteForHold(*it);
    if (!promoted)
        co_return false;
    const auto recordID = promoted->recordID();
    if (!recordID || hasOtherHeldDeletion(*recordID, operationID, userID))
        co_return false;
    if (!beginHeldDeletionTransition(operationID))
        co_return false;
    const quint64 g = m_generation;
    const auto journal = m_journal;
    assign(m_durableHandoffsInFlight, m_durableHandoffsInFlight + 1, "durableHandoffsInFlight");
    QPointer<WriteQueue> self(this);
    const bool appended = co_await journal->appendAndFlush(WriteJournalEntry::add(*promoted));
    if (!self)
        co_return false;
    if (scopeHeld(g, userID, journal, true) && appended) {
        const auto at = std::find_if(m_pending.begin(), m_pending.end(), [&](const PendingWrite &w) { return w.id == operationID; });
        if (at != m_pending.end())
            *at = *promoted;
        else
            m_pending.push_back(*promoted);
        pendingMutated();
        supersedeEarlierTaskWrites(*promoted);
        afterAccepted(kTasks);
        startFlushTask(true);
        const QUuid R = *recordID;
        endHeldHandoff(operationID, [this, operationID, userID, R] { unguardHold(operationID, userID, R); });
        co_return true;
    }
    if (scopeHeld(g, userID, journal, false))
        endHeldHandoff(operationID, {});
    co_return false;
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
        auto transport = m_transport;
        WriteTransport::Outcome outcome = co_await transport->sendPass(planned.plan, mutedForSend, heldIDs);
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
        const QSet<QUuid> doneIDs = outcome.completed - heldDeleteIDs();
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
