#include "PactedKit/Account/AuthManager.h"

#include "PactedKit/Backend/AuthClient.h"
#include "PactedKit/Config/PactedConfig.h"
#include "PactedKit/Session/SessionSignal.h"
#include "PactedKit/Session/Supa.h"
#include "PactedKit/Support/UuidText.h"
#include "PactedKit/Support/Settings.h"

#include <cmath>

namespace pacted {

QString description(const AccountDeletionFailure &failure)
{
    if (auto e = std::get_if<CaptureAPIError>(&failure))
        return e->description();
    return std::get<AccountDeletionError>(failure).description();
}

const QUrl &AuthManager::authCallbackURL()
{
    static const QUrl url(QStringLiteral("pacted://auth/callback"));
    return url;
}

AuthManager::AuthManager(QObject *parent) : QObject(parent)
{
    if (const auto session = Supa::currentSession())
        adoptSession(*session);
    else
        setPhase(Phase::signedOut);
    connect(&Supa::client().auth(), &backend::AuthClient::authStateChanged, this,
            [this](backend::AuthChangeEvent event, const std::optional<backend::Session> &session) {
                handleAuthEvent(event, session);
            });
}

void AuthManager::setPhase(Phase phase)
{
    if (m_phase == phase)
        return;
    m_phase = phase;
    emit phaseChanged();
}

void AuthManager::setUserID(const std::optional<QUuid> &id)
{
    if (m_userID == id)
        return;
    m_userID = id;
    emit userIDChanged();
}

void AuthManager::setAccountEmail(const std::optional<QString> &email)
{
    if (m_accountEmail == email)
        return;
    m_accountEmail = email;
    emit accountEmailChanged();
}

void AuthManager::setPendingEmail(const std::optional<QString> &email)
{
    if (m_pendingEmail == email)
        return;
    m_pendingEmail = email;
    emit pendingEmailChanged();
}

void AuthManager::setEmailCodeSentAt(const std::optional<QDateTime> &at)
{
    if (m_emailCodeSentAt == at)
        return;
    m_emailCodeSentAt = at;
    emit emailCodeSentAtChanged();
}

void AuthManager::setLastError(const std::optional<QString> &message)
{
    if (m_lastError == message)
        return;
    m_lastError = message;
    emit lastErrorChanged();
}

void AuthManager::signOutLocally()
{
    setUserID(std::nullopt);
    setAccountEmail(std::nullopt);
    setPhase(Phase::signedOut);
}

void AuthManager::adoptSession(const backend::Session &session)
{
    const QUuid id = session.userId();
    const bool newSignIn = m_phase == Phase::signedOut || (m_phase == Phase::signedIn && m_userID != id);
    setUserID(id);
    setAccountEmail(session.user.email);
    if (newSignIn)
        SessionSignal::recordAuthenticated(uuidUpper(id), QDateTime::currentDateTimeUtc(), SettingsStore::standard());
    setPhase(Phase::signedIn);
}

void AuthManager::handleAuthEvent(backend::AuthChangeEvent event, const std::optional<backend::Session> &session)
{
    using E = backend::AuthChangeEvent;
    if (session && m_deleted.contains(session->userId())) {
        const auto current = Supa::currentSession();
        if (current && current->userId() != session->userId() && !m_deleted.contains(current->userId()))
            adoptSession(*current);
        else
            signOutLocally();
        return;
    }
    switch (event) {
    case E::InitialSession:
    case E::SignedIn:
    case E::TokenRefreshed:
    case E::UserUpdated:
        if (session)
            adoptSession(*session);
        break;
    case E::SignedOut:
        signOutLocally();
        break;
    default:
        break;
    }
}

QCoro::Task<void> AuthManager::signOut()
{
    QPointer<AuthManager> self(this);
    const auto signedOutOwner = Supa::currentUserID();
    (void)co_await Supa::client().auth().signOut(backend::SignOutScope::Global);
    if (!self)
        co_return;
    // The stored session goes even when the service could not be told: an
    // offline sign-out must not sign the person back in at the next launch.
    if (signedOutOwner && Supa::currentUserID() == signedOutOwner)
        (void)Supa::storage().removeValue(Supa::storageKey());
    setUserID(std::nullopt);
    setAccountEmail(std::nullopt);
    setPendingEmail(std::nullopt);
    setEmailCodeSentAt(std::nullopt);
    AppleDisplayName::clear(SettingsStore::standard());
    setPhase(Phase::signedOut);
}

void AuthManager::markAccountDeleted(const QUuid &userID)
{
    if (!m_deleted.contains(userID)) {
        m_deleted.insert(userID);
        emit deletedUserIDsThisProcessChanged();
    }
    Supa::fenceDeletedOwner(userID);
    if (m_userID == userID)
        signOutLocally();
}

QCoro::Task<tl::expected<AccountDeletionResult, AccountDeletionFailure>>
AuthManager::deleteAccount(std::optional<QUuid> userID, CleanupHook cleanup)
{
    using Result = tl::expected<AccountDeletionResult, AccountDeletionFailure>;
    QPointer<AuthManager> self(this);
    setLastError(std::nullopt);
    std::optional<QUuid> target = userID ? userID : m_userID;
    if (!target)
        target = Supa::currentUserID();
    if (!target)
        co_return Result(tl::unexpect, AccountDeletionFailure(CaptureAPIError::unauthorized()));

    auto sent = co_await deleteAccountRequest(target);
    if (!sent)
        co_return Result(tl::unexpect, AccountDeletionFailure(sent.error()));
    if (!self)
        co_return AccountDeletionResult{target, false, false};

    markAccountDeleted(*target);
    if (cleanup)
        co_await cleanup(target);
    const QString idText = uuidUpper(*target);
    const bool spoolPurged = AnalyticsPurges::eventSpoolPurge ? AnalyticsPurges::eventSpoolPurge(idText) : true;
    const bool stagePurged = AnalyticsPurges::habitBuilderStagePurge ? AnalyticsPurges::habitBuilderStagePurge(idText) : true;
    const LocalAuthArtifactPurgeResult purge = Supa::purgeLocalAuthArtifacts(*target);
    if (!self)
        co_return AccountDeletionResult{target, purge.failedCount == 0, spoolPurged && stagePurged};

    const auto current = Supa::currentSession();
    if (current && current->userId() != *target && !m_deleted.contains(current->userId())) {
        adoptSession(*current);
    } else if (!m_userID || *m_userID == *target) {
        signOutLocally();
    }
    setPendingEmail(std::nullopt);
    setEmailCodeSentAt(std::nullopt);
    co_return AccountDeletionResult{target, purge.failedCount == 0, spoolPurged && stagePurged};
}

QString AuthManager::authErrorMessage(const SignInFailure &error)
{
    if (auto backendError = std::get_if<backend::BackendError>(&error)) {
        if (auto auth = backendError->as<backend::AuthError>(); auth && auth->kind == backend::AuthError::Kind::Api) {
            const QString text = auth->message;
            if (text.contains(QLatin1String("magic link email"), Qt::CaseInsensitive)
                || text.contains(QLatin1String("confirmation email"), Qt::CaseInsensitive))
                return QStringLiteral("Could not send your sign-in code. Check the address and try again.");
            return text;
        }
        return backendError->description();
    }
    if (auto api = std::get_if<AuthAPI::Failure>(&error))
        return AuthAPI::description(*api);
    return std::get<PlatformError>(error).description;
}

QString AuthManager::normalizedEmail(const QString &typed) { return typed.trimmed().toLower(); }

bool AuthManager::isValidEmail(const QString &address)
{
    const QStringList parts = address.split(QLatin1Char('@'), Qt::KeepEmptyParts);
    if (parts.size() != 2 || parts[0].isEmpty() || parts[1].isEmpty())
        return false;
    if (!parts[1].contains(QLatin1Char('.')))
        return false;
    return !address.contains(QLatin1Char(' '));
}

int AuthManager::codeCooldownRemaining(const QDateTime &now) const
{
    if (!m_emailCodeSentAt)
        return 0;
    const double remaining = codeResendCooldown - double(m_emailCodeSentAt->msecsTo(now)) / 1000.0;
    const double ceiling = std::ceil(remaining);
    return ceiling >= 1 ? int(ceiling) : 0;
}

void AuthManager::resetCodeEntry()
{
    setPendingEmail(std::nullopt);
    setEmailCodeSentAt(std::nullopt);
    setLastError(std::nullopt);
}

QString AuthManager::codeDigits(const QString &typed)
{
    QString digits;
    for (QChar c : typed) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits.append(c);
    }
    return digits;
}

bool AuthManager::isConnectivityError(const PlatformError &error)
{
    static const QSet<int> codes{-1009, -1005, -1001, -1003, -1004, -1006, -1018, -1020, -1200, -1019};
    if (error.isURLLoadingError())
        return codes.contains(error.code);
    if (error.underlying)
        return isConnectivityError(*error.underlying);
    return false;
}

bool AuthManager::isConnectivityError(const SignInFailure &error)
{
    if (auto b = std::get_if<backend::BackendError>(&error))
        return isConnectivityError(platformErrorFrom(*b));
    if (auto api = std::get_if<AuthAPI::Failure>(&error)) {
        if (auto p = std::get_if<PlatformError>(api))
            return isConnectivityError(*p);
        return false;
    }
    return isConnectivityError(std::get<PlatformError>(error));
}

QString AuthManager::codeErrorMessage(const SignInFailure &error)
{
    return isConnectivityError(error) ? QStringLiteral("Couldn't connect. Try again.")
                                      : QStringLiteral("That code is invalid or expired. Request a new one and try again.");
}

QCoro::Task<bool> AuthManager::sendCode(QString email)
{
    QPointer<AuthManager> self(this);
    setLastError(std::nullopt);
    const QString address = normalizedEmail(email);
    if (!isValidEmail(address)) {
        setLastError(QStringLiteral("Enter a valid email address."));
        co_return false;
    }
    const int remaining = codeCooldownRemaining(QDateTime::currentDateTimeUtc());
    if (m_pendingEmail == address && remaining > 0) {
        setLastError(QStringLiteral("You can request another code in %1 seconds.").arg(remaining));
        co_return false;
    }
    if (!AppConfig::apiBaseURL()) {
        auto sent = co_await Supa::client().auth().signInWithOtp(address, true);
        if (!self)
            co_return false;
        if (!sent) {
            setLastError(authErrorMessage(SignInFailure(sent.error())));
            co_return false;
        }
    } else {
        auto sent = co_await AuthAPI::sendCode(address);
        if (!self)
            co_return false;
        if (!sent) {
            setLastError(AuthAPI::description(sent.error()));
            co_return false;
        }
    }
    setPendingEmail(address);
    setEmailCodeSentAt(QDateTime::currentDateTimeUtc());
    co_return true;
}

QCoro::Task<bool> AuthManager::verifyCode(QString email, QString code)
{
    QPointer<AuthManager> self(this);
    setLastError(std::nullopt);
    const QString address = normalizedEmail(email);
    const QString digits = codeDigits(code);
    if (digits.size() != 6) {
        setLastError(QStringLiteral("Enter the six-digit code from your email."));
        co_return false;
    }
    auto first = co_await Supa::client().auth().verifyOtp(address, digits, QStringLiteral("email"));
    if (!self)
        co_return false;
    if (!first) {
        const SignInFailure firstError(first.error());
        if (!AppConfig::apiBaseURL()) {
            setLastError(codeErrorMessage(firstError));
            co_return false;
        }
        const auto hash = co_await AuthAPI::reviewCode(address, digits);
        if (!self)
            co_return false;
        if (!hash) {
            setLastError(codeErrorMessage(firstError));
            co_return false;
        }
        auto second = co_await Supa::client().auth().verifyTokenHash(*hash, QStringLiteral("email"));
        if (!self)
            co_return false;
        if (!second) {
            setLastError(codeErrorMessage(firstError));
            co_return false;
        }
    }
    setPendingEmail(std::nullopt);
    setEmailCodeSentAt(std::nullopt);
    co_return true;
}

QCoro::Task<bool> AuthManager::signInWithApple(QString identityToken, QString nonce, QString authorizationCode,
                                               AppleAuthPlatform platform,
                                               std::optional<PersonNameComponents> fullName)
{
    QPointer<AuthManager> self(this);
    setLastError(std::nullopt);
    auto session = co_await Supa::client().auth().signInWithIdToken(QStringLiteral("apple"), identityToken,
                                                                    std::nullopt, nonce);
    if (!self)
        co_return false;
    if (!session) {
        setLastError(QStringLiteral("Couldn't continue with Apple. ") + authErrorMessage(SignInFailure(session.error())));
        co_return false;
    }
    adoptSession(*session);
    const auto name = AppleDisplayName::format(fullName);
    AppleDisplayName::store(name, SettingsStore::standard());
    (void)co_await AuthAPI::sendAppleCredential(authorizationCode, platform, session->accessToken, name);
    co_return true;
}

QCoro::Task<bool> AuthManager::continueWithAppleOnWeb(QPointer<QObject> window)
{
    co_return co_await signInOnWeb(QStringLiteral("apple"), QStringLiteral("Apple"), window);
}

QCoro::Task<bool> AuthManager::signInOnWeb(QString provider, QString name, QPointer<QObject> window)
{
    QPointer<AuthManager> self(this);
    setLastError(std::nullopt);
    if (window)
        m_presenter = WebAuthenticationPresenter{window};
    else
        m_presenter.reset();
    auto fail = [&](const std::optional<SignInFailure> &error) {
        if (error && !(std::holds_alternative<PlatformError>(*error)
                       && isWebAuthenticationCancel(std::get<PlatformError>(*error))))
            setLastError(QStringLiteral("Couldn't continue with ") + name + QStringLiteral(". ") + authErrorMessage(*error));
        m_presenter.reset();
        return false;
    };
    auto url = Supa::client().auth().oauthSignInUrl(provider, authCallbackURL());
    if (!url)
        co_return fail(SignInFailure(url.error()));
    if (!m_web)
        co_return fail(SignInFailure(PlatformError::url(URLErrorCode::unsupportedURL,
                                                        QStringLiteral("Web sign-in is not available."))));
    auto web = m_web;
    auto callback = co_await web->authenticate(*url, QStringLiteral("pacted"), false, m_presenter);
    if (!self)
        co_return false;
    if (!callback)
        co_return fail(SignInFailure(callback.error()));
    auto session = co_await Supa::client().auth().sessionFromCallbackUrl(*callback);
    if (!self)
        co_return false;
    if (!session)
        co_return fail(SignInFailure(session.error()));
    adoptSession(*session);
    m_presenter.reset();
    co_return true;
}

QCoro::Task<bool> AuthManager::signInWithGoogle(QString idToken, QString accessToken)
{
    QPointer<AuthManager> self(this);
    setLastError(std::nullopt);
    auto session = co_await Supa::client().auth().signInWithIdToken(QStringLiteral("google"), idToken, accessToken,
                                                                    std::nullopt);
    if (!self)
        co_return false;
    if (!session) {
        setLastError(QStringLiteral("Couldn't continue with Google. ") + authErrorMessage(SignInFailure(session.error())));
        co_return false;
    }
    co_return true;
}

bool AuthManager::isWebAuthenticationCancel(const PlatformError &error)
{
    return error.code == 1 && error.domain.contains(QLatin1String("Authentication"), Qt::CaseInsensitive);
}

} // namespace pacted
