#pragma once

#include "PactedKit/Account/AuthManager.h"

#include <QtCore/QString>
#include <QtCore/QUrl>

#include <qcoro/qcorotask.h>
#include <tl/expected.hpp>

#include <memory>

namespace pacted {

// Google sign-in for an installed application: OAuth 2.0 authorization code with
// PKCE (S256) in the system browser, then the code exchanged for Google's ID
// token and access token, which the session manager hands to the backend.
class GoogleSignInClient {
public:
    struct Options {
        QString clientID; // the application's Google client id (a build setting)
        QUrl authorizeEndpoint = QUrl(QStringLiteral("https://accounts.google.com/o/oauth2/v2/auth"));
        QUrl tokenEndpoint = QUrl(QStringLiteral("https://oauth2.googleapis.com/token"));
        QUrl redirectURI = QUrl(QStringLiteral("pacted://auth/google"));
    };
    struct Tokens {
        QString idToken;
        QString accessToken;
    };

    GoogleSignInClient(Options options, std::shared_ptr<WebAuthenticationSession> browser);

    // The authorize page for one attempt (state and challenge included).
    QUrl authorizeURL(const QString &state, const QString &codeChallenge) const;
    static QString codeChallenge(const QString &verifier);
    static QString randomURLSafe(int bytes);

    QCoro::Task<tl::expected<Tokens, PlatformError>> authorize();
    // The whole sign-in: authorize, then AuthManager::signInWithGoogle. The
    // client's own failures are written into `lastError`; closing the browser
    // sets no message.
    QCoro::Task<bool> signIn(AuthManager &manager);

private:
    Options m_options;
    std::shared_ptr<WebAuthenticationSession> m_browser;
};

} // namespace pacted
