#pragma once

#include "PactedKit/Support/Clock.h"
#include "PactedKit/WriteQueue/WriteJournal.h"
#include "PactedKit/WriteQueue/WritePlanning.h"
#include "PactedKit/WriteQueue/WriteTransport.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QPromise>

#include <QCoro/QCoroTask>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace pacted {

class Reachability;
class SendPassHandOff;

// Records which rows had their unsynced changes discarded at sign-out. The store
// implements it; the queue only records into it during a discard.
class DiscardedProjectionQuarantine
{
public:
    virtual ~DiscardedProjectionQuarantine();
    // True when the record was stored (a snapshot exists); false rolls the discard back.
    virtual QCoro::Task<bool> record(QUuid ownerID, quint64 generation, QSet<QUuid> taskIDs, QSet<QUuid> noteIDs,
                                     QSet<QString> dailyKeys) = 0;
};

// The durable queue of the account's pending row writes and the writes the service
// refused. A main-thread object: every field lives on the GUI thread; journal file work
// runs on the journal's serial executor; timers (back-off, schema ladder, foreign-key
// holds, the auto-flush hold, settle time-outs) run on the injected Clock.
//
// Observation: every effective change of a field emits changed(<field name>); fields
// without equality (the lists, the journal, the admission maps) announce every write.
// Every change of `pending` or `rejected` raises intentRevision and resolves settle
// waiters.
class WriteQueue : public QObject
{
    Q_OBJECT

public:
    using SessionRefresher = std::function<QCoro::Task<bool>()>;

    explicit WriteQueue(std::shared_ptr<WriteTransport> transport, Clock &clock = Clock::system(),
                        std::optional<QString> journalSupportRoot = {},
                        std::optional<WriteJournal::TestHooks> journalTestHooks = {}, QObject *parent = nullptr);
    ~WriteQueue() override;

    // ---- process-wide
    static const QSet<QUuid> &permanentlyInvalidatedUserIDs();

    // ---- state (read-only views)
    const std::vector<PendingWrite> &pending() const { return m_pending; }
    const std::vector<RejectedWrite> &rejected() const { return m_rejected; }
    quint64 intentRevision() const { return m_intentRevision; }
    const QSet<QUuid> &stuckWriteIDs() const { return m_stuckWriteIDs; }
    const QSet<QString> &schemaDeferredTables() const { return m_schemaDeferredTables; }
    std::optional<QDateTime> lastAuthRefreshFailedAt() const { return m_lastAuthRefreshFailedAt; }
    const std::map<QString, QDateTime> &schemaMutedUntil() const { return m_schemaMutedUntil; }
    WriteTransport &transport() const { return *m_transport; }
    std::shared_ptr<WriteJournal> journal() const { return m_journal; }
    bool journalCompactionAllowed() const { return m_journalCompactionAllowed; }
    int durableHandoffsInFlight() const { return m_durableHandoffsInFlight; }
    const QString &userKey() const { return m_userKey; }
    std::optional<QUuid> activeUserID() const { return m_activeUserID; }
    std::optional<QUuid> discardedUntilReset() const { return m_discardedUntilReset; }
    bool signOutDiscardFinished() const { return m_signOutDiscardFinished; }
    bool isFlushing() const { return m_flushing; }
    bool isFlushQueued() const { return m_flushQueued; }
    double backoff() const { return m_backoff; }
    const SchemaDeferralLadder &schemaBackoff() const { return m_schemaBackoff; }
    const ForeignKeyRaceRetry &foreignKeyRetry() const { return m_foreignKeyRetry; }
    bool hasRetryScheduled() const { return m_retryTask.has_value() && m_retryTask->isActive(); }
    std::optional<QDateTime> retryScheduledAt() const { return m_retryScheduledAt; }
    quint64 generation() const { return m_generation; }
    const QSet<QUuid> &guardedHoldOperationIDs() const { return m_guardedHoldOperationIDs; }
    const QSet<QUuid> &heldTaskRows() const { return m_heldTaskRows; }
    const std::map<QUuid, PendingWrite> &uncertainHeldAdmissions() const { return m_uncertainHeldAdmissions; }
    const std::vector<PendingWrite> &undoHoldsReleasedAtLaunch() const { return m_undoHoldsReleasedAtLaunch; }
    std::optional<QDateTime> autoFlushHeldUntil() const { return m_autoFlushHeldUntil; }
    bool watchingReachability() const { return m_watchingReachability; }

    int visiblePendingCount() const;
    int schemaDeferredPendingCount() const;
    int activePendingCount() const;
    int unsettledWriteCount() const;
    bool hasPendingRetry(const QUuid &writeID) const;
    bool admitsActiveUser() const;
    bool isReadyForUser(const QUuid &userID) const;

    // ---- callbacks and collaborators
    std::function<void(const QSet<QString> &)> onTablesSynced;
    std::function<void(const QSet<QString> &)> onConditionalConflict;
    // Refreshes the session; true when a session came back. Raced against 4 seconds.
    SessionRefresher sessionRefresher;
    // Network state. The first restore starts watching `reachability` (the process-wide
    // monitor unless another was set, none to drive it only through setNetworkOnline).
    // Going online with pending writes restarts sending at once.
    void setReachability(Reachability *reachability) { m_reachability = reachability; }
    void setNetworkOnline(bool online);
    bool isNetworkOnline() const { return m_online; }

    // ---- binding
    void restoreFromJournal(const QUuid &userID);
    void resetForAccountChange();
    void holdAutoFlush(double seconds);
    bool isAutoFlushHeld() const;
    QCoro::Task<bool> discardUnsyncedForSignOut(QUuid userID, std::shared_ptr<DiscardedProjectionQuarantine> quarantine,
                                                quint64 accountGeneration, bool skipDiscard);
    void clearSignOutDiscard();
    QCoro::Task<bool> invalidateUserPermanently(QUuid userID);

    // ---- enqueueing
    void enqueue(const PendingWrite &write);
    QCoro::Task<bool> enqueueDurable(PendingWrite write);
    void discardWrites(const std::function<bool(const PendingWrite &)> &predicate);
    void dismissRejected(const QUuid &writeID);
    bool enqueueHeldForUndo(const PendingWrite &write);
    void releaseHeldForUndo(const QUuid &writeID);
    bool cancelHeldForUndo(const QUuid &writeID);
    bool isHeldForUndo(const QUuid &writeID) const;
    QSet<QUuid> recordIDsHeldForUndo(const QString &table) const;
    bool isHeldDeletionOperation(const PendingWrite &write) const;
    bool isDeleteOfHeldTaskRow(const PendingWrite &write) const;

    // ---- held task deletions
    QCoro::Task<bool> admitHeldTaskDeletion(PendingWrite hold, QUuid userID);
    QCoro::Task<bool> releaseHeldTaskDeletion(QUuid operationID, QUuid userID);
    QCoro::Task<bool> promoteHeldTaskDeletion(QUuid operationID, QUuid userID);

    // ---- refused-write repairs
    void retryRejectedWrite(const QUuid &writeID);
    bool replacePendingWrite(const PendingWrite &write);

    // ---- flushing
    QCoro::Task<void> flush();
    QCoro::Task<void> runFlush(bool honoringSchemaMutes);
    void scheduleAutoFlush();

    // ---- settling
    QCoro::Task<SettleOutcome> awaitSettled(QSet<QUuid> writeIDs, double timeoutSeconds);
    QCoro::Task<bool> awaitRecordSettled(QString table, QUuid recordID, double timeoutSeconds);
    QCoro::Task<bool> synchronizeJournal();
    void syncWithJournalQueue();

    // ---- repairs after a replay (run by restoreFromJournal)
    void takeBackRestoredRejections();
    void stampMissingQueuedTimes();
    void rebuildForeignKeyHolds();
    void rebuildHeldDeletionBookkeeping(const QUuid &userID);

    // ---- retry scheduling
    void scheduleRetry(quint64 generation, double delaySeconds);
    void scheduleRetryAfterFailedPass(quint64 generation, const QSet<QString> &schemaTables);
    void scheduleRetryAtSchemaMuteEnd(quint64 generation);
    void endFlush(quint64 generation);
    void reachabilityChanged();

signals:
    void changed(const QString &field);

private:
    struct SettleWaiter
    {
        QSet<QUuid> writeIDs;
        std::optional<QUuid> owner;
        std::shared_ptr<QPromise<void>> continuation;
        std::optional<TimerHandle> timeout;
    };

    // Field writes with the observation rules.
    template<typename T>
    void assign(T &field, const T &value, const char *name)
    {
        if (field == value)
            return;
        field = value;
        emit changed(QString::fromLatin1(name));
    }
    template<typename T>
    void assignAlways(T &field, T value, const char *name)
    {
        field = std::move(value);
        emit changed(QString::fromLatin1(name));
    }
    void setBackoff(double value);
    void setPending(std::vector<PendingWrite> pending);
    void setRejected(std::vector<RejectedWrite> rejected);
    void pendingMutated(); // after an in-place change of `pending`
    void pendingAppended(); // after a push_back onto `pending`: keeps the row index in step
    void rejectedMutated();
    void pendingDidChange();
    void cancelRetryTask();
    void clearHandoffBookkeeping();
    void clearDeferrals();
    void clearFlushState();
    QDateTime now() const { return m_clock.now(); }
    void startFlushTask(bool honoringSchemaMutes);
    void afterAccepted(const QString &table);
    void appendToJournal(const WriteJournalEntry &entry);

    // enqueue-side upkeep
    void supersedeEarlierTaskWrites(const PendingWrite &newer);
    void supersedeRejectedTaskWrites(const PendingWrite &newer);
    void compactJournalIfAllowed();
    void trustJournalOnceTailRepaired();
    std::vector<QUuid> rejectedWritesRetried(const QSet<QUuid> &ids) const;
    void clearRetryLinks(const QSet<QUuid> &ids);
    bool mirrorForeignKeyHolds(const std::vector<QUuid> &writeIDs);

    // hand-off bookkeeping
    std::optional<QUuid> registerOrdinaryTaskDelete(const PendingWrite &write, const QUuid &userID);
    void releaseOrdinaryTaskDelete(const QUuid &taskID);
    void finishDurableHandoff(quint64 generation, const QUuid &userID, const std::shared_ptr<WriteJournal> &journal,
                              const std::optional<QUuid> &taskDeleteID, const QUuid &operationID);
    // Records a write on its way to the journal (sign-out sees it) and counts the hand-off.
    QUuid openAdmission(const PendingWrite &write);
    void finishSignOutAdmission(quint64 generation, const QUuid &token);
    bool beginHeldDeletionTransition(const QUuid &operationID);
    bool hasOtherHeldDeletion(const QUuid &taskID, const QUuid &operationID, const QUuid &userID) const;
    void releaseHeldTaskRow(const QUuid &userID, const QUuid &taskID);
    void unguardHold(const QUuid &operationID, const QUuid &userID, const std::optional<QUuid> &taskID);
    void forgetUncertainAdmission(const QUuid &operationID);
    void endHeldHandoff(const QUuid &operationID, const std::function<void()> &ownRemovals);
    bool scopeHeld(quint64 generation, const QUuid &userID, const std::shared_ptr<WriteJournal> &journal,
                   bool checkInvalidation) const;

    // flush loop pieces
    void applyOutcome(WriteTransport::Outcome &outcome, const WritePlan &plan, const QSet<QString> &mutedForSend,
                      const std::optional<QUuid> &runUser);
    void finishDrainedRun(quint64 runGeneration);
    void autoFlushHoldExpired();

    // settling
    std::optional<SettleOutcome> evaluateSettle(const QSet<QUuid> &writeIDs, const std::optional<QUuid> &owner,
                                                bool final) const;
    void resolveSettleWaiters();

    std::shared_ptr<WriteTransport> m_transport;
    Clock &m_clock;
    std::optional<QString> m_journalSupportRoot;
    std::optional<WriteJournal::TestHooks> m_journalTestHooks;

    std::vector<PendingWrite> m_pending;
    // Positions in m_pending of the "tasks" writes, by target row, in queue order, so that
    // superseding looks only at the writes of one row. Rebuilt lazily after any change of
    // `pending` other than an append (every such change goes through pendingMutated or
    // setPending, which drop it).
    QHash<QUuid, std::vector<size_t>> m_taskRowPositions;
    bool m_taskRowPositionsValid = false;
    const std::vector<size_t> &taskRowPositions(const QUuid &record);
    quint64 m_intentRevision = 0;
    QSet<QUuid> m_stuckWriteIDs;
    std::vector<RejectedWrite> m_rejected;
    QSet<QString> m_schemaDeferredTables;
    std::optional<QDateTime> m_lastAuthRefreshFailedAt;
    std::map<QString, QDateTime> m_schemaMutedUntil;
    std::shared_ptr<WriteJournal> m_journal;
    bool m_journalCompactionAllowed = true;
    int m_durableHandoffsInFlight = 0;
    std::map<QUuid, PendingWrite> m_signOutAdmissionsInFlight;
    bool m_compactionAwaitingDurableHandoff = false;
    QString m_userKey = QStringLiteral("writequeue");
    std::optional<QUuid> m_activeUserID;
    std::optional<QUuid> m_discardedUntilReset;
    bool m_signOutDiscardFinished = false;
    bool m_flushing = false;
    bool m_flushQueued = false;
    double m_backoff = 1.0;
    SchemaDeferralLadder m_schemaBackoff;
    ForeignKeyRaceRetry m_foreignKeyRetry;
    std::optional<TimerHandle> m_retryTask;
    std::optional<QDateTime> m_retryScheduledAt;
    bool m_watchingReachability = false;
    quint64 m_generation = 0;
    QSet<QUuid> m_heldDeletionTransitions;
    QSet<QUuid> m_guardedHoldOperationIDs;
    QSet<QUuid> m_heldTaskRows;
    std::map<QUuid, PendingWrite> m_uncertainHeldAdmissions;
    std::map<QUuid, int> m_ordinaryTaskDeleteInFlight;
    std::map<QUuid, int> m_ordinaryDurableOperationIDsInFlight;
    std::map<QUuid, SettleWaiter> m_settleWaiters;
    std::optional<QDateTime> m_autoFlushHeldUntil;
    // The send passes flushes wait on; the queue's end abandons them.
    std::vector<std::shared_ptr<SendPassHandOff>> m_passesInFlight;
    std::vector<PendingWrite> m_undoHoldsReleasedAtLaunch;
    bool m_online = true;
    Reachability *m_reachability = nullptr;
};

} // namespace pacted
