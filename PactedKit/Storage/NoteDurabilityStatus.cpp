#include "PactedKit/Storage/NoteDurabilityStatus.h"

namespace pacted {

namespace {

using Fact = NoteDurabilityFact;
using Case = NoteDurabilityEvidence::Chain::Case;

// The chain's write is still pending in the write queue.
Fact pendingWriteRule(const NoteDurabilityEvidence &e)
{
    if (!e.isOnline)
        return Fact::savedOffline;
    if (e.lastAuthRefreshFailedAt)
        return Fact::signInToSync;
    if (!e.queueIsDraining || e.notesTableDeferred)
        return Fact::savedWaitingToSync;
    return Fact::syncing;
}

Fact waiting(const NoteDurabilityEvidence &e)
{
    return e.isOnline ? Fact::savedWaitingToSync : Fact::savedOffline;
}

Fact classify(const NoteDurabilityEvidence &e)
{
    if (e.lastCommitFailed)
        return Fact::localSaveFailed;
    if (e.custodyReplay == NoteCustodyReplayState::corrupt || e.custodyReplay == NoteCustodyReplayState::unreadable)
        return Fact::localSaveFailed;
    if (e.custodyReplay == NoteCustodyReplayState::pending || e.commitInFlight || e.editorHasUncommittedRevision)
        return Fact::committingLocally;
    const bool clean = !e.retainedHandOffWriteIDs.intersects(e.rejectedWriteIDs);
    const QUuid &w = e.chain.writeID;
    switch (e.chain.kase) {
    case Case::handOffIntent:
        if (!clean || e.rejectedWriteIDs.contains(w) || e.stuckWriteIDs.contains(w))
            return Fact::syncFailed;
        return e.pendingWriteIDs.contains(w) ? pendingWriteRule(e) : Fact::sendUnconfirmed;
    case Case::handedOff:
        if (!clean || e.stuckWriteIDs.contains(w))
            return Fact::syncFailed;
        return e.pendingWriteIDs.contains(w) ? pendingWriteRule(e) : Fact::synced;
    case Case::none:
        if (!e.otherRejectedNoteWriteIDs.isEmpty())
            return Fact::syncFailed;
        if (!e.otherPendingNoteWriteIDs.isEmpty())
            return Fact::otherWriteWaiting;
        return e.provenSent ? Fact::synced : Fact::unconfirmed;
    case Case::committed:
        if (!clean)
            return Fact::syncFailed;
        if (e.docEditRefusal
            && (e.docEditRefusal->kase == NoteDurabilityEvidence::DocEditRefusal::Case::operationsDropped
                || e.docEditRefusal->kase == NoteDurabilityEvidence::DocEditRefusal::Case::privateStoreRejected))
            return Fact::syncFailed;
        return waiting(e);
    case Case::acknowledged:
        return clean ? Fact::synced : Fact::syncFailed;
    case Case::held:
        return Fact::heldForCopy;
    case Case::unrecognized:
        return waiting(e);
    }
    return Fact::unconfirmed;
}

} // namespace

NoteDurabilityState::NoteDurabilityState(const NoteDurabilityEvidence &evidence) : fact(classify(evidence)) {}

} // namespace pacted
