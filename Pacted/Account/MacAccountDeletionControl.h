#pragma once

// "Delete account": a confirmation, then the whole deletion. The receipt entry
// is on disk before the request is sent; the widget's view of the account is
// quarantined first; the outcome decides between purging the account's local
// data, lifting the quarantine (the service said no) and keeping the account
// quarantined (the outcome is unknown). One deletion at a time in the process.

#include "Pacted/Account/AccountDeletionCoordinator.h"
#include "Pacted/Account/MacSignOutGuard.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

namespace pacted {

class AuthManager;
class MacStore;
class SignInTextButton;
class TintedLabel;

class MacAccountDeletionControl : public QWidget
{
    Q_OBJECT
public:
    enum class Style { settings, accessGate };

    MacAccountDeletionControl(Style style, MacStore &store, AuthManager &auth, MacDeletionLocalData &local,
                              MacAccountDeletionRequestCoordinator &coordinator = MacAccountDeletionRequestCoordinator::shared(),
                              MacDeletionCleanupReceiptStore &receipts = MacDeletionCleanupReceiptStore::shared(),
                              QWidget *parent = nullptr);

    std::optional<QString> error() const { return m_error; }
    MacSignOutGuard *confirmation() const { return m_confirmation; }
    MacSignOutGuard *appleReauthorization() const { return m_apple; }

    void requestDeletion();
    QCoro::Task<void> runDeletion();

    static QString unidentifiedText();
    static QString busyText();
    static QString noReceiptText();
    static QString quarantineStaysText();
    static QString noRetryReceiptText();

private:
    QCoro::Task<bool> clearDeletionQuarantine(QUuid userID, MacAccountDeletionRequestCoordinator::Lease lease);
    QCoro::Task<void> handleUnknownOutcome(QUuid userID);
    void show(const QString &message); // the session's message and the control's
    void setError(std::optional<QString> error);
    void refresh();
    void askForApple();

    Style m_style;
    MacStore &m_store;
    QPointer<AuthManager> m_auth;
    MacDeletionLocalData &m_local;
    MacAccountDeletionRequestCoordinator &m_coordinator;
    MacDeletionCleanupReceiptStore &m_receipts;
    SignInTextButton *m_button;
    TintedLabel *m_errorLine;
    std::optional<QString> m_error;
    QPointer<MacSignOutGuard> m_confirmation;
    QPointer<MacSignOutGuard> m_apple;
};

} // namespace pacted
