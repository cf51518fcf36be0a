#pragma once

#include "PactedKit/Storage/DurableNDJSONJournal.h"
#include "PactedKit/Storage/NoteCustodyRecord.h"
#include "PactedKit/Storage/NoteCustodySignal.h"
#include "PactedKit/Support/SerialExecutor.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QUuid>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace pacted {

using NoteCustodyJournal = DurableNDJSONJournal<NoteCustodyRecord>;

// The replay state of the custody journal.
enum class NoteCustodyReplayState { pending, indexed, corrupt, unreadable };

// What compaction keeps of the custody journal: per note its newest record, the hand-off
// records whose write the write queue may still send, and every record this version does not
// understand. Records of other accounts and of revisions given up by a drop go.
struct NoteCustodyCompaction {
    QUuid owner;
    QHash<QUuid, qint64> dropThrough;
    QSet<QUuid> absentMarkerWriteIDs;

    static int kindRank(const NoteCustodyRecord::Kind &kind);
    std::vector<NoteCustodyRecord> survivors(const std::vector<NoteCustodyRecord> &records) const;
};

// The note custody of the process: holds every locally committed note edit in the account's
// custody journal ("notecustody_<OWNER>.ndjson") from the moment an editor saves it until the
// service has acknowledged it, replays it after a restart, tracks its hand-off to the write
// queue and compacts itself.
//
// Lives on the main (GUI) thread: every public member must be called there. Journal work runs
// on the custody's serial queue "app.pacted.notecustody"; results come back to the main thread
// and are applied only when the custody is still bound to the same account and generation.
class NoteLocalCustody : public QObject
{
    Q_OBJECT

public:
    using Kind = NoteCustodyRecord::Kind;
    using KnownKind = NoteCustodyRecord::KnownKind;
    using Route = NoteCustodyRecord::RouteAtCommit;

    struct TestHooks {
        std::function<void()> beforeReplayDecode;             // on the queue, before the journal is read
        std::function<void()> beforeCommitAppend;             // on the queue, before a commit is appended
        std::function<bool(const Kind &)> allowProofAppend;   // false: the proof append counts as failed
        bool skipCompaction = false;                          // a due compaction only resets its counter
        std::function<void(const Kind &)> beforeProofAppend;  // on the queue, before a proof append
        std::function<void(const QString &journalPath)> beforeSignOutDiscard;
    };

    // The ids of the write queue's writes for an account: pending and rejected together, and
    // the rejected ones alone. None when the queue is not ready for that account.
    struct WriteQueueIDs {
        QSet<QUuid> pending;
        QSet<QUuid> rejected;
    };
    using RetentionQueue = std::function<std::optional<WriteQueueIDs>(const QUuid &owner)>;
    struct LiveWriteIDs {
        QSet<QUuid> live;
        QSet<QUuid> rejected;
    };

    // Records the ids of discarded projections durably; true when it returned a snapshot.
    using Quarantine = std::function<QCoro::Task<bool>(QUuid owner, qint64 generation, QSet<QUuid> taskIDs,
                                                       QSet<QUuid> noteIDs, QSet<QString> dailyKeys)>;

    // `supportRootURL`: the folder under which "Pacted" holds the journals (none: the app's
    // support folder, or a per-process temporary folder in test processes).
    explicit NoteLocalCustody(std::optional<QString> supportRootURL = std::nullopt, QObject *parent = nullptr);
    ~NoteLocalCustody() override;

    static QString journalURL(const QUuid &owner, const std::optional<QString> &supportRootURL);
    // Accounts barred from custody for the rest of the process.
    static QSet<QUuid> &invalidatedOwners();

    // ---- binding
    void bind(const QUuid &owner);
    void reset();
    bool retryUnreadableReplay();
    QCoro::Task<void> waitForReplay();

    // ---- commit, hand-off, acknowledgement
    PendingNoteCustodyCommit commit(const QUuid &owner, const QUuid &noteID, const std::optional<QString> &dailyKey,
                                    const PactedDocContent &content, const Route &routeAtCommit);
    QCoro::Task<std::optional<NoteCustodyReceipt>> commitAndWait(QUuid owner, QUuid noteID,
                                                                 std::optional<QString> dailyKey,
                                                                 PactedDocContent content, Route routeAtCommit);
    QCoro::Task<bool> recordHandOffIntent(QUuid owner, QUuid noteID, qint64 revision, std::optional<QString> dailyKey,
                                          PactedDocContent content, QUuid writeID);
    QCoro::Task<NoteCustodyHandOff> recordHandedOff(QUuid owner, QUuid noteID, NoteCustodyAttempt attempt,
                                                    std::optional<QString> dailyKey, PactedDocContent content,
                                                    QUuid writeID);
    QCoro::Task<bool> markHandedOff(QUuid owner, QUuid noteID, qint64 revision, QUuid writeID);
    QCoro::Task<bool> acknowledge(QUuid owner, QUuid noteID, PactedDocContent content, qint64 revision,
                                  bool anyRevision);

    // ---- hold, drop, re-key
    QCoro::Task<bool> hold(QUuid owner, QUuid noteID, qint64 revision, QString reason);
    PendingNoteCustodyDrop drop(const QUuid &owner, const QUuid &noteID);
    QCoro::Task<bool> rekey(QUuid owner, QUuid fromNoteID, QUuid toNoteID);

    // ---- reconciliation and compaction
    void reconcile();
    void compact();

    // ---- sign-out and account deletion
    QCoro::Task<bool> discardForSignOut(QUuid owner, Quarantine quarantine, std::optional<qint64> generation);
    QCoro::Task<bool> invalidatePermanently(QUuid owner);

    // ---- queries
    std::optional<QUuid> owner() const { return m_owner; }
    bool isReplayIndexed() const { return m_replayStatus == NoteCustodyReplayState::indexed; }
    NoteCustodyReplayState replayState() const { return m_replayStatus; }
    QSet<QUuid> heldNoteIDs() const;
    bool holdsNote(const QUuid &noteID) const;
    std::vector<NoteCustodyRecord> unretiredRecords() const;
    bool isReady(const NoteCustodyReceipt &receipt, const QUuid &owner) const;
    bool isProvenSent(const QUuid &noteID) const;
    bool custodyKeepsNote(const QUuid &owner, const QUuid &noteID) const;
    int neededNoteCount(const QUuid &owner) const;
    void markIntentNotAdmitted(const QUuid &noteID) { m_intentsNotAdmitted.insert(noteID); }
    bool isIntentNotAdmitted(const QUuid &noteID) const { return m_intentsNotAdmitted.contains(noteID); }
    void waitForIO();
    int heldNoteCount(const QUuid &owner) const;
    QSet<QUuid> handedOffWriteIDs(const QUuid &noteID) const { return m_handOffs.value(noteID); }
    bool hasWorkInFlight(const QUuid &noteID) const;
    bool holdsOnlyOpaqueRecords(const QUuid &noteID) const;
    std::optional<qint64> unretiredRevision(const QUuid &noteID) const;

    quint64 changeCount() const { return m_changeCount; }
    std::function<void()> onChange;
    RetentionQueue retentionQueue;
    std::optional<TestHooks> testHooks;
    bool lastReplayWasCorrupt() const { return m_lastReplayWasCorrupt; }

    // Internal rules, public for tests.
    bool isFenced(const QUuid &noteID, qint64 revision) const;
    int compactionThreshold() const;
    std::optional<LiveWriteIDs> liveWriteIDs(const QUuid &owner) const;
    QUuid generation() const { return m_generation; }

signals:
    void changed();

private:
    using CommitSignal = NoteCustodySignal<NoteCustodyCommitOutcome>;
    using BoolSignal = NoteCustodySignal<bool>;
    struct ReplayOutcome {
        std::shared_ptr<NoteCustodyJournal> journal;
        NoteCustodyJournal::ReplayState state;
    };
    struct DeferredAdmission {
        QUuid owner;
        QUuid noteID;
        std::optional<QString> dailyKey;
        PactedDocContent content;
        Route routeAtCommit;
        qint64 ticket = 0;
        QUuid generation;
        std::shared_ptr<CommitSignal> signal;
    };
    struct InFlight {
        QUuid noteID;
        qint64 revision = 0;
        std::optional<QString> dailyKey;
    };

    void notify();
    void beginReplay(const QUuid &owner, const QUuid &generation);
    void applyReplayOutcome(const ReplayOutcome &outcome, const QUuid &owner);
    void admit(DeferredAdmission admission);
    void completeCommit(const NoteCustodyRecord &record, const NoteCustodyAttempt &attempt,
                        const std::shared_ptr<CommitSignal> &signal, const QUuid &owner, const QUuid &generation,
                        bool ok);
    void indexRecord(const NoteCustodyRecord &record);
    void countIndexedAppend();
    struct Proof {
        NoteCustodyRecord record;
        std::shared_ptr<NoteCustodyJournal> journal;
    };
    // A record of `kind` copied from the note's unretired record of exactly `revision`, with the
    // journal to append it to; none when that record is missing, stale or not appendable.
    std::optional<Proof> proofOfUnretired(const QUuid &owner, const QUuid &noteID, qint64 revision,
                                          KnownKind kind) const;
    std::shared_ptr<NoteCustodyJournal> currentJournal(const QUuid &owner, const QUuid &noteID, qint64 revision) const;
    QCoro::Task<bool> appendProof(NoteCustodyRecord record, std::shared_ptr<NoteCustodyJournal> journal, QUuid owner,
                                  QUuid generation);
    void writeDropRecord(const QUuid &owner, const QUuid &noteID, const std::shared_ptr<BoolSignal> &signal);
    bool custodyKeeps(const QUuid &noteID, const QSet<QUuid> &busy, const std::optional<LiveWriteIDs> &live) const;
    QSet<QUuid> busyNotes() const;
    NoteCustodyRecord makeRecord(const QUuid &owner, const QUuid &noteID, qint64 revision,
                                 const std::optional<QString> &dailyKey, const PactedDocContent &content,
                                 const Route &route, KnownKind kind) const;
    QCoro::Task<bool> rebindAfterFailedDiscard(QUuid owner, QUuid generation);

    std::unique_ptr<SerialExecutor> m_io;
    std::optional<QString> m_supportRootURL;
    std::shared_ptr<NoteCustodyJournal> m_journal;
    std::optional<QUuid> m_owner;
    QUuid m_generation;
    QHash<QUuid, NoteCustodyRecord> m_unretired;
    QHash<QUuid, QSet<QUuid>> m_handOffs;
    QHash<QUuid, qint64> m_droppedThrough;
    bool m_dropsApplied = true;
    QSet<QUuid> m_provenSent;
    QSet<QUuid> m_intentsNotAdmitted;
    QHash<QUuid, std::vector<std::shared_ptr<BoolSignal>>> m_dropsAwaitingReplay;
    QSet<QUuid> m_durableDropNotes;
    int m_appendsSinceCompaction = 0;
    QHash<QUuid, QSet<QUuid>> m_opaque;
    QHash<QUuid, qint64> m_nextRevision;
    QHash<QUuid, qint64> m_admissionSeq;
    QHash<QUuid, qint64> m_newestMinted;
    QHash<QUuid, qint64> m_dropFences;
    std::vector<DeferredAdmission> m_deferredAdmissions;
    QHash<QUuid, InFlight> m_inFlight;
    QHash<QUuid, QUuid> m_commitsInFlight;
    NoteCustodyReplayState m_replayStatus = NoteCustodyReplayState::pending;
    std::shared_ptr<BoolSignal> m_replayTask; // resolved once the replay result is applied or dropped
    bool m_lastReplayWasCorrupt = false;
    std::optional<QUuid> m_discardedUntilDetach;
    bool m_signOutDiscardFinished = false;
    quint64 m_changeCount = 0;
};

} // namespace pacted
