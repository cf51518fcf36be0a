#pragma once

// The account side of the application in one place: web and Google sign-in
// with their browser hand-off, the window's sign-out door, the deletion's local
// data and the launch-time deletion recovery, and the sign-in screen the
// window's root shows while nobody is signed in.

#include "Pacted/Account/AccountDeletionCoordinator.h"
#include "Pacted/Account/MacSignInServices.h"
#include "Pacted/Account/MacSignOutDoor.h"

#include <QtCore/QObject>

#include <memory>

class QWidget;

namespace pacted {

class AuthManager;
class MacAppState;
class MacStore;

class MacAccountServices : public QObject
{
    Q_OBJECT
public:
    MacAccountServices(AuthManager &auth, MacStore &store, QObject *parent = nullptr);
    ~MacAccountServices() override;

    MacSignInServices &signIn() { return *m_signIn; }
    MacSignOutDoorHost &signOutDoor() { return *m_door; }
    MacDeletionLocalData &deletionData() { return *m_deletionData; }

    // pacted://auth/... links from the single-instance hand-off.
    bool handleLink(const QUrl &link) { return m_signIn->handleLink(link); }
    // The window's sign-out questions and failures appear over it.
    void attachWindow(QWidget &window);
    QWidget *makeSignInView();
    // Opens the "Report a problem" sheet over `window` for the app state's pending request.
    void followBugReports(MacAppState &appState, QWidget &window);
    // Once at launch; the session's message tells the person when it is false.
    QCoro::Task<bool> recoverPendingDeletions();

private:
    AuthManager &m_auth;
    MacStore &m_store;
    std::unique_ptr<MacSignInServices> m_signIn;
    std::unique_ptr<MacStoreSignOutPort> m_doorPort;
    std::unique_ptr<MacSignOutDoorHost> m_door;
    std::unique_ptr<MacStoreDeletionLocalData> m_deletionData;
};

} // namespace pacted
