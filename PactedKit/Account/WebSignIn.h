#pragma once

#include "PactedKit/Account/AuthManager.h"

#include <QtCore/QObject>
#include <QtCore/QUrl>

#include <functional>
#include <memory>

namespace pacted {

// Web sign-in in the system browser: opens the authorize page and waits for the
// browser to come back to "pacted://auth/callback". The application's URL
// hand-off passes every "pacted://auth/..." URL it receives to
// deliverCallback(); a new sign-in, or cancel(), ends a waiting one as cancelled.
class SystemBrowserWebAuthenticationSession final : public QObject, public WebAuthenticationSession {
    Q_OBJECT
public:
    using Opener = std::function<bool(const QUrl &)>;
    // `opener` defaults to the desktop's URL handler.
    explicit SystemBrowserWebAuthenticationSession(Opener opener = {}, QObject *parent = nullptr);

    QCoro::Task<tl::expected<QUrl, PlatformError>> authenticate(QUrl authorizeURL, QString callbackScheme,
                                                               bool prefersEphemeralSession,
                                                               std::optional<WebAuthenticationPresenter> presenter) override;

    // True when the URL was the awaited callback.
    bool deliverCallback(const QUrl &url);
    void cancel();

    static PlatformError cancelledError();

signals:
    void finished();

private:
    Opener m_opener;
    QString m_scheme;
    bool m_waiting = false;
    std::optional<tl::expected<QUrl, PlatformError>> m_result;
};

// Native Sign in with Apple: asks the system for an Apple credential. This
// platform has none; its provider answers that the request cannot be made, and
// tests drive the manager's native path through a provider of their own.
struct AppleCredential {
    QString identityToken;
    QString authorizationCode;
    std::optional<PersonNameComponents> fullName;
};

class AppleAuthorizationProvider {
public:
    virtual ~AppleAuthorizationProvider() = default;
    // `hashedNonce` is the SHA-256 of the raw nonce, in lower-case hex.
    virtual QCoro::Task<tl::expected<AppleCredential, PlatformError>> requestAuthorization(QString hashedNonce) = 0;
};

class UnavailableAppleAuthorizationProvider final : public AppleAuthorizationProvider {
public:
    QCoro::Task<tl::expected<AppleCredential, PlatformError>> requestAuthorization(QString hashedNonce) override;
};

// Runs a native Apple sign-in through a provider: makes the raw nonce, asks the
// provider with its hash, and hands the credential to the session manager. The
// screen's own failure (no credential) is written into `lastError`.
QCoro::Task<bool> signInWithAppleProvider(AuthManager &manager, AppleAuthorizationProvider &provider);
QString randomNonce();
QString sha256Hex(const QString &text);

} // namespace pacted
