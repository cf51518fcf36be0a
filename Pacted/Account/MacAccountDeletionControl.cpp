#include "Pacted/Account/MacAccountDeletionControl.h"

#include "Pacted/Account/MacSignOutGuard.h"
#include "Pacted/Account/SignInControls.h"
#include "Pacted/DesignSystem/Faces.h"
#include "Pacted/Store/MacStore.h"
#include "PactedKit/Account/AccountDeletion.h"
#include "PactedKit/Account/AuthManager.h"
#include "PactedKit/Config/AnalyticsEvent.h"

#include <QtCore/QLoggingCategory>
#include <QtWidgets/QVBoxLayout>

namespace pacted {

namespace {

Q_LOGGING_CATEGORY(deletionLog, "app.pacted.mac.account-deletion")

QString contact() { return QString::fromLatin1(kPrivacyContactAddress); }

} // namespace

QString MacAccountDeletionControl::unidentifiedText()
{
    return QStringLiteral("Pacted couldn't identify the signed-in account. Sign in again before deleting it.");
}

QString MacAccountDeletionControl::busyText() { return QStringLiteral("Account deletion is already in progress."); }

QString MacAccountDeletionControl::noReceiptText()
{
    return QStringLiteral("Pacted couldn't create the local deletion safety receipt, so no server request was sent. "
                          "Try again or contact ")
           + contact() + QLatin1Char('.');
}

QString MacAccountDeletionControl::quarantineStaysText()
{
    return QStringLiteral("Deletion did not occur, but Pacted couldn't remove its local safety quarantine. Restart "
                          "Pacted and contact ")
           + contact() + QLatin1Char('.');
}

QString MacAccountDeletionControl::noRetryReceiptText()
{
    return QStringLiteral("Your account was deleted, but Pacted couldn't verify all local data was removed or save an "
                          "automatic retry receipt. Contact ")
           + contact() + QLatin1Char('.');
}

MacAccountDeletionControl::MacAccountDeletionControl(Style style, MacStore &store, AuthManager &auth,
                                                     MacDeletionLocalData &local,
                                                     MacAccountDeletionRequestCoordinator &coordinator,
                                                     MacDeletionCleanupReceiptStore &receipts, QWidget *parent)
    : QWidget(parent), m_style(style), m_store(store), m_auth(&auth), m_local(local), m_coordinator(coordinator),
      m_receipts(receipts)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    m_button = new SignInTextButton(QStringLiteral("Delete account"), ds::Token::textMuted, this);
    m_button->setObjectName(style == Style::settings ? QStringLiteral("settings.deleteAccount")
                                                     : QStringLiteral("access.deleteAccount"));
    m_button->setAccessibleDescription(QStringLiteral("Permanently deletes your account and data"));
    m_button->setFont(ds::sans(style == Style::settings ? 11.5 : 13, QFont::Medium));
    if (style == Style::settings)
        m_button->setMinimumHeight(28);
    m_errorLine = new TintedLabel(ds::sans(12), ds::Token::terracotta, this);
    m_errorLine->setWordWrap(true);
    column->addWidget(m_button, 0, Qt::AlignLeft);
    column->addWidget(m_errorLine);
    connect(m_button, &QAbstractButton::clicked, this, &MacAccountDeletionControl::requestDeletion);
    connect(&m_coordinator, &MacAccountDeletionRequestCoordinator::activeRequestChanged, this,
            &MacAccountDeletionControl::refresh);
    refresh();
}

void MacAccountDeletionControl::refresh()
{
    const bool busy = m_coordinator.hasActiveRequest();
    m_button->setText(busy ? QStringLiteral("Deleting account…") : QStringLiteral("Delete account"));
    m_button->setEnabled(!busy);
    m_button->updateGeometry();
    m_errorLine->setText(m_error.value_or(QString()));
    m_errorLine->setVisible(m_error.has_value());
    if (m_confirmation)
        if (auto *go = m_confirmation->findChild<QWidget *>(QStringLiteral("access.signOut.confirm")))
            go->setEnabled(!busy);
}

void MacAccountDeletionControl::setError(std::optional<QString> error)
{
    m_error = std::move(error);
    refresh();
}

void MacAccountDeletionControl::show(const QString &message)
{
    if (m_auth)
        m_auth->setLastError(message);
    setError(message);
}

void MacAccountDeletionControl::requestDeletion()
{
    Analytics::track(AnalyticsEvent::settingsItemSelected, {{QStringLiteral("item"), QStringLiteral("delete_account")}});
    if (m_confirmation)
        return;
    m_confirmation = new MacSignOutGuard(
        QStringLiteral("Delete your account?"),
        QStringLiteral("This permanently deletes your Pacted account and personal notes, tasks, memories, and connected "
                       "data. Organization records may be retained under their policies. This cannot be undone."),
        QStringLiteral("Delete account permanently"), QStringLiteral("Cancel"), window());
    m_confirmation->setObjectName(QStringLiteral("access.deleteAccount.confirm"));
    m_confirmation->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_confirmation, &MacSignOutGuard::confirmed, this, [this] {
        auto running = runDeletion();
        Q_UNUSED(running);
    });
    refresh();
    m_confirmation->open();
}

void MacAccountDeletionControl::askForApple()
{
    // Linux has no native Apple prompt: the person confirms with Apple in the browser.
    m_apple = new MacSignOutGuard(QStringLiteral("Confirm with Apple"),
                                  AccountDeletionError::of(AccountDeletionError::Kind::appleReauthorizationRequired).description(),
                                  QStringLiteral("Continue with Apple"), QStringLiteral("Cancel"), window());
    m_apple->setObjectName(QStringLiteral("access.deleteAccount.apple"));
    m_apple->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_apple, &MacSignOutGuard::confirmed, this, [this] {
        QPointer<MacAccountDeletionControl> self(this);
        auto reauthorize = [](QPointer<MacAccountDeletionControl> control) -> QCoro::Task<void> {
            if (!control || !control->m_auth)
                co_return;
            QPointer<QObject> anchor(control->window());
            const bool confirmed = co_await control->m_auth->continueWithAppleOnWeb(anchor);
            if (control && confirmed)
                co_await control->runDeletion();
        };
        auto running = reauthorize(self);
        Q_UNUSED(running);
    });
    m_apple->open();
}

QCoro::Task<void> MacAccountDeletionControl::runDeletion()
{
    QPointer<MacAccountDeletionControl> self(this);
    std::optional<QUuid> account = m_auth ? m_auth->userID() : std::nullopt;
    if (!account)
        account = m_store.uid();
    if (!account) {
        setError(unidentifiedText());
        co_return;
    }
    const QUuid user = *account;
    const auto lease = m_coordinator.acquire(user);
    if (!lease) {
        setError(busyText());
        co_return;
    }
    MacAccountDeletionRequestCoordinator &coordinator = m_coordinator;
    MacDeletionCleanupReceiptStore &receipts = m_receipts;
    setError(std::nullopt);
    const bool recorded = co_await coordinator.markRequested(*lease, user, receipts);
    if (!self) {
        coordinator.release(*lease, user);
        co_return;
    }
    if (!recorded) {
        setError(noReceiptText());
        coordinator.release(*lease, user);
        co_return;
    }
    if (!co_await m_local.quarantineWidget(user))
        qCCritical(deletionLog) << "requested quarantine incomplete: widget";
    if (!self || !m_auth) {
        coordinator.release(*lease, user);
        co_return;
    }

    auto confirmationRecorded = std::make_shared<bool>(false);
    const MacAccountDeletionRequestCoordinator::Lease held = *lease;
    AuthManager::CleanupHook onConfirmed = [&coordinator, &receipts, held, user,
                                            confirmationRecorded](std::optional<QUuid> deleted) -> QCoro::Task<void> {
        *confirmationRecorded = co_await coordinator.markServerConfirmed(held, deleted.value_or(user), receipts);
    };
    auto requesting = m_auth->deleteAccount(user, onConfirmed);
    auto outcome = co_await requesting;
    if (!self) {
        coordinator.release(held, user);
        co_return;
    }

    using Kind = AccountDeletionError::Kind;
    if (outcome) {
        const QUuid deleted = outcome->deletedUserID.value_or(user);
        if (deleted == user) {
            const bool purged = co_await m_local.purge(user, true);
            if (!self) {
                coordinator.release(held, user);
                co_return;
            }
            const bool incomplete = !purged || !outcome->localAuthArtifactsPurged || !outcome->localAnalyticsArtifactsPurged;
            if (incomplete) {
                show(*confirmationRecorded ? MacAccountDeletionRequestCoordinator::retryText() : noRetryReceiptText());
            } else if (*confirmationRecorded) {
                if (!co_await receipts.clearConfirmed(user) && self)
                    show(MacAccountDeletionRequestCoordinator::retryText());
            }
            coordinator.release(held, user);
            co_return;
        }
    } else if (const auto *refusal = std::get_if<AccountDeletionError>(&outcome.error());
               refusal && refusal->kind != Kind::outcomeUnknown) {
        const bool lifted = co_await clearDeletionQuarantine(user, held);
        if (!self) {
            coordinator.release(held, user);
            co_return;
        }
        if (refusal->kind == Kind::appleReauthorizationRequired) {
            coordinator.release(held, user);
            if (lifted) {
                setError(std::nullopt);
                askForApple();
            } else {
                show(quarantineStaysText());
            }
            co_return;
        }
        show(lifted ? refusal->description() : quarantineStaysText());
        coordinator.release(held, user);
        co_return;
    }
    co_await handleUnknownOutcome(user);
    coordinator.release(held, user);
}

QCoro::Task<bool> MacAccountDeletionControl::clearDeletionQuarantine(QUuid userID,
                                                                     MacAccountDeletionRequestCoordinator::Lease lease)
{
    if (!m_coordinator.matches(lease, userID))
        co_return false;
    if (!co_await m_local.liftWidgetQuarantine(userID))
        co_return false;
    if (co_await m_coordinator.clearUnconfirmedRequest(lease, userID, m_receipts))
        co_return true;
    (void)co_await m_local.quarantineWidget(userID);
    co_return false;
}

QCoro::Task<void> MacAccountDeletionControl::handleUnknownOutcome(QUuid userID)
{
    QPointer<MacAccountDeletionControl> self(this);
    if (m_auth)
        m_auth->markAccountDeleted(userID);
    const bool purged = co_await m_local.purge(userID, false);
    if (!self)
        co_return;
    show(purged ? MacAccountDeletionRequestCoordinator::unconfirmedText() : MacAccountDeletionRequestCoordinator::retryText());
}

} // namespace pacted
