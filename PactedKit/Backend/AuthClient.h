#pragma once

// The authentication part of the backend client (GoTrue under /auth/v1).
//
// Sign-in routes: e-mail one-time code (send, verify by code or token hash),
// identity-token sign-in (Apple with its raw nonce, Google with its access
// token), and web OAuth with PKCE (authorize URL, then code exchange from the
// callback URL). Every session the service hands out is written to the session
// storage under the storage key and announced on `authStateChanged`, in order.
//
// Events: InitialSession (once, with the stored session or none, on the first
// turn of the event loop after construction), SignedIn (OTP verification,
// id-token sign-in, code exchange), TokenRefreshed (every successful refresh),
// SignedOut (sign-out, and a refresh the service refused), UserUpdated (user()
// of the signed-in user when its data changed), PasswordRecovery (a "recovery"
// verification).
//
// Refresh: single-flight (concurrent callers share one request). A refusal by
// the service (4xx) removes the stored session and emits SignedOut; a transport
// failure or a 5xx keeps the session. With auto refresh on, the session is
// refreshed `autoRefreshMarginSecs` before it expires, and a failed automatic
// refresh is retried after 1, 2, 4 ... up to 30 seconds while a session exists.

#include <QtCore/QObject>
#include <QtCore/QUrl>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "PactedKit/Backend/BackendError.h"
#include "PactedKit/Backend/Session.h"
#include "PactedKit/Support/Clock.h"

namespace pacted::backend {

class BackendClient;
class RefreshFlight;

class AuthClient : public QObject {
    Q_OBJECT
public:
    explicit AuthClient(BackendClient *client);
    ~AuthClient() override;

    // The stored session, read now from the storage; never refreshed, no network.
    // None when nothing is stored, the value does not read as a session, or the
    // storage refuses.
    std::optional<Session> currentSession() const;
    // The stored session, refreshed first when it expires within the expiry
    // margin. AuthError SessionMissing when none is stored.
    QCoro::Task<Result<Session>> session();
    // Refreshes with the stored session's refresh token (SessionMissing without one).
    QCoro::Task<Result<Session>> refreshSession();
    // Refreshes with the given refresh token.
    QCoro::Task<Result<Session>> refreshSession(const QString &refreshToken);

    // POST /otp {"email", "data": {}, "create_user", "code_challenge", "code_challenge_method"}.
    QCoro::Task<Result<void>> signInWithOtp(const QString &email, bool createUser = true);
    // POST /verify {"email", "token", "type"} -> signs in when the answer has a session.
    QCoro::Task<Result<AuthResponse>> verifyOtp(const QString &email, const QString &token,
                                                const QString &type = QStringLiteral("email"));
    // POST /verify {"token_hash", "type"}.
    QCoro::Task<Result<AuthResponse>> verifyTokenHash(const QString &tokenHash,
                                                      const QString &type = QStringLiteral("email"));
    // POST /token?grant_type=id_token {"provider", "id_token", "access_token"?, "nonce"?}.
    QCoro::Task<Result<Session>> signInWithIdToken(const QString &provider, const QString &idToken,
                                                   const std::optional<QString> &accessToken = std::nullopt,
                                                   const std::optional<QString> &nonce = std::nullopt);

    // The authorize page for a web sign-in:
    // <auth>/authorize?provider=..&redirect_to=..&scopes=..&code_challenge=..&code_challenge_method=s256
    // It stores a fresh PKCE code verifier under storage key + "-code-verifier".
    Result<QUrl> oauthSignInUrl(const QString &provider, const QUrl &redirectTo = {},
                                const QString &scopes = {},
                                const QList<QPair<QString, QString>> &queryParams = {});
    // POST /token?grant_type=pkce {"auth_code", "code_verifier"}; removes the verifier.
    QCoro::Task<Result<Session>> exchangeCodeForSession(const QString &authCode);
    // Completes a web sign-in from its callback URL: an "error" / "error_description"
    // in the query or fragment fails with InvalidCallback (the service's text as
    // message); a "code" is exchanged.
    QCoro::Task<Result<Session>> sessionFromCallbackUrl(const QUrl &url);

    // POST /logout?scope=global|local|others with the session's token. The
    // local session is removed and SignedOut emitted in every case but
    // "others" (also when the service cannot be reached); a 401, 403 or 404 of
    // the service counts as success; other failures are returned after the
    // local sign-out.
    QCoro::Task<Result<void>> signOut(SignOutScope scope = SignOutScope::Global);

    // GET /user with the given token or the (valid) session's.
    QCoro::Task<Result<User>> user(const std::optional<QString> &jwt = std::nullopt);

    // Stops and restarts the automatic refresh timer.
    void startAutoRefresh();
    void stopAutoRefresh();

    QString codeVerifierKey() const;

signals:
    void authStateChanged(pacted::backend::AuthChangeEvent event, std::optional<pacted::backend::Session> session);

private:
    QCoro::Task<Result<nlohmann::json>> call(QByteArray method, QString path,
                                             QList<QPair<QString, QString>> query, nlohmann::json body,
                                             std::optional<QString> jwt);
    QCoro::Task<Result<Session>> runRefresh(QString refreshToken);
    Result<Session> adoptSessionAnswer(const nlohmann::json &answer, AuthChangeEvent event);
    AuthResponse adoptVerification(const nlohmann::json &answer, const QString &type);
    void saveSession(const Session &session);
    void removeSession();
    void emitEvent(AuthChangeEvent event, const std::optional<Session> &session);
    void scheduleAutoRefresh(std::optional<qint64> delayMs = std::nullopt);
    void autoRefreshTick();
    qint64 nowSecs() const;

    BackendClient *m_client;
    std::shared_ptr<RefreshFlight> m_flight;
    pacted::TimerHandle m_autoTimer;
    bool m_autoRefresh = false;
    int m_autoRetries = 0;
};

} // namespace pacted::backend
