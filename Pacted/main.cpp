#include "Pacted/Account/MacAccountServices.h"
#include "Pacted/App/InstanceHandoff.h"
#include "Pacted/App/MacMenuBar.h"
#include "Pacted/AppState/MacCommands.h"
#include "Pacted/App/MenuBarExtra.h"
#include "Pacted/App/PactedMacApp.h"
#include "Pacted/App/RootView.h"
#include "Pacted/AppState/MacAppState.h"
#include "Pacted/MacMainWindow.h"
#include "Pacted/DesignSystem/Theme.h"
#include "Pacted/Shell/DisabledModules.h"
#include "Pacted/Shell/RootWindow.h"
#include "Pacted/Shell/Sidebar.h"
#include "Pacted/Shell/SurfaceDetail.h"
#include "Pacted/SyncStatus/MacSyncNavigationIdentity.h"
#include "Pacted/SyncStatus/MacSyncReviewSheet.h"
#include "Pacted/SyncStatus/MacSyncStatusHost.h"
#include "Pacted/SyncStatus/MacSyncStatusModel.h"
#include "Platform/Reachability/Reachability.h"
#include "Pacted/Shell/SidebarPresentation.h"
#include "Pacted/Shell/ShellAppState.h"
#include "Pacted/Store/MacStore.h"
#include "PactedKit/Account/AuthManager.h"

#include <QtWidgets/QVBoxLayout>
#include <QtNetwork/QSslCertificate>
#include <QtNetwork/QSslConfiguration>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenuBar>

namespace {

// Development runs (`./x run`) name the local authority that signed the local
// service's certificate; it is trusted only when a run names it explicitly.
void trustDevelopmentAuthority()
{
    const QString caFile = qEnvironmentVariable("PACTED_DEV_CA_FILE");
    if (caFile.isEmpty())
        return;
    auto ssl = QSslConfiguration::defaultConfiguration();
    ssl.addCaCertificates(QSslCertificate::fromPath(caFile));
    QSslConfiguration::setDefaultConfiguration(ssl);
}

// Development runs (`./x run`) hand over a one-time e-mail code for their
// local account; it is used only together with the local authority above and
// only while nobody is signed in.
void signInForDevelopment(pacted::AuthManager &auth)
{
    const QString email = qEnvironmentVariable("PACTED_DEV_SIGN_IN_EMAIL");
    const QString code = qEnvironmentVariable("PACTED_DEV_SIGN_IN_CODE");
    qunsetenv("PACTED_DEV_SIGN_IN_CODE");
    if (email.isEmpty() || code.isEmpty() || qEnvironmentVariable("PACTED_DEV_CA_FILE").isEmpty())
        return;
    if (auth.phase() == pacted::AuthManager::Phase::signedIn)
        return;
    auto verifying = auth.verifyCode(email, code);
    Q_UNUSED(verifying);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pacted"));
    QApplication::setOrganizationDomain(QStringLiteral("pacted.app"));
    QApplication::setApplicationVersion(QStringLiteral(PACTED_VERSION));

    // A second launch hands its pacted:// links to the running one and ends.
    const QList<QUrl> links = pacted::InstanceHandoff::linksIn(QApplication::arguments().mid(1));
    pacted::InstanceHandoff handoff;
    if (!handoff.listen())
        return pacted::InstanceHandoff::handToRunning(links) ? 0 : 1;

    trustDevelopmentAuthority();
    pacted::PactedMacApp pactedApp;
    pactedApp.start();
    // A route parked by a link, a command or the tray opens in the window.
    pacted::MacAppState &appState = *pactedApp.appState();
    QObject::connect(&handoff, &pacted::InstanceHandoff::linkReceived, &pactedApp, &pacted::PactedMacApp::openLink);
    // Sign-in callbacks come back from the browser as pacted://auth/... links.
    pacted::MacAccountServices account(*pactedApp.auth(), *pactedApp.store());
    QObject::connect(&handoff, &pacted::InstanceHandoff::linkReceived, &account, &pacted::MacAccountServices::handleLink);
    auto recovering = account.recoverPendingDeletions();
    for (const QUrl &link : links)
        pactedApp.openLink(link);

    const auto openPending = [&appState] { appState.consumePendingRoute(true); };
    QObject::connect(&appState, &pacted::MacAppState::changed, &appState, [openPending](const QByteArray &property) {
        if (property == "pendingRoute")
            QMetaObject::invokeMethod(QCoreApplication::instance(), openPending, Qt::QueuedConnection);
    });

    const pacted::ui::Environment environment = pactedApp.environment();
    pacted::MacMainWindow window(environment.settings);
    pacted::MacShellAppStateBridge shellState(appState);
    // Every sign-out passes the window's door; the sign-in screen shows while nobody is signed in.
    account.attachWindow(window);
    account.followBugReports(appState, window);
    pacted::MacRootView::Screens screens;
    screens.signedOut = [&account] { return account.makeSignInView(); };
    pacted::MacMenuBar *menuBar = nullptr;
    screens.shell = [&] {
        auto *shell = new pacted::RootWindow(*pactedApp.store(), shellState, *environment.settings, *environment.clock);
        new pacted::MacSidebarModuleVisibilityDriver(*pactedApp.store(), appState, shell);
        // The sync status: a banner in the header lane, the account's identity at the sidebar's foot.
        auto *syncStatus = new pacted::MacSyncStatusModel(*pactedApp.store(), pacted::Reachability::shared(),
                                                          *environment.clock, shell);
        shell->splitView()->detail()->syncSlot()->layout()->addWidget(new pacted::MacSyncStatusHost(*syncStatus));
        shell->splitView()->sidebar()->syncSlot()->addWidget(new pacted::MacSyncNavigationIdentity(syncStatus));
        // The menu names the sidebar command after the committed state.
        QObject::connect(&shell->presentation(), &pacted::MacShellSidebarPresentation::changed, shell,
                         [&menuBar, shell, open = shell->presentation().isCommittedOpen()]() mutable {
                             const bool now = shell->presentation().isCommittedOpen();
                             if (now == open || !menuBar)
                                 return;
                             open = now;
                             menuBar->scheduleRebuild();
                         });
        if (environment.theme)
            QObject::connect(environment.theme, &pacted::ds::Theme::accessibilityChanged, shell,
                             [shell] { shell->presentation().setReduceMotion(pacted::ds::reduceMotion()); });
        return shell;
    };
    window.setCentralWidget(new pacted::MacRootView(*pactedApp.auth(), *pactedApp.store(), appState, screens,
                                                    *environment.clock));
    pacted::MacCommandModels models;
    models.appState = &appState;
    models.calendarAllowedForAccount = [&pactedApp, &appState] {
        const auto scope = pactedApp.store()->accountScope();
        return scope && pactedApp.auth()->userID() == scope->userID
               && !appState.appConfiguration().isGateOff(pacted::ModuleGate::calendar);
    };
    // The View menu's sidebar command acts on the shell of the window, when it shows.
    const auto focusedCommands = [&window] {
        pacted::MacFocusedCommands focused;
        if (auto *shell = window.findChild<pacted::RootWindow *>()) {
            QPointer<pacted::RootWindow> guarded(shell);
            focused.sidebar = pacted::MacFocusedCommands::Sidebar{
                shell->presentation().isCommittedOpen(), [guarded] {
                    if (guarded)
                        guarded->presentation().toggle(pacted::MacShellSidebarOpenReason::command);
                }};
        }
        return focused;
    };
    pacted::MacMenuBar menus(window.menuBar(), std::move(models), focusedCommands);
    menuBar = &menus;

    pacted::MenuBarExtra tray({[&window] {
                                   window.show();
                                   window.raise();
                                   window.activateWindow();
                               },
                               [&appState] { appState.setPendingRoute(pacted::MacRoute::of(pacted::MacRoute::Kind::capture)); },
                               [] { QCoreApplication::quit(); }});
    if (appState.pendingRoute())
        openPending();
    signInForDevelopment(*pactedApp.auth());
    window.show();
    return app.exec();
}
