#include "Pacted/Account/MacAccountServices.h"

#include "Pacted/Account/FeedbackAppStateSource.h"
#include "Pacted/Account/MacFeedbackComposer.h"

#include "Pacted/Account/MacPushNotificationService.h"
#include "Pacted/Account/MacSignInView.h"
#include "Pacted/Account/MacSignOutGuard.h"
#include "Pacted/AppState/MacAppState.h"
#include "PactedKit/Account/AuthManager.h"
#include "PactedKit/Support/Settings.h"


namespace pacted {

MacAccountServices::MacAccountServices(AuthManager &auth, MacStore &store, QObject *parent)
    : QObject(parent), m_auth(auth), m_store(store), m_signIn(std::make_unique<MacSignInServices>(auth)),
      m_doorPort(std::make_unique<MacStoreSignOutPort>(store)),
      m_deletionData(std::make_unique<MacStoreDeletionLocalData>(store))
{
    auto &deletions = MacAccountDeletionRequestCoordinator::shared();
    MacSignOutDoorHost::Hooks hooks;
    hooks.deletionActive = [&deletions] { return deletions.hasActiveRequest(); };
    hooks.unbindPush = [] { return MacPushNotificationService::shared().signOutRegistration(); };
    m_door = std::make_unique<MacSignOutDoorHost>(auth, *m_doorPort, hooks);
    connect(&deletions, &MacAccountDeletionRequestCoordinator::activeRequestChanged, m_door.get(),
            &MacSignOutDoorHost::deletionActivityChanged);
    // Push follows the signed-in account; this desktop never receives pushes itself.
    auto followUser = [this] {
        auto &push = MacPushNotificationService::shared();
        if (const auto user = m_auth.userID())
            push.bindAccount(*user, SettingsStore::standard());
        else if (push.activeUserID())
            push.resetForSignedOut();
    };
    connect(&auth, &AuthManager::userIDChanged, this, followUser);
    followUser();
}

MacAccountServices::~MacAccountServices() = default;

void MacAccountServices::attachWindow(QWidget &window) { new MacSignOutDoorPresenter(*m_door, &window); }

QWidget *MacAccountServices::makeSignInView()
{
    return new MacSignInView(m_auth, DistributionChannel::current(), m_signIn->providers());
}

void MacAccountServices::followBugReports(MacAppState &appState, QWidget &window)
{
    QPointer<QWidget> host(&window);
    auto open = [this, &appState, host] {
        const auto request = appState.pendingBugReport();
        if (!request || !host || host->findChild<MacFeedbackComposer *>())
            return;
        auto services = MacFeedbackComposerModel::Services::standard();
        MacAppState *state = &appState;
        MacStore *store = &m_store;
        services.appState = [state, store] { return feedbackAppState(*state, *store); };
        MacFeedbackComposerModel::Inputs inputs{request->trigger, request->contextSurface, std::nullopt};
        auto *sheet = new MacFeedbackComposer(m_store, inputs, services, host);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        // Closing the sheet settles the request.
        connect(sheet, &QDialog::finished, state, [state] { state->setPendingBugReport(std::nullopt); });
        sheet->present();
    };
    connect(&appState, &MacAppState::changed, this, [open](const QByteArray &property) {
        if (property == "pendingBugReport")
            open();
    });
}

QCoro::Task<bool> MacAccountServices::recoverPendingDeletions()
{
    co_return co_await MacAccountDeletionRequestCoordinator::recoverPendingDeletions(
        *m_deletionData, m_auth, MacDeletionCleanupReceiptStore::shared());
}

} // namespace pacted
