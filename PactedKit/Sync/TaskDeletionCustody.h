#pragma once

// Task deletions the person made but has not confirmed or undone yet. Offering a task
// places a held deletion in the write queue and hands back an offer; committing turns
// the hold into an ordinary delete, undoing removes it. A reset (sign-out, another
// account) replaces the generation, so every offer handed out before it is dead.
// Main thread only; every step checks the generation again after each suspension.

#include "PactedKit/Records/Task.h"
#include "PactedKit/WriteQueue/WriteRecords.h"

#include <QCoro/QCoroTask>

#include <QtCore/QSet>
#include <QtCore/QUuid>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace pacted {

class WriteQueue;

class TaskDeletionCustody
{
public:
    struct Offer
    {
        QUuid id;
        TaskItem task;
        QUuid generation;
        bool operator==(const Offer &) const = default;
    };
    enum class Phase { offered, resolving };

    explicit TaskDeletionCustody(std::shared_ptr<WriteQueue> queue);

    void setOwner(const QUuid &userID);
    void reset();
    std::optional<QUuid> owner() const { return m_owner; }

    QCoro::Task<std::optional<Offer>> offer(TaskItem task);
    QCoro::Task<std::vector<Offer>> restoreOffers();
    std::vector<Offer> offers(const QUuid &taskID) const;
    std::optional<Offer> firstOffer(const QUuid &taskID) const;
    bool isCurrent(const Offer &offer) const;
    QCoro::Task<bool> commit(Offer offer);
    QCoro::Task<bool> undo(Offer offer);
    void forget(const Offer &offer);

    // For tests: the tasks whose offer is being made, and the holds kept for a retry.
    const QSet<QUuid> &preparingTaskIDs() const { return m_preparing; }
    const std::map<QUuid, PendingWrite> &attemptedHolds() const { return m_attemptedHolds; }

private:
    struct Entry
    {
        Offer offer;
        Phase phase = Phase::offered;
    };
    QCoro::Task<bool> resolve(Offer offer, bool commit);

    std::shared_ptr<WriteQueue> m_queue;
    std::optional<QUuid> m_owner;
    QUuid m_generation = QUuid::createUuid();
    std::map<QUuid, Entry> m_entries;
    QSet<QUuid> m_preparing;
    std::map<QUuid, PendingWrite> m_attemptedHolds;
};

} // namespace pacted
