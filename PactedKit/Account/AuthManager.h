#pragma once

#include "PactedKit/Backend/BackendError.h"
#include "PactedKit/Backend/Session.h"
#include "PactedKit/Backend/ServiceFailure.h"
#include "PactedKit/Account/AccountDeletion.h"
#include "PactedKit/Session/AppleSignIn.h"
#include "PactedKit/Account/AuthAPI.h"
#include "PactedKit/Backend/PlatformError.h"

#include <QtCore/QDateTime>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QUrl>
#include <QtCore/QUuid>

#include <qcoro/qcorotask.h>
#include <tl/expected.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace pacted {

// Keeps the window of a running web sign-in alive.
struct WebAuthenticationPresenter {
    QPointer<QObject> anchor;
};

// The system browser hand-off of a web sign-in: opens `authorizeURL` and answers
// the callback URL the browser was sent to (or the failure; the person closing
// the sign-in is a failure with code 1 in a domain that names authentication).
// The application fills it with the browser and its "pacted://" URL handler.
class WebAuthenticationSession {
public:
    virtual ~WebAuthenticationSession() = default;
    virtual QCoro::Task<tl::expected<QUrl, PlatformError>> authenticate(QUrl authorizeURL, QString callbackScheme,
                                                                       bool prefersEphemeralSession,
                                                                       std::optional<WebAuthenticationPresenter> presenter) = 0;
};

// The failure of AuthManager::deleteAccount: nobody to delete, or the request's.
using AccountDeletionFailure = std::variant<CaptureAPIError, AccountDeletionError>;
QString description(const AccountDeletionFailure &failure);

// The failure of any sign-in call, as shown to the person.
using SignInFailure = std::variant<backend::BackendError, AuthAPI::Failure, PlatformError>;

// The one session manager of the process: follows the backend client's session,
// tells whether and as whom somebody is signed in, signs in, signs out and
// orchestrates account deletion. Lives on the GUI thread.
class AuthManager : public QObject {
    Q_OBJECT
public:
    enum class Phase { loading, signedOut, signedIn };
    Q_ENUM(Phase)

    static constexpr int codeResendCooldown = 60;
    static const QUrl &authCallbackURL();

    explicit AuthManager(QObject *parent = nullptr);

    Phase phase() const { return m_phase; }
    std::optional<QUuid> userID() const { return m_userID; }
    std::optional<QString> accountEmail() const { return m_accountEmail; }
    std::optional<QString> pendingEmail() const { return m_pendingEmail; }
    std::optional<QDateTime> emailCodeSentAt() const { return m_emailCodeSentAt; }
    std::optional<QString> lastError() const { return m_lastError; }
    QSet<QUuid> deletedUserIDsThisProcess() const { return m_deleted; }
    const std::optional<WebAuthenticationPresenter> &webAuthenticationPresenter() const { return m_presenter; }

    void setLastError(const std::optional<QString> &message);
    void clearError() { setLastError(std::nullopt); }

    void setWebAuthenticationSession(std::shared_ptr<WebAuthenticationSession> session) { m_web = std::move(session); }

    QCoro::Task<void> signOut();
    void markAccountDeleted(const QUuid &userID);
    using CleanupHook = std::function<QCoro::Task<void>(std::optional<QUuid>)>;
    QCoro::Task<tl::expected<AccountDeletionResult, AccountDeletionFailure>> deleteAccount(std::optional<QUuid> userID,
                                                                                           CleanupHook cleanup = {});
    void adoptSession(const backend::Session &session);
    void handleAuthEvent(backend::AuthChangeEvent event, const std::optional<backend::Session> &session);
    static QString authErrorMessage(const SignInFailure &error);

    // E-mail code sign-in.
    QCoro::Task<bool> sendCode(QString email);
    QCoro::Task<bool> verifyCode(QString email, QString code);
    int codeCooldownRemaining(const QDateTime &now) const;
    void resetCodeEntry();
    static QString normalizedEmail(const QString &typed);
    static bool isValidEmail(const QString &normalized);
    static bool isConnectivityError(const PlatformError &error);
    static bool isConnectivityError(const SignInFailure &error);
    static QString codeErrorMessage(const SignInFailure &error);
    // The ASCII digits of a typed code, in order.
    static QString codeDigits(const QString &typed);

    // Apple, Google and web sign-in.
    QCoro::Task<bool> signInWithApple(QString identityToken, QString nonce, QString authorizationCode,
                                      AppleAuthPlatform platform, std::optional<PersonNameComponents> fullName);
    QCoro::Task<bool> continueWithAppleOnWeb(QPointer<QObject> window);
    QCoro::Task<bool> signInOnWeb(QString provider, QString name, QPointer<QObject> window);
    QCoro::Task<bool> signInWithGoogle(QString idToken, QString accessToken);
    static bool isWebAuthenticationCancel(const PlatformError &error);

signals:
    void phaseChanged();
    void userIDChanged();
    void accountEmailChanged();
    void pendingEmailChanged();
    void emailCodeSentAtChanged();
    void lastErrorChanged();
    void deletedUserIDsThisProcessChanged();

private:
    void setPhase(Phase phase);
    void setUserID(const std::optional<QUuid> &id);
    void setAccountEmail(const std::optional<QString> &email);
    void setPendingEmail(const std::optional<QString> &email);
    void setEmailCodeSentAt(const std::optional<QDateTime> &at);
    void signOutLocally();

    Phase m_phase = Phase::loading;
    std::optional<QUuid> m_userID;
    std::optional<QString> m_accountEmail;
    std::optional<QString> m_pendingEmail;
    std::optional<QDateTime> m_emailCodeSentAt;
    std::optional<QString> m_lastError;
    QSet<QUuid> m_deleted;
    std::optional<WebAuthenticationPresenter> m_presenter;
    std::shared_ptr<WebAuthenticationSession> m_web;
};

} // namespace pacted
