#include "Pacted/SyncStatus/MacSyncStatusModel.h"

#include "Pacted/Store/MacStore.h"
#include "Platform/Reachability/Reachability.h"
#include "PactedKit/WriteQueue/WriteQueue.h"

namespace pacted {

MacSyncStatusModel::MacSyncStatusModel(MacStore &store, Reachability &reachability, Clock &clock, QObject *parent)
    : QObject(parent), m_store(store), m_reachability(reachability), m_clock(clock)
{
    connect(&store.queue(), &WriteQueue::changed, this, &MacSyncStatusModel::update);
    connect(&store, &MacStore::refreshErrorChanged, this, &MacSyncStatusModel::update);
    connect(&store, &MacStore::syncingChanged, this, &MacSyncStatusModel::update);
    connect(&reachability, &Reachability::isOnlineChanged, this, &MacSyncStatusModel::update);
    // The review sheet belongs to the account it was opened for.
    connect(&store, &MacStore::uidChanged, this, [this] { setShowReview(false); });
    m_revealKey = store.queue().visiblePendingCount() > 0;
    restartReveal();
    const MacSyncInputs in = inputs();
    m_status = MacSyncStatus::resolve(in);
    m_navigation = pacted::navigationState(in);
    m_retryEnabled = retryEnabled();
}

MacSyncStatusModel::~MacSyncStatusModel() { m_reveal.cancel(); }

MacSyncInputs MacSyncStatusModel::inputs() const
{
    return MacSyncInputs::read(m_store, m_reachability, m_delayedPendingVisible);
}

bool MacSyncStatusModel::retryEnabled() const { return m_reachability.isOnline() && !m_store.syncing(); }

void MacSyncStatusModel::restartReveal()
{
    m_reveal.cancel();
    m_delayedPendingVisible = false;
    if (!m_revealKey)
        return;
    QPointer<MacSyncStatusModel> self(this);
    m_reveal = m_clock.schedule(revealDelayMs, this, [self] {
        if (!self || self->m_store.queue().visiblePendingCount() <= 0)
            return;
        self->m_delayedPendingVisible = true;
        self->update();
    });
}

void MacSyncStatusModel::update()
{
    // The reveal wait starts over only when pending writes appear or all leave.
    const bool key = m_store.queue().visiblePendingCount() > 0;
    if (key != m_revealKey) {
        m_revealKey = key;
        restartReveal();
    }
    const MacSyncInputs in = inputs();
    const MacSyncStatus status = MacSyncStatus::resolve(in);
    if (!(status == m_status)) {
        m_status = status;
        emit statusChanged();
    }
    const ds::SyncNavigationState navigation = pacted::navigationState(in);
    if (!(navigation == m_navigation)) {
        m_navigation = navigation;
        emit navigationStateChanged();
    }
    const bool enabled = retryEnabled();
    if (enabled != m_retryEnabled) {
        m_retryEnabled = enabled;
        emit retryEnabledChanged();
    }
}

void MacSyncStatusModel::retry()
{
    if (!retryEnabled())
        return;
    auto flushing = m_store.queue().flush();
    Q_UNUSED(flushing);
}

void MacSyncStatusModel::openReview() { setShowReview(true); }

void MacSyncStatusModel::setShowReview(bool show)
{
    if (m_showReview == show)
        return;
    m_showReview = show;
    emit showReviewChanged();
}

} // namespace pacted
