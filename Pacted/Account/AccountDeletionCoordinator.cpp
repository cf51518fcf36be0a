#include "Pacted/Account/AccountDeletionCoordinator.h"

#include "Pacted/Store/MacStore.h"
#include "PactedKit/Account/AccountDeletion.h"
#include "PactedKit/Account/AuthManager.h"
#include "PactedKit/Session/SessionSignal.h"
#include "PactedKit/Session/Supa.h"
#include "PactedKit/Storage/DiskCache.h"
#include "PactedKit/Support/FileSystem.h"
#include "PactedKit/Support/Paths.h"

#include <QtCore/QPointer>

namespace pacted {

namespace {

QString contact() { return QString::fromLatin1(kPrivacyContactAddress); }

QString upper(const QUuid &id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

bool purgeSpools(const QUuid &id)
{
    const bool events = AnalyticsPurges::eventSpoolPurge ? AnalyticsPurges::eventSpoolPurge(upper(id)) : true;
    const bool stages = AnalyticsPurges::habitBuilderStagePurge ? AnalyticsPurges::habitBuilderStagePurge(upper(id)) : true;
    return events && stages;
}

} // namespace

// ---- local data over the store

QString MacStoreDeletionLocalData::widgetMarkerPath(const QUuid &userID)
{
    return Paths::appGroupFolder(QStringLiteral("DeletedOwners")) + QLatin1Char('/')
           + userID.toString(QUuid::WithoutBraces).toLower();
}

QCoro::Task<bool> MacStoreDeletionLocalData::purge(QUuid userID, bool confirmedByServer)
{
    Q_UNUSED(confirmedByServer); // both modes remove what this device holds of the account
    if (m_store.uid() == userID)
        m_store.signOut();
    // The cache files go, and the account stays fenced for the rest of the process.
    co_return DiskCache::purgeOwner(userID);
}

QCoro::Task<bool> MacStoreDeletionLocalData::quarantineWidget(QUuid userID)
{
    const QByteArray marker = userID.toString(QUuid::WithoutBraces).toUpper().toUtf8();
    co_return FileSystem::shared().writeAtomically(widgetMarkerPath(userID), marker).has_value();
}

QCoro::Task<bool> MacStoreDeletionLocalData::liftWidgetQuarantine(QUuid userID)
{
    auto &fs = FileSystem::shared();
    const QString path = widgetMarkerPath(userID);
    co_return !fs.exists(path) || fs.removeDurably(path).has_value();
}

// ---- the coordinator

MacAccountDeletionRequestCoordinator &MacAccountDeletionRequestCoordinator::shared()
{
    static auto *coordinator = new MacAccountDeletionRequestCoordinator;
    return *coordinator;
}

QString MacAccountDeletionRequestCoordinator::unreadableReceiptText()
{
    return QStringLiteral("Pacted found an unreadable local deletion receipt. Contact ") + contact()
           + QStringLiteral(" before signing in again.");
}

QString MacAccountDeletionRequestCoordinator::unconfirmedText()
{
    return QStringLiteral("Pacted couldn't confirm whether a requested account deletion reached the server. That "
                          "account is quarantined on this Mac. Contact ")
           + contact() + QStringLiteral(" to verify cloud deletion.");
}

QString MacAccountDeletionRequestCoordinator::retryText()
{
    return QStringLiteral("Pacted couldn't verify that all local data from a deleted account was removed. It will retry "
                          "automatically the next time Pacted opens. Contact ")
           + contact() + QStringLiteral(" if this message returns.");
}

void MacAccountDeletionRequestCoordinator::setActive(std::optional<ActiveRequest> active)
{
    m_active = active;
    emit activeRequestChanged();
}

std::optional<MacAccountDeletionRequestCoordinator::Lease> MacAccountDeletionRequestCoordinator::acquire(const QUuid &ownerUserID)
{
    if (m_active)
        return std::nullopt;
    const Lease lease{QUuid::createUuid(), ownerUserID};
    setActive(ActiveRequest{lease, Phase::acquired});
    return lease;
}

bool MacAccountDeletionRequestCoordinator::matches(const Lease &lease, const QUuid &userID) const
{
    return m_active && m_active->lease.token == lease.token && m_active->lease.ownerUserID == userID
           && lease.ownerUserID == userID;
}

QCoro::Task<bool> MacAccountDeletionRequestCoordinator::advance(Lease lease, QUuid userID,
                                                                MacDeletionCleanupReceiptStore &receipts, Phase from,
                                                                Phase to)
{
    if (!matches(lease, userID) || m_active->phase != from)
        co_return false;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QPointer<MacAccountDeletionRequestCoordinator> self(this);
    const bool written = to == Phase::requested ? co_await receipts.recordRequested(userID, now)
                                                : co_await receipts.recordServerConfirmed(userID, now);
    if (!self || !written)
        co_return false;
    // Another attempt, a release or a sign-out may have run meanwhile.
    if (!matches(lease, userID) || m_active->phase != from)
        co_return false;
    m_active->phase = to;
    emit activeRequestChanged();
    co_return true;
}

QCoro::Task<bool> MacAccountDeletionRequestCoordinator::markRequested(Lease lease, QUuid userID,
                                                                      MacDeletionCleanupReceiptStore &receipts)
{
    co_return co_await advance(lease, userID, receipts, Phase::acquired, Phase::requested);
}

QCoro::Task<bool> MacAccountDeletionRequestCoordinator::markServerConfirmed(Lease lease, QUuid userID,
                                                                            MacDeletionCleanupReceiptStore &receipts)
{
    co_return co_await advance(lease, userID, receipts, Phase::requested, Phase::serverConfirmed);
}

QCoro::Task<bool> MacAccountDeletionRequestCoordinator::clearUnconfirmedRequest(Lease lease, QUuid userID,
                                                                                MacDeletionCleanupReceiptStore &receipts)
{
    if (!matches(lease, userID) || m_active->phase != Phase::requested)
        co_return false;
    co_return co_await receipts.clearUnconfirmed(userID);
}

bool MacAccountDeletionRequestCoordinator::release(const Lease &lease, const QUuid &userID)
{
    if (!matches(lease, userID))
        return false;
    setActive(std::nullopt);
    return true;
}

QCoro::Task<bool> MacAccountDeletionRequestCoordinator::recoverPendingDeletions(MacDeletionLocalData &local,
                                                                                 AuthManager &auth,
                                                                                 MacDeletionCleanupReceiptStore &receipts)
{
    QPointer<AuthManager> session(&auth);
    const PendingDeletionSnapshot snapshot = co_await receipts.pendingSnapshot();
    if (snapshot.kind == PendingDeletionSnapshot::Kind::none)
        co_return true;
    if (snapshot.kind == PendingDeletionSnapshot::Kind::unreadable) {
        if (session)
            session->setLastError(unreadableReceiptText());
        co_return false;
    }
    bool quarantineComplete = true;
    for (const QUuid &id : snapshot.unconfirmed) {
        if (session)
            session->markAccountDeleted(id);
        const bool marker = co_await local.quarantineWidget(id);
        const bool credentials = Supa::purgeLocalAuthArtifacts(id).isComplete();
        const bool spools = purgeSpools(id);
        const bool purged = co_await local.purge(id, false);
        if (!(marker && credentials && spools && purged))
            quarantineComplete = false;
    }
    bool allFinished = true;
    for (const QUuid &id : snapshot.confirmed) {
        if (session)
            session->markAccountDeleted(id);
        const bool credentials = Supa::purgeLocalAuthArtifacts(id).isComplete();
        const bool spools = purgeSpools(id);
        const bool purged = co_await local.purge(id, true);
        bool finished = false;
        if (credentials && spools && purged)
            finished = co_await receipts.clearConfirmed(id);
        if (!finished)
            allFinished = false;
    }
    if (!session)
        co_return false;
    if (!allFinished) {
        session->setLastError(retryText());
        co_return false;
    }
    session->setLastError(snapshot.unconfirmed.isEmpty() ? std::nullopt : std::optional<QString>(unconfirmedText()));
    co_return quarantineComplete;
}

} // namespace pacted
