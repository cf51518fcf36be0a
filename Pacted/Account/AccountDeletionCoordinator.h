#pragma once

// At most one account deletion at a time in the process. A deletion holds a
// lease tied to the account that started it and moves phase by phase
// (acquired, requested, server-confirmed) only after the matching receipt entry
// is on disk. At every launch the recovery reads the receipt and quarantines
// accounts whose deletion outcome is unknown, or finishes the local clean-up of
// deletions the service confirmed.

#include "Pacted/Account/DeletionReceiptStore.h"

#include <QtCore/QObject>
#include <QtCore/QUuid>

#include <qcoro/qcorotask.h>

#include <optional>

namespace pacted {

class AuthManager;
class MacStore;

// The account's local data and the widget's view of it, as deletion needs them.
class MacDeletionLocalData {
public:
    virtual ~MacDeletionLocalData() = default;
    // Removes the account's local data; `confirmedByServer` false keeps it
    // quarantined. True when everything went.
    virtual QCoro::Task<bool> purge(QUuid userID, bool confirmedByServer) = 0;
    // The widget's deleted-owner marker: written, it stops showing the account.
    virtual QCoro::Task<bool> quarantineWidget(QUuid userID) = 0;
    virtual QCoro::Task<bool> liftWidgetQuarantine(QUuid userID) = 0;
};

// Over the store: its account is signed out of it and the account's cache
// files are removed; the widget marker is a file in the shared group folder.
class MacStoreDeletionLocalData final : public MacDeletionLocalData {
public:
    explicit MacStoreDeletionLocalData(MacStore &store) : m_store(store) {}
    QCoro::Task<bool> purge(QUuid userID, bool confirmedByServer) override;
    QCoro::Task<bool> quarantineWidget(QUuid userID) override;
    QCoro::Task<bool> liftWidgetQuarantine(QUuid userID) override;
    static QString widgetMarkerPath(const QUuid &userID);

private:
    MacStore &m_store;
};

class MacAccountDeletionRequestCoordinator : public QObject {
    Q_OBJECT
public:
    struct Lease {
        QUuid token;
        QUuid ownerUserID;
        friend bool operator==(const Lease &, const Lease &) = default;
    };
    enum class Phase { acquired, requested, serverConfirmed };

    static MacAccountDeletionRequestCoordinator &shared();

    bool hasActiveRequest() const { return m_active.has_value(); }
    std::optional<Phase> phase() const { return m_active ? std::optional(m_active->phase) : std::nullopt; }

    std::optional<Lease> acquire(const QUuid &ownerUserID);
    bool matches(const Lease &lease, const QUuid &userID) const;
    QCoro::Task<bool> markRequested(Lease lease, QUuid userID, MacDeletionCleanupReceiptStore &receipts);
    QCoro::Task<bool> markServerConfirmed(Lease lease, QUuid userID, MacDeletionCleanupReceiptStore &receipts);
    QCoro::Task<bool> clearUnconfirmedRequest(Lease lease, QUuid userID, MacDeletionCleanupReceiptStore &receipts);
    bool release(const Lease &lease, const QUuid &userID);

    // At launch: false when something is left to do; the person sees `lastError`.
    static QCoro::Task<bool> recoverPendingDeletions(MacDeletionLocalData &local, AuthManager &auth,
                                                     MacDeletionCleanupReceiptStore &receipts);

    static QString unreadableReceiptText();
    static QString unconfirmedText();
    static QString retryText();

signals:
    void activeRequestChanged();

private:
    struct ActiveRequest {
        Lease lease;
        Phase phase;
    };
    QCoro::Task<bool> advance(Lease lease, QUuid userID, MacDeletionCleanupReceiptStore &receipts, Phase from, Phase to);
    void setActive(std::optional<ActiveRequest> active);

    std::optional<ActiveRequest> m_active;
};

} // namespace pacted
