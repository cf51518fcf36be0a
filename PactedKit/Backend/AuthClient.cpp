#include "PactedKit/Backend/AuthClient.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QRandomGenerator>
#include <QtCore/QTimer>
#include <QtCore/QUrlQuery>

#include <qcoro/qcorosignal.h>

#include "PactedKit/Backend/BackendClient.h"
#include "PactedKit/Backend/QueryString.h"
#include "PactedKit/Backend/WireText.h"
#include "PactedKit/Support/JsonText.h"
#include "PactedKit/Support/Log.h"

namespace pacted::backend {

namespace {

const pacted::Logger &authLog()
{
    static const pacted::Logger log("app.pacted.backend", "auth");
    return log;
}

AuthError apiError(const HttpResponse &response)
{
    AuthError error;
    error.kind = AuthError::Kind::Api;
    error.status = response.status;
    const auto body = wire::parseBounded(response.body);
    if (body.is_object()) {
        error.code = jsonString(body, "error_code");
        if (error.code.isEmpty())
            error.code = jsonString(body, "code");
        for (const char *key : {"msg", "message", "error_description", "error"}) {
            error.message = jsonString(body, key);
            if (!error.message.isEmpty())
                break;
        }
    }
    if (error.message.isEmpty())
        error.message = response.body.isEmpty() ? QString::fromUtf8("Request failed with status %1").arg(response.status)
                                                : QString::fromUtf8(response.body.left(500));
    return error;
}

// A refusal the service will repeat (as opposed to an outage or a network failure).
bool isFinalRefusal(const BackendError &error)
{
    const auto *auth = error.as<AuthError>();
    if (!auth || auth->kind != AuthError::Kind::Api)
        return false;
    return auth->status >= 400 && auth->status < 500 && auth->status != 408 && auth->status != 429;
}

QString randomVerifier()
{
    // 56 random bytes as 112 hex digits, the verifier form of the service's own clients.
    QByteArray bytes(56, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    return QString::fromUtf8(bytes.toHex());
}

QString codeChallenge(const QString &verifier)
{
    const QByteArray hash = QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256);
    return QString::fromUtf8(hash.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

} // namespace

// One refresh request shared by every caller that asks while it runs.
class RefreshFlight : public QObject {
    Q_OBJECT
public:
    std::optional<Result<Session>> result;
signals:
    void finished();
};

AuthClient::AuthClient(BackendClient *client)
    : QObject(client)
    , m_client(client)
{
    qRegisterMetaType<pacted::backend::Session>();
    qRegisterMetaType<std::optional<pacted::backend::Session>>();
    qRegisterMetaType<pacted::backend::AuthChangeEvent>();
    const BackendOptions &options = client->options();
    if (options.emitInitialSession || options.autoRefreshToken) {
        QTimer::singleShot(0, this, [this, emitInitial = options.emitInitialSession,
                                     autoRefresh = options.autoRefreshToken] {
            if (emitInitial)
                emitEvent(AuthChangeEvent::InitialSession, currentSession());
            if (autoRefresh)
                startAutoRefresh();
        });
    }
}

AuthClient::~AuthClient()
{
    m_autoTimer.cancel();
}

qint64 AuthClient::nowSecs() const
{
    return m_client->clock().nowMs() / 1000;
}

QString AuthClient::codeVerifierKey() const
{
    return m_client->storageKey() + QString::fromUtf8("-code-verifier");
}

std::optional<Session> AuthClient::currentSession() const
{
    auto stored = m_client->options().authStorage->retrieve(m_client->storageKey());
    if (!stored || !stored->has_value())
        return std::nullopt;
    const QByteArray &bytes = **stored;
    auto json = wire::parseBounded(bytes);
    // A stored session without its expiry time counts as expired (refreshed
    // before use), rather than as valid for "expires_in" from every read.
    if (json.is_object() && !json.contains("expires_at"))
        json["expires_at"] = 0;
    auto session = Session::fromJson(json, nowSecs());
    if (!session)
        return std::nullopt;
    return *session;
}

void AuthClient::saveSession(const Session &session)
{
    auto stored = m_client->options().authStorage->store(m_client->storageKey(), session.toStoredBytes());
    if (!stored)
        authLog().error(QString::fromUtf8("session write refused · domain=%1 code=%2")
                            .arg(stored.error().domain)
                            .arg(stored.error().code));
    if (m_autoRefresh) {
        m_autoRetries = 0;
        scheduleAutoRefresh();
    }
}

void AuthClient::removeSession()
{
    auto removed = m_client->options().authStorage->remove(m_client->storageKey());
    if (!removed)
        authLog().error(QString::fromUtf8("session removal refused · domain=%1 code=%2")
                            .arg(removed.error().domain)
                            .arg(removed.error().code));
    m_autoTimer.cancel();
}

void AuthClient::emitEvent(AuthChangeEvent event, const std::optional<Session> &session)
{
    emit authStateChanged(event, session);
}

QCoro::Task<Result<nlohmann::json>> AuthClient::call(QByteArray method, QString path, QList<QPair<QString, QString>> query,
                                                     nlohmann::json body, std::optional<QString> jwt)
{
    HttpRequest request;
    request.method = method;
    request.url = withQuery(appendPath(m_client->authUrl(), path), query);
    request.headers = m_client->baseHeaders();
    setHeader(request.headers, "Authorization",
              "Bearer " + (jwt ? *jwt : m_client->anonKey()).toUtf8());
    setHeader(request.headers, "X-Supabase-Api-Version", "2024-01-01");
    setHeader(request.headers, "Accept", "application/json");
    if (!body.is_null()) {
        setHeader(request.headers, "Content-Type", "application/json;charset=UTF-8");
        const std::string text = body.dump();
        request.body = QByteArray(text.data(), qsizetype(text.size()));
    }
    auto response = co_await m_client->http().send(std::move(request));
    if (!response)
        co_return fail(response.error());
    if (!response->isSuccess())
        co_return fail(apiError(*response));
    if (response->body.trimmed().isEmpty())
        co_return nlohmann::json();
    auto json = wire::parseBounded(response->body);
    if (json.is_discarded())
        co_return fail(DecodingError{QString::fromUtf8("the authentication answer is not JSON")});
    co_return json;
}

Result<Session> AuthClient::adoptSessionAnswer(const nlohmann::json &answer, AuthChangeEvent event)
{
    auto session = Session::fromJson(answer, nowSecs());
    if (!session)
        return fail(AuthError{AuthError::Kind::InvalidResponse, 0, {}, session.error()});
    saveSession(*session);
    emitEvent(event, *session);
    return *session;
}

// ---- sessions and refresh --------------------------------------------------

QCoro::Task<Result<Session>> AuthClient::session()
{
    auto current = currentSession();
    if (!current)
        co_return fail(AuthError{AuthError::Kind::SessionMissing, 0, {}, {}});
    if (!current->expiresWithin(nowSecs(), m_client->options().expiryMarginSecs))
        co_return *current;
    co_return co_await refreshSession(current->refreshToken);
}

QCoro::Task<Result<Session>> AuthClient::refreshSession()
{
    auto current = currentSession();
    if (!current)
        co_return fail(AuthError{AuthError::Kind::SessionMissing, 0, {}, {}});
    co_return co_await refreshSession(current->refreshToken);
}

QCoro::Task<Result<Session>> AuthClient::refreshSession(const QString &refreshToken)
{
    if (refreshToken.isEmpty())
        co_return fail(AuthError{AuthError::Kind::SessionMissing, 0, {}, {}});
    if (m_flight) {
        auto flight = m_flight;
        co_await qCoro(flight.get(), &RefreshFlight::finished);
        co_return *flight->result;
    }
    auto flight = std::make_shared<RefreshFlight>();
    m_flight = flight;
    auto result = co_await runRefresh(refreshToken);
    flight->result = result;
    if (m_flight == flight)
        m_flight.reset();
    emit flight->finished();
    co_return result;
}

QCoro::Task<Result<Session>> AuthClient::runRefresh(QString refreshToken)
{
    // (Bodies are built before the co_await: g++ 12 miscompiles string literals
    // in temporaries of a co_await expression.)
    const nlohmann::json body{{"refresh_token", refreshToken.toStdString()}};
    const QueryItems query{{QString::fromUtf8("grant_type"), QString::fromUtf8("refresh_token")}};
    auto answer = co_await call(QByteArray("POST"), QString::fromUtf8("/token"), query, body, std::nullopt);
    if (!answer) {
        if (isFinalRefusal(answer.error())) {
            // The refresh token is spent or revoked: nobody is signed in any more.
            authLog().warning(QString::fromUtf8("refresh refused · status=%1; signing out locally")
                                  .arg(answer.error().httpStatus()));
            removeSession();
            emitEvent(AuthChangeEvent::SignedOut, std::nullopt);
        }
        co_return fail(answer.error());
    }
    co_return adoptSessionAnswer(*answer, AuthChangeEvent::TokenRefreshed);
}

// ---- sign-in ---------------------------------------------------------------

QCoro::Task<Result<void>> AuthClient::signInWithOtp(const QString &email, bool createUser)
{
    const QString verifier = randomVerifier();
    auto stored = m_client->options().authStorage->store(codeVerifierKey(), verifier.toUtf8());
    if (!stored)
        authLog().error(QString::fromUtf8("code verifier write refused · code=%1").arg(stored.error().code));
    nlohmann::json body{{"email", email.toStdString()},
                        {"data", nlohmann::json::object()},
                        {"create_user", createUser},
                        {"code_challenge", codeChallenge(verifier).toStdString()},
                        {"code_challenge_method", "s256"}};
    auto answer = co_await call(QByteArray("POST"), QString::fromUtf8("/otp"), {}, body, std::nullopt);
    if (!answer) {
        m_client->options().authStorage->remove(codeVerifierKey());
        co_return fail(answer.error());
    }
    co_return Result<void>();
}

namespace {
AuthResponse readAuthResponse(const nlohmann::json &answer, qint64 nowSecs)
{
    AuthResponse out;
    if (auto session = Session::fromJson(answer, nowSecs))
        out.session = *session;
    if (answer.is_object()) {
        const auto userJson = answer.contains("user") ? answer["user"] : answer;
        if (auto user = User::fromJson(userJson))
            out.user = *user;
    }
    return out;
}
} // namespace

AuthResponse AuthClient::adoptVerification(const nlohmann::json &answer, const QString &type)
{
    AuthResponse response = readAuthResponse(answer, nowSecs());
    if (response.session) {
        saveSession(*response.session);
        emitEvent(type == QLatin1String("recovery") ? AuthChangeEvent::PasswordRecovery : AuthChangeEvent::SignedIn,
                  response.session);
    }
    return response;
}

QCoro::Task<Result<AuthResponse>> AuthClient::verifyOtp(const QString &email, const QString &token, const QString &type)
{
    nlohmann::json body{{"email", email.toStdString()}, {"token", token.toStdString()}, {"type", type.toStdString()}};
    auto answer = co_await call(QByteArray("POST"), QString::fromUtf8("/verify"), {}, body, std::nullopt);
    if (!answer)
        co_return fail(answer.error());
    co_return adoptVerification(*answer, type);
}

QCoro::Task<Result<AuthResponse>> AuthClient::verifyTokenHash(const QString &tokenHash, const QString &type)
{
    nlohmann::json body{{"token_hash", tokenHash.toStdString()}, {"type", type.toStdString()}};
    auto answer = co_await call(QByteArray("POST"), QString::fromUtf8("/verify"), {}, body, std::nullopt);
    if (!answer)
        co_return fail(answer.error());
    co_return adoptVerification(*answer, type);
}

QCoro::Task<Result<Session>> AuthClient::signInWithIdToken(const QString &provider, const QString &idToken,
                                                           const std::optional<QString> &accessToken,
                                                           const std::optional<QString> &nonce)
{
    nlohmann::json body{{"provider", provider.toStdString()}, {"id_token", idToken.toStdString()}};
    if (accessToken)
        body["access_token"] = accessToken->toStdString();
    if (nonce)
        body["nonce"] = nonce->toStdString();
    const QueryItems query{{QString::fromUtf8("grant_type"), QString::fromUtf8("id_token")}};
    auto answer = co_await call(QByteArray("POST"), QString::fromUtf8("/token"), query, body, std::nullopt);
    if (!answer)
        co_return fail(answer.error());
    co_return adoptSessionAnswer(*answer, AuthChangeEvent::SignedIn);
}

Result<QUrl> AuthClient::oauthSignInUrl(const QString &provider, const QUrl &redirectTo, const QString &scopes,
                                        const QList<QPair<QString, QString>> &queryParams)
{
    const QString verifier = randomVerifier();
    auto stored = m_client->options().authStorage->store(codeVerifierKey(), verifier.toUtf8());
    if (!stored)
        return fail(AuthError{AuthError::Kind::PkceVerifierMissing, 0, {}, stored.error().message});
    QueryItems items{{QString::fromUtf8("provider"), provider}};
    if (!redirectTo.isEmpty())
        items.append({QString::fromUtf8("redirect_to"), redirectTo.toString(QUrl::FullyEncoded)});
    if (!scopes.isEmpty())
        items.append({QString::fromUtf8("scopes"), scopes});
    items.append({QString::fromUtf8("code_challenge"), codeChallenge(verifier)});
    items.append({QString::fromUtf8("code_challenge_method"), QString::fromUtf8("s256")});
    items.append(queryParams);
    return withQuery(appendPath(m_client->authUrl(), QString::fromUtf8("/authorize")), items);
}

QCoro::Task<Result<Session>> AuthClient::exchangeCodeForSession(const QString &authCode)
{
    auto stored = m_client->options().authStorage->retrieve(codeVerifierKey());
    QString verifier;
    if (stored && stored->has_value())
        verifier = QString::fromUtf8(**stored).section(QLatin1Char('/'), 0, 0);
    if (verifier.isEmpty())
        co_return fail(AuthError{AuthError::Kind::PkceVerifierMissing, 0, {}, {}});
    const nlohmann::json body{{"auth_code", authCode.toStdString()}, {"code_verifier", verifier.toStdString()}};
    const QueryItems query{{QString::fromUtf8("grant_type"), QString::fromUtf8("pkce")}};
    auto answer = co_await call(QByteArray("POST"), QString::fromUtf8("/token"), query, body, std::nullopt);
    m_client->options().authStorage->remove(codeVerifierKey());
    if (!answer)
        co_return fail(answer.error());
    co_return adoptSessionAnswer(*answer, AuthChangeEvent::SignedIn);
}

QCoro::Task<Result<Session>> AuthClient::sessionFromCallbackUrl(const QUrl &url)
{
    QUrlQuery params(url.query(QUrl::FullyDecoded));
    const QUrlQuery fragment(url.fragment(QUrl::FullyDecoded));
    for (const auto &item : fragment.queryItems(QUrl::FullyDecoded))
        if (!params.hasQueryItem(item.first))
            params.addQueryItem(item.first, item.second);
    if (params.hasQueryItem(QString::fromUtf8("error")) || params.hasQueryItem(QString::fromUtf8("error_description"))) {
        AuthError error{AuthError::Kind::InvalidCallback, 0, params.queryItemValue(QString::fromUtf8("error_code"), QUrl::FullyDecoded),
                        params.queryItemValue(QString::fromUtf8("error_description"), QUrl::FullyDecoded)};
        if (error.message.isEmpty())
            error.message = params.queryItemValue(QString::fromUtf8("error"), QUrl::FullyDecoded);
        co_return fail(error);
    }
    const QString code = params.queryItemValue(QString::fromUtf8("code"), QUrl::FullyDecoded);
    if (code.isEmpty())
        co_return fail(AuthError{AuthError::Kind::InvalidCallback, 0, {}, {}});
    co_return co_await exchangeCodeForSession(code);
}

// ---- sign-out and user -----------------------------------------------------

QCoro::Task<Result<void>> AuthClient::signOut(SignOutScope scope)
{
    const auto current = currentSession();
    Result<void> outcome;
    if (current) {
        const QString scopeText = scope == SignOutScope::Global ? QString::fromUtf8("global")
                                  : scope == SignOutScope::Local ? QString::fromUtf8("local")
                                                                 : QString::fromUtf8("others");
        const QueryItems query{{QString::fromUtf8("scope"), scopeText}};
        const std::optional<QString> jwt = current->accessToken;
        auto answer = co_await call(QByteArray("POST"), QString::fromUtf8("/logout"), query, nlohmann::json(), jwt);
        if (!answer) {
            const int status = answer.error().httpStatus();
            const bool gone = answer.error().is<AuthError>() && (status == 401 || status == 403 || status == 404);
            if (!gone)
                outcome = fail(answer.error());
        }
    }
    if (scope != SignOutScope::Others) {
        removeSession();
        m_client->options().authStorage->remove(codeVerifierKey());
        emitEvent(AuthChangeEvent::SignedOut, std::nullopt);
    }
    co_return outcome;
}

QCoro::Task<Result<User>> AuthClient::user(const std::optional<QString> &jwt)
{
    QString token;
    if (jwt) {
        token = *jwt;
    } else {
        auto valid = co_await session();
        if (!valid)
            co_return fail(valid.error());
        token = valid->accessToken;
    }
    auto answer = co_await call(QByteArray("GET"), QString::fromUtf8("/user"), {}, nlohmann::json(), token);
    if (!answer)
        co_return fail(answer.error());
    auto user = User::fromJson(*answer);
    if (!user)
        co_return fail(DecodingError{user.error()});
    if (!jwt) {
        if (auto current = currentSession(); current && current->user.id == user->id && !(current->user == *user)) {
            Session updated = *current;
            updated.user = *user;
            updated.raw["user"] = user->raw;
            saveSession(updated);
            emitEvent(AuthChangeEvent::UserUpdated, updated);
        }
    }
    co_return *user;
}

// ---- automatic refresh -----------------------------------------------------

void AuthClient::startAutoRefresh()
{
    m_autoRefresh = true;
    m_autoRetries = 0;
    scheduleAutoRefresh();
}

void AuthClient::stopAutoRefresh()
{
    m_autoRefresh = false;
    m_autoTimer.cancel();
}

void AuthClient::scheduleAutoRefresh(std::optional<qint64> delayMs)
{
    m_autoTimer.cancel();
    if (!m_autoRefresh)
        return;
    qint64 delay = 0;
    if (delayMs) {
        delay = *delayMs;
    } else {
        const auto current = currentSession();
        if (!current)
            return;
        const qint64 dueMs = (current->expiresAt - m_client->options().autoRefreshMarginSecs) * 1000;
        delay = std::max<qint64>(0, dueMs - m_client->clock().nowMs());
    }
    m_autoTimer = m_client->clock().schedule(delay, this, [this] { autoRefreshTick(); });
}

void AuthClient::autoRefreshTick()
{
    const auto current = currentSession();
    if (!current || !m_autoRefresh)
        return;
    QCoro::connect(refreshSession(current->refreshToken), this, [this](const Result<Session> &result) {
        if (result || !m_autoRefresh)
            return;
        if (isFinalRefusal(result.error()) || !currentSession())
            return;
        // Outage or no network: try again, backing off up to 30 seconds.
        const qint64 wait = std::min<qint64>(30000, 1000LL << std::min(m_autoRetries, 5));
        ++m_autoRetries;
        scheduleAutoRefresh(wait);
    });
}

} // namespace pacted::backend

#include "AuthClient.moc"
