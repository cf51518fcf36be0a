#pragma once

#include "PactedKit/Storage/NoteLocalCustody.h"

#include <QtCore/QDateTime>
#include <QtCore/QSet>
#include <QtCore/QStringList>
#include <QtCore/QUuid>

#include <optional>

namespace pacted {

// What a caller knows about one note's latest words, gathered from the custody, the editor,
// the document edit sync, the write queue, the session and reachability.
struct NoteDurabilityEvidence {
    // The stage of the note's newest custody record.
    struct Chain {
        enum class Case { handOffIntent, handedOff, none, committed, acknowledged, held, unrecognized };
        Case kase = Case::none;
        QUuid writeID; // handOffIntent and handedOff only
        static Chain handOffIntent(QUuid w) { return {Case::handOffIntent, w}; }
        static Chain handedOff(QUuid w) { return {Case::handedOff, w}; }
        bool operator==(const Chain &o) const
        {
            return kase == o.kase && (kase != Case::handOffIntent && kase != Case::handedOff ? true : writeID == o.writeID);
        }
    };

    // The document edit sync's refusal for the note (its four cases).
    struct DocEditRefusal {
        enum class Case { operationsDropped, privateStoreRejected, routeFailed, accountInvalidated };
        Case kase = Case::routeFailed;
        QStringList blockIDs; // operationsDropped only
        bool operator==(const DocEditRefusal &o) const
        {
            return kase == o.kase && (kase != Case::operationsDropped || blockIDs == o.blockIDs);
        }
    };

    NoteCustodyReplayState custodyReplay = NoteCustodyReplayState::indexed;
    Chain chain;
    QSet<QUuid> retainedHandOffWriteIDs;
    bool commitInFlight = false;
    bool lastCommitFailed = false;
    bool editorHasUncommittedRevision = false;
    std::optional<DocEditRefusal> docEditRefusal;
    QSet<QUuid> pendingWriteIDs;
    QSet<QUuid> rejectedWriteIDs;
    QSet<QUuid> stuckWriteIDs;
    QSet<QUuid> otherPendingNoteWriteIDs;
    QSet<QUuid> otherRejectedNoteWriteIDs;
    bool notesTableDeferred = false;
    bool queueIsDraining = false;
    std::optional<QDateTime> lastAuthRefreshFailedAt;
    bool isOnline = true;
    bool provenSent = false;

    bool operator==(const NoteDurabilityEvidence &) const = default;
};

enum class NoteDurabilityFact {
    committingLocally,
    localSaveFailed,
    savedOffline,
    savedWaitingToSync,
    syncing,
    signInToSync,
    syncFailed,
    synced,
    sendUnconfirmed,
    unconfirmed,
    heldForCopy,
    otherWriteWaiting,
};

// How safe one note's latest words are, from being committed on this device to synced.
struct NoteDurabilityState {
    NoteDurabilityFact fact = NoteDurabilityFact::unconfirmed;
    explicit NoteDurabilityState(const NoteDurabilityEvidence &evidence);
    bool operator==(const NoteDurabilityState &) const = default;
};

} // namespace pacted
