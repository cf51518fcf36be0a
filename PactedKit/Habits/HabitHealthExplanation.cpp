#include "PactedKit/Habits/HabitHealthExplanation.h"

#include "PactedKit/Habits/HabitHealthCopy.h"

#include "PactedKit/Habits/ObservedValue.h"

#include <QtCore/QPointer>

namespace pacted {

HabitHealthExplanationController::HabitHealthExplanationController(HabitHealthExplanationIdentity identity,
                                                                   std::shared_ptr<HabitHealthRepositoryProtocol> repository,
                                                                   std::function<bool()> isCurrent, QObject *parent)
    : QObject(parent)
    , m_identity(std::move(identity))
    , m_repository(std::move(repository))
    , m_isCurrent(std::move(isCurrent))
{
}

using Sheet = HabitHealthExplanationController;

void HabitHealthExplanationController::setLoaded(bool value)
{
    assignObserved(this, m_loaded, value, &Sheet::loadedChanged);
}
void HabitHealthExplanationController::setBusy(bool value)
{
    assignObserved(this, m_busy, value, &Sheet::busyChanged);
}
void HabitHealthExplanationController::setStatus(std::optional<QString> value)
{
    assignObserved(this, m_status, value, &Sheet::statusChanged);
}
void HabitHealthExplanationController::setReceipt(std::optional<HabitHealthReceipt> value)
{
    assignObserved(this, m_receipt, value, &Sheet::receiptChanged);
}
void HabitHealthExplanationController::setAdmitted(bool value)
{
    assignObserved(this, m_admitted, value, &Sheet::admittedChanged);
}
void HabitHealthExplanationController::setUndoAcknowledged(bool value)
{
    assignObserved(this, m_undoAcknowledged, value, &Sheet::undoAcknowledgedChanged);
}


bool HabitHealthExplanationController::matches(const HabitHealthReceipt &receipt) const
{
    return receipt.id == m_identity.receiptID && receipt.userId == m_identity.ownerID
           && receipt.habitId == m_identity.habitID && receipt.date == m_identity.date;
}

void HabitHealthExplanationController::resetForAccountChange()
{
    setLoaded(false);
    setAdmitted(false);
    setReceipt(std::nullopt);
    setUndoAcknowledged(false);
    setStatus(HabitHealthNativeCopy::accountChanged);
}

QCoro::Task<> HabitHealthExplanationController::load()
{
    if (m_busy)
        co_return;
    if (!isCurrentNow()) {
        resetForAccountChange();
        co_return;
    }
    setBusy(true);
    QPointer<HabitHealthExplanationController> self(this);
    auto repository = m_repository;
    const auto read = co_await repository->receipt(m_identity.receiptID, m_identity.ownerID);
    if (!self)
        co_return;
    if (!isCurrentNow()) {
        resetForAccountChange();
        setBusy(false);
        co_return;
    }
    if (!read) {
        setLoaded(false);
        setAdmitted(false);
        setReceipt(std::nullopt);
        switch (read.error()) {
        case HabitHealthRepositoryError::schemaUnavailable: setStatus(HabitHealthExplanationCopy::schemaUnavailable); break;
        case HabitHealthRepositoryError::notAuthorized: setStatus(HabitHealthExplanationCopy::signInToSee); break;
        default: setStatus(HabitHealthExplanationCopy::loadFailed); break;
        }
    } else if (!*read) {
        setReceipt(std::nullopt);
        setAdmitted(false);
        setLoaded(true);
        setStatus(HabitHealthExplanationCopy::notAvailable);
    } else if (matches(**read)) {
        setReceipt(*read);
        setAdmitted(true);
        setLoaded(true);
        setStatus(std::nullopt);
    } else {
        setReceipt(std::nullopt);
        setAdmitted(false);
        setLoaded(false);
        setStatus(HabitHealthExplanationCopy::notVerified);
    }
    setBusy(false);
}

QCoro::Task<bool> HabitHealthExplanationController::undo()
{
    if (m_busy || !m_admitted || m_undoAcknowledged)
        co_return false;
    if (!isCurrentNow()) {
        resetForAccountChange();
        co_return false;
    }
    setBusy(true);
    setStatus(std::nullopt);
    QPointer<HabitHealthExplanationController> self(this);
    auto repository = m_repository;
    const auto answer = co_await repository->undoCheckin(m_identity.receiptID, m_identity.ownerID);
    if (!self)
        co_return false;
    if (!isCurrentNow()) {
        resetForAccountChange();
        setBusy(false);
        co_return false;
    }
    if (answer && *answer) {
        setUndoAcknowledged(true);
        setStatus(HabitHealthNativeCopy::undoDone);
        setBusy(false);
        co_return true;
    }
    if (answer) {
        setStatus(HabitHealthNativeCopy::undoFailed);
    } else {
        switch (answer.error()) {
        case HabitHealthRepositoryError::schemaUnavailable: setStatus(HabitHealthExplanationCopy::schemaUnavailable); break;
        case HabitHealthRepositoryError::changed: setStatus(HabitHealthExplanationCopy::changed); break;
        case HabitHealthRepositoryError::notAuthorized: setStatus(HabitHealthExplanationCopy::signInToUndo); break;
        default: setStatus(HabitHealthNativeCopy::undoFailed); break;
        }
    }
    setBusy(false);
    co_return false;
}

} // namespace pacted
