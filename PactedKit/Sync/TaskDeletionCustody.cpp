#include "PactedKit/Sync/TaskDeletionCustody.h"

#include "PactedKit/Sync/HeldTaskDeletionWrites.h"
#include "PactedKit/WriteQueue/WriteQueue.h"

#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <algorithm>

namespace pacted {

TaskDeletionCustody::TaskDeletionCustody(std::shared_ptr<WriteQueue> queue)
    : m_queue(std::move(queue))
{
}

void TaskDeletionCustody::setOwner(const QUuid &userID)
{
    if (m_owner == userID)
        return;
    reset();
    m_owner = userID;
}

void TaskDeletionCustody::reset()
{
    m_generation = QUuid::createUuid();
    m_owner.reset();
    m_entries.clear();
    m_preparing.clear();
    m_attemptedHolds.clear();
}

QCoro::Task<std::optional<TaskDeletionCustody::Offer>> TaskDeletionCustody::offer(TaskItem task)
{
    using R = std::optional<Offer>;
    if (m_owner != task.userId || m_preparing.contains(task.id))
        co_return R{};
    for (const auto &[id, entry] : m_entries)
        if (entry.offer.task.id == task.id)
            co_return R{};
    const QUuid generation = m_generation;
    m_preparing.insert(task.id);

    PendingWrite hold;
    if (const auto it = m_attemptedHolds.find(task.id); it != m_attemptedHolds.end()) {
        hold = it->second;
    } else {
        auto made = HeldTaskDeletion::makeHoldWrite(QUuid::createUuid(), task, QDateTime::currentDateTimeUtc());
        if (!made) {
            m_preparing.remove(task.id);
            co_return R{};
        }
        hold = *made;
        m_attemptedHolds[task.id] = hold;
    }

    const bool admitted = co_await m_queue->admitHeldTaskDeletion(hold, task.userId);
    R offer;
    if (admitted && m_generation == generation && m_owner == task.userId) {
        if (auto snapshot = HeldTaskDeletion::heldTask(hold)) {
            m_attemptedHolds.erase(task.id);
            offer = Offer{hold.id, std::move(*snapshot), generation};
            m_entries[hold.id] = Entry{*offer, Phase::offered};
        }
    }
    if (m_generation == generation)
        m_preparing.remove(task.id);
    co_return offer;
}

QCoro::Task<std::vector<TaskDeletionCustody::Offer>> TaskDeletionCustody::restoreOffers()
{
    std::vector<Offer> result;
    if (!m_owner || !m_queue->isReadyForUser(*m_owner))
        co_return result;
    const QUuid generation = m_generation;
    const QUuid owner = *m_owner;
    const std::vector<PendingWrite> pending = m_queue->pending();

    // Recognising a hold decodes its whole snapshot: done off the main thread.
    using Found = std::vector<std::pair<QUuid, TaskItem>>;
    QFuture<Found> decoding = QtConcurrent::run([pending, owner]() {
        Found found;
        for (const auto &write : pending)
            if (HeldTaskDeletion::isHoldWrite(write, owner))
                if (auto task = HeldTaskDeletion::heldTask(write))
                    found.emplace_back(write.id, std::move(*task));
        return found;
    });
    const Found found = co_await decoding;

    if (m_generation != generation || m_owner != owner || !m_queue->isReadyForUser(owner))
        co_return result;
    QSet<QUuid> holds;
    for (const auto &write : m_queue->pending())
        if (write.op == WriteOp::taskDeleteHold)
            holds.insert(write.id);
    for (const auto &[id, task] : found) {
        if (m_entries.count(id) || !holds.contains(id))
            continue;
        Offer offer{id, task, generation};
        m_entries[id] = Entry{offer, Phase::offered};
        result.push_back(std::move(offer));
    }
    co_return result;
}

std::vector<TaskDeletionCustody::Offer> TaskDeletionCustody::offers(const QUuid &taskID) const
{
    std::vector<Offer> out;
    for (const auto &[id, entry] : m_entries)
        if (entry.phase == Phase::offered && entry.offer.task.id == taskID && isCurrent(entry.offer))
            out.push_back(entry.offer);
    std::sort(out.begin(), out.end(), [](const Offer &a, const Offer &b) {
        return a.id.toString(QUuid::WithoutBraces).toUpper() < b.id.toString(QUuid::WithoutBraces).toUpper();
    });
    return out;
}

std::optional<TaskDeletionCustody::Offer> TaskDeletionCustody::firstOffer(const QUuid &taskID) const
{
    const auto all = offers(taskID);
    if (all.empty())
        return std::nullopt;
    return all.front();
}

bool TaskDeletionCustody::isCurrent(const Offer &offer) const
{
    if (m_owner != offer.task.userId || !m_queue->isReadyForUser(offer.task.userId) || m_generation != offer.generation)
        return false;
    const auto it = m_entries.find(offer.id);
    return it != m_entries.end() && it->second.offer == offer;
}

QCoro::Task<bool> TaskDeletionCustody::commit(Offer offer) { return resolve(std::move(offer), true); }
QCoro::Task<bool> TaskDeletionCustody::undo(Offer offer) { return resolve(std::move(offer), false); }

QCoro::Task<bool> TaskDeletionCustody::resolve(Offer offer, bool commit)
{
    if (!isCurrent(offer))
        co_return false;
    const auto it = m_entries.find(offer.id);
    if (it == m_entries.end() || it->second.phase != Phase::offered)
        co_return false;
    it->second.phase = Phase::resolving;
    bool answer = false;
    if (commit)
        answer = co_await m_queue->promoteHeldTaskDeletion(offer.id, offer.task.userId);
    else
        answer = co_await m_queue->releaseHeldTaskDeletion(offer.id, offer.task.userId);
    if (!isCurrent(offer))
        co_return false;
    m_entries.erase(offer.id);
    co_return answer;
}

void TaskDeletionCustody::forget(const Offer &offer)
{
    if (!isCurrent(offer))
        return;
    const auto it = m_entries.find(offer.id);
    if (it != m_entries.end() && it->second.phase == Phase::offered)
        m_entries.erase(it);
}

} // namespace pacted
