#pragma once

// The view state behind the sync status banner and the sidebar account badge: it
// watches the store, its write queue and the network, re-derives both states on every
// change, reveals "saving" only after pending writes stayed outstanding for 10 s
// without a break, and owns whether the review sheet is open.

#include "Pacted/SyncStatus/MacSyncStatus.h"
#include "PactedKit/Support/Clock.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>

namespace pacted {

class MacStore;
class Reachability;

class MacSyncStatusModel : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 revealDelayMs = 10000;

    MacSyncStatusModel(MacStore &store, Reachability &reachability, Clock &clock, QObject *parent = nullptr);
    ~MacSyncStatusModel() override;

    MacSyncInputs inputs() const;
    MacSyncStatus status() const { return m_status; }
    ds::SyncNavigationState navigationState() const { return m_navigation; }
    bool delayedPendingVisible() const { return m_delayedPendingVisible; }
    bool showReview() const { return m_showReview; }
    // Retry is offered but not pressable while offline or while the account refreshes.
    bool retryEnabled() const;

    MacStore &store() const { return m_store; }

public slots:
    void retry();
    void openReview();
    void setShowReview(bool show);

signals:
    void statusChanged();
    void navigationStateChanged();
    void showReviewChanged();
    void retryEnabledChanged();

private:
    void update();
    void restartReveal();

    MacStore &m_store;
    Reachability &m_reachability;
    Clock &m_clock;
    MacSyncStatus m_status;
    ds::SyncNavigationState m_navigation;
    bool m_delayedPendingVisible = false;
    bool m_showReview = false;
    bool m_retryEnabled = false;
    bool m_revealKey = false; // visible pending writes exist
    TimerHandle m_reveal;
    std::vector<QMetaObject::Connection> m_queueWatches;
};

} // namespace pacted
