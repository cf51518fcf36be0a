#include "PactedKit/Backend/BackendClient.h"

#include <QtCore/QIODevice>
#include <QtCore/QUrlQuery>

#include "PactedKit/Backend/AuthClient.h"
#include "PactedKit/Backend/Postgrest.h"
#include "PactedKit/Backend/QueryString.h"
#include "PactedKit/Backend/Realtime.h"
#include "PactedKit/Backend/Storage.h"
#include "PactedKit/Support/Clock.h"

namespace pacted::backend {

BackendClient::BackendClient(BackendOptions options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
{
    if (m_options.storageKey.isEmpty())
        m_options.storageKey = defaultStorageKey(m_options.supabaseUrl);
    if (!m_options.authStorage)
        m_options.authStorage = std::make_shared<InMemoryAuthStorage>();
    if (!m_options.clock)
        m_options.clock = &pacted::Clock::system();

    m_http = new HttpCore(this);
    m_http->setGuard(m_options.guard);
    m_http->setDefaultTimeoutMs(m_options.requestTimeoutMs);
    m_auth = new AuthClient(this);
    m_realtime = new RealtimeClient(this);

    // The realtime joins follow the session's token.
    if (auto session = m_auth->currentSession())
        m_realtime->setAuth(session->accessToken);
    connect(m_auth, &AuthClient::authStateChanged, this,
            [this](AuthChangeEvent event, const std::optional<Session> &session) {
                switch (event) {
                case AuthChangeEvent::InitialSession:
                case AuthChangeEvent::SignedIn:
                case AuthChangeEvent::TokenRefreshed:
                case AuthChangeEvent::UserUpdated:
                case AuthChangeEvent::MfaChallengeVerified:
                    if (session)
                        m_realtime->setAuth(session->accessToken);
                    break;
                case AuthChangeEvent::SignedOut:
                case AuthChangeEvent::UserDeleted:
                    m_realtime->setAuth(QString());
                    break;
                case AuthChangeEvent::PasswordRecovery:
                    break;
                }
            });
}

BackendClient::~BackendClient() = default;

QUrl BackendClient::endpoint(const QString &path) const
{
    return appendPath(m_options.supabaseUrl, path);
}

QUrl BackendClient::realtimeUrl() const
{
    QUrl url = appendPath(m_options.supabaseUrl, QStringLiteral("/realtime/v1/websocket"));
    url.setScheme(m_options.supabaseUrl.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0
                      ? QStringLiteral("wss")
                      : QStringLiteral("ws"));
    return withQuery(url, {{QStringLiteral("apikey"), m_options.anonKey}, {QStringLiteral("vsn"), QStringLiteral("1.0.0")}});
}

HttpHeaders BackendClient::baseHeaders() const
{
    HttpHeaders headers;
    headers.append(qMakePair(QByteArray("apikey"), m_options.anonKey.toUtf8()));
    headers.append(qMakePair(QByteArray("X-Client-Info"), QByteArray("pacted-kit/" PACTED_VERSION)));
    for (const auto &h : m_options.extraHeaders)
        setHeader(headers, h.first, h.second);
    return headers;
}

PostgrestQueryBuilder BackendClient::from(const QString &table)
{
    return PostgrestQueryBuilder(this, table);
}

PostgrestFilterBuilder BackendClient::rpc(const QString &function, const nlohmann::json &args)
{
    PostgrestFilterBuilder builder(this, "POST", appendPath(restUrl(), QStringLiteral("rpc/") + function));
    builder.m_body = args.is_null() ? nlohmann::json::object() : args;
    return builder;
}

StorageBucket BackendClient::storage(const QString &bucket)
{
    return StorageBucket(this, bucket);
}

FunctionsClient BackendClient::functions()
{
    return FunctionsClient(this);
}

QCoro::Task<Result<HttpResponse>> BackendClient::sendAuthorized(HttpRequest request)
{
    QPointer<BackendClient> self(this);
    HttpHeaders headers = baseHeaders();
    for (const auto &h : std::as_const(request.headers))
        setHeader(headers, h.first, h.second);
    request.headers = headers;

    const bool explicitAuthorization = hasHeader(request.headers, "Authorization");
    QString token;
    if (!explicitAuthorization) {
        if (auto current = m_auth->currentSession()) {
            token = current->accessToken;
            if (current->expiresWithin(m_options.clock->nowMs() / 1000, m_options.expiryMarginSecs)) {
                auto refreshed = co_await m_auth->refreshSession(current->refreshToken);
                if (!self)
                    co_return fail(makeTransportError(urlerror::Cancelled, request.url));
                if (refreshed) {
                    token = refreshed->accessToken;
                } else if (auto after = m_auth->currentSession()) {
                    // The refresh could not reach the service: send the stale token and
                    // let the service answer, rather than going out as anonymous.
                    token = after->accessToken;
                } else {
                    token.clear(); // the service refused the refresh: nobody is signed in
                }
            }
        }
        setHeader(request.headers, "Authorization", "Bearer " + (token.isEmpty() ? m_options.anonKey : token).toUtf8());
    }

    const HttpRequest original = request;
    auto response = co_await m_http->send(std::move(request));
    if (!self || explicitAuthorization || token.isEmpty() || !response || response->status != 401)
        co_return response;

    // 401 with a session token: refresh (unless someone already has) and send once more.
    QString fresh;
    if (auto current = m_auth->currentSession()) {
        if (current->accessToken != token) {
            fresh = current->accessToken;
        } else {
            auto refreshed = co_await m_auth->refreshSession(current->refreshToken);
            if (!self)
                co_return response;
            if (refreshed)
                fresh = refreshed->accessToken;
        }
    }
    const bool rewindable = !original.bodyDevice || !original.bodyDevice->isSequential();
    if (fresh.isEmpty() || fresh == token || !rewindable)
        co_return response;
    HttpRequest retry = original;
    setHeader(retry.headers, "Authorization", "Bearer " + fresh.toUtf8());
    co_return co_await m_http->send(std::move(retry));
}

} // namespace pacted::backend
