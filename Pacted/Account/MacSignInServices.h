#pragma once

// The desktop's side of web and Google sign-in: the system browser opens the
// authorize page, and the "pacted://auth/..." link the browser is sent back to
// reaches the running app through the single-instance hand-off, which gives it
// to handleLink(). Google uses OAuth 2.0 with PKCE in that same browser.

#include "Pacted/Account/MacSignInModel.h"
#include "PactedKit/Account/WebSignIn.h"

#include <QtCore/QObject>
#include <QtCore/QUrl>

#include <memory>

namespace pacted {

class AuthManager;

class MacSignInServices : public QObject
{
    Q_OBJECT
public:
    // `opener` defaults to the desktop's URL handler.
    explicit MacSignInServices(AuthManager &auth, SystemBrowserWebAuthenticationSession::Opener opener = {},
                               GoogleSignInClient::Options google = defaultGoogleOptions(), QObject *parent = nullptr);

    static GoogleSignInClient::Options defaultGoogleOptions();
    // True for a "pacted://auth/..." link, which is given to the waiting sign-in.
    static bool isAuthLink(const QUrl &link);
    bool handleLink(const QUrl &link);

    MacSignInModel::Providers providers() const;
    // The window a sign-in is presented from: the active window, else the first
    // visible top-level window, else none.
    static QPointer<QObject> presentingWindow();

    SystemBrowserWebAuthenticationSession &browser() const { return *m_browser; }

private:
    std::shared_ptr<SystemBrowserWebAuthenticationSession> m_browser;
    std::shared_ptr<GoogleSignInClient> m_google;
};

} // namespace pacted
