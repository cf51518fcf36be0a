#include "PactedKit/WriteQueue/WriteQueue.h"

#include "PactedKit/Support/Json.h"
#include "PactedKit/WriteQueue/TaskWriteProjection.h"
#include "PactedKit/WriteQueue/WriteQueueInternals.h"

#include <QtCore/QPointer>

#include <QCoro/QCoroFuture>

#include <algorithm>

// Taking writes in: enqueueing, undo holds, superseding earlier writes of a row, refused-write repairs, durable hand-offs and held task deletions.

namespace pacted {

using namespace writequeue_internals;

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

} // namespace pacted
