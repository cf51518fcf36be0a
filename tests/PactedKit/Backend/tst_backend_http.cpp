// The backend client's transport: headers on every request, the request guard,
// error mapping, time-out and cancellation, and the refresh around requests.

#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QTcpServer>
#include <QtTest/QTest>

#include "PactedKit/Backend/AuthClient.h"
#include "PactedKit/Backend/Postgrest.h"
#include "tests/PactedKit/Backend/BackendTestSupport.h"

using namespace pacted::backend;
using namespace pacted::backend::testing;
using pacted::test::HttpFixture;
using pacted::test::ScriptedResponse;

namespace {

// Refuses requests whose bearer is the anon key; records what it saw.
class RecordingGuard : public RequestGuard {
public:
    mutable QList<GuardedRequest> seen;
    std::optional<GuardRefusal> check(const GuardedRequest &request) const override
    {
        seen.append(request);
        if (request.header("Authorization") == "Bearer " + kAnonKey.toUtf8()
            && request.url.path().startsWith(QLatin1String("/rest/v1/")))
            return GuardRefusal{QStringLiteral("Couldn't reach your account · try again."),
                                {{QStringLiteral("PactedOwnerBearerRefusal"), QStringLiteral("anon_key")}}};
        return std::nullopt;
    }
};

} // namespace

class TestBackendHttp : public QObject {
    Q_OBJECT

private slots:
    void everyRequestCarriesApiKeyAndBearer()
    {
        HttpFixture fx;
        QVERIFY(fx.listen());
        fx.on("GET", "/rest/v1/tasks", ScriptedResponse::json(200, nlohmann::json::array()));
        ClientSetup s;
        s.make(fx.baseUrl());

        QVERIFY(await(s.client->from("tasks").select().executeRows()));
        QCOMPARE(fx.lastRequest().header("apikey"), kAnonKey.toUtf8());
        QCOMPARE(fx.lastRequest().header("Authorization"), "Bearer " + kAnonKey.toUtf8());

        s.storeSession(QStringLiteral("access-A"), QStringLiteral("refresh-A"), 3600);
        QVERIFY(await(s.client->from("tasks").select().executeRows()));
        QCOMPARE(fx.lastRequest().header("apikey"), kAnonKey.toUtf8());
        QCOMPARE(fx.lastRequest().header("Authorization"), QByteArray("Bearer access-A"));
    }

    void guardRefusalNeverReachesTheNetwork()
    {
        HttpFixture fx;
        QVERIFY(fx.listen());
        fx.on("GET", "/rest/v1/tasks", ScriptedResponse::json(200, nlohmann::json::array()));
        auto guard = std::make_shared<RecordingGuard>();
        ClientSetup s;
        s.make(fx.baseUrl(), false, false, guard);

        auto result = await(s.client->from("tasks").select().eq("user_id", "X").executeRows());
        QVERIFY(!result);
        QCOMPARE(fx.requestCount(), 0);
        const auto *error = result.error().as<TransportError>();
        QVERIFY(error);
        QCOMPARE(error->code, urlerror::UserAuthenticationRequired);
        QCOMPARE(error->message, QStringLiteral("Couldn't reach your account · try again."));
        QCOMPARE(error->userInfo.value(QStringLiteral("PactedOwnerBearerRefusal")), QStringLiteral("anon_key"));
        // The guard saw the final request: method, query and the bearer the client chose.
        QCOMPARE(guard->seen.size(), 1);
        QCOMPARE(guard->seen.first().method, QByteArray("GET"));
        QVERIFY(guard->seen.first().url.query(QUrl::FullyEncoded).contains(QStringLiteral("user_id=eq.X")));

        // With a person's token the same request goes out.
        s.storeSession(QStringLiteral("access-A"), QStringLiteral("refresh-A"), 3600);
        QVERIFY(await(s.client->from("tasks").select().executeRows()));
        QCOMPARE(fx.requestCount(), 1);
    }

    void nonLoopbackHostsAreRefusedInTests()
    {
        ClientSetup s;
        s.make(QUrl(QStringLiteral("https://abcd.supabase.co")));
        QCOMPARE(s.client->storageKey(), QStringLiteral("sb-abcd-auth-token"));
        auto result = await(s.client->from("tasks").select().executeRows());
        QVERIFY(!result);
        QVERIFY(result.error().transportCode().has_value());
    }

    void postgrestErrorMapping_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("code");

        QTest::newRow("unique violation") << 409
            << QByteArray(R"({"code":"23505","message":"duplicate key","details":"Key (id)=(1) exists.","hint":null})")
            << "postgrest" << "23505";
        QTest::newRow("jwt expired") << 401 << QByteArray(R"({"code":"PGRST301","message":"JWT expired"})") << "postgrest"
                                     << "PGRST301";
        QTest::newRow("message without code") << 400 << QByteArray(R"({"message":"bad"})") << "postgrest" << "";
        QTest::newRow("plain text") << 502 << QByteArray("Bad Gateway") << "http" << "";
        QTest::newRow("json without message") << 400 << QByteArray(R"({"code":"23503"})") << "http" << "";
        QTest::newRow("empty") << 500 << QByteArray() << "http" << "";
    }

    void postgrestErrorMapping()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, kind);
        QFETCH(QString, code);
        HttpFixture fx;
        QVERIFY(fx.listen());
        fx.on("POST", "/rest/v1/tasks", ScriptedResponse::text(status, body, "application/json"));
        ClientSetup s;
        s.make(fx.baseUrl());
        auto result = await(s.client->from("tasks").insert(nlohmann::json{{"id", "x"}}).execute());
        QVERIFY(!result);
        QCOMPARE(result.error().httpStatus(), status);
        if (kind == QLatin1String("postgrest")) {
            const auto *e = result.error().as<PostgrestError>();
            QVERIFY(e);
            QCOMPARE(e->code, code);
            QCOMPARE(e->status, status);
            QVERIFY(!e->message.isEmpty());
        } else {
            const auto *e = result.error().as<HttpError>();
            QVERIFY(e);
            QCOMPARE(e->body, body);
        }
    }

    void postgrestErrorCarriesDetailsAndHint()
    {
        HttpFixture fx;
        QVERIFY(fx.listen());
        fx.on("POST", "/rest/v1/tasks",
              ScriptedResponse::json(409, {{"code", "23503"}, {"message", "fk"}, {"details", "d"}, {"hint", "h"}}));
        ClientSetup s;
        s.make(fx.baseUrl());
        auto result = await(s.client->from("tasks").insert(nlohmann::json{{"id", "x"}}).execute());
        QVERIFY(!result);
        const auto *e = result.error().as<PostgrestError>();
        QVERIFY(e);
        QCOMPARE(*e, (PostgrestError{QStringLiteral("23503"), QStringLiteral("fk"), QStringLiteral("d"), QStringLiteral("h"), 409}));
    }

    void decodingError()
    {
        HttpFixture fx;
        QVERIFY(fx.listen());
        fx.enqueue("GET", "/rest/v1/tasks", ScriptedResponse::text(200, "not json"));
        fx.enqueue("GET", "/rest/v1/tasks", ScriptedResponse::json(200, {{"an", "object"}}));
        ClientSetup s;
        s.make(fx.baseUrl());
        auto first = await(s.client->from("tasks").select().executeRows());
        QVERIFY(!first && first.error().is<DecodingError>());
        auto second = await(s.client->from("tasks").select().executeRows());
        QVERIFY(!second && second.error().is<DecodingError>());
    }

    void qtErrorsMapToUrlErrorCodes_data()
    {
        QTest::addColumn<int>("qtError");
        QTest::addColumn<int>("expected");
        QTest::newRow("refused") << int(QNetworkReply::ConnectionRefusedError) << urlerror::CannotConnectToHost;
        QTest::newRow("host not found") << int(QNetworkReply::HostNotFoundError) << urlerror::CannotFindHost;
        QTest::newRow("timeout") << int(QNetworkReply::TimeoutError) << urlerror::TimedOut;
        QTest::newRow("cancelled") << int(QNetworkReply::OperationCanceledError) << urlerror::Cancelled;
        QTest::newRow("closed") << int(QNetworkReply::RemoteHostClosedError) << urlerror::NetworkConnectionLost;
        QTest::newRow("offline") << int(QNetworkReply::TemporaryNetworkFailureError) << urlerror::NotConnectedToInternet;
        QTest::newRow("ssl") << int(QNetworkReply::SslHandshakeFailedError) << urlerror::SecureConnectionFailed;
    }

    void qtErrorsMapToUrlErrorCodes()
    {
        QFETCH(int, qtError);
        QFETCH(int, expected);
        QCOMPARE(urlErrorCodeFor(qtError), std::optional<int>(expected));
    }

    void statusErrorsAreAnswersNotTransportErrors()
    {
        QCOMPARE(urlErrorCodeFor(int(QNetworkReply::ContentNotFoundError)), std::nullopt);
        QCOMPARE(urlErrorCodeFor(int(QNetworkReply::InternalServerError)), std::nullopt);
    }

    void connectionRefused()
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const quint16 port = probe.serverPort();
        probe.close();
        ClientSetup s;
        s.make(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)));
        auto result = await(s.client->from("tasks").select().executeRows());
        QVERIFY(!result);
        QCOMPARE(result.error().transportCode(), std::optional<int>(urlerror::CannotConnectToHost));
    }

    void idleTimeout()
    {
        HttpFixture fx;
        QVERIFY(fx.listen());
        fx.on("GET", "/rest/v1/tasks", ScriptedResponse::json(200, nlohmann::json::array()).withDelay(3000));
        ClientSetup s;
        s.make(fx.baseUrl());
        s.client->http().setDefaultTimeoutMs(100);
        auto result = await(s.client->from("tasks").select().executeRows());
        QVERIFY(!result);
        QCOMPARE(result.error().transportCode(), std::optional<int>(urlerror::TimedOut));
    }

    void cancellation()
    {
        HttpFixture fx;
        QVERIFY(fx.listen());
        fx.on("GET", "/slow", ScriptedResponse::json(200, {}).withDelay(3000));
        ClientSetup s;
        s.make(fx.baseUrl());
        CancelToken token;
        HttpRequest request;
        request.url = fx.url(QStringLiteral("/slow"));
        request.cancel = token;
        connect(&fx, &HttpFixture::requestReceived, this, [&] { token.cancel(); });
        auto result = await(s.client->sendAuthorized(request));
        QVERIFY(!result);
        QVERIFY(result.error().isCancelled());

        // A token cancelled beforehand sends nothing.
        fx.clearRequests();
        auto again = await(s.client->sendAuthorized(request));
        QVERIFY(!again && again.error().isCancelled());
        QCOMPARE(fx.requestCount(), 0);
    }

    void droppedConnection()
    {
        HttpFixture fx;
        QVERIFY(fx.listen());
        fx.on("GET", "/rest/v1/tasks", ScriptedResponse::dropConnection());
        ClientSetup s;
        s.make(fx.baseUrl());
        auto result = await(s.client->from("tasks").select().executeRows());
        QVERIFY(!result);
        QCOMPARE(result.error().transportCode(), std::optional<int>(urlerror::NetworkConnectionLost));
    }

    void bearerNeverFollowsACrossOriginRedirect()
    {
        HttpFixture fx;
        HttpFixture elsewhere;
        QVERIFY(fx.listen());
        QVERIFY(elsewhere.listen());
        elsewhere.on("*", "*", ScriptedResponse::json(200, nlohmann::json::array()));
        fx.on("GET", "/rest/v1/tasks",
              ScriptedResponse::empty(302).withHeader("Location", elsewhere.url(QStringLiteral("/steal")).toEncoded()));
        fx.on("GET", "/rest/v1/moved",
              ScriptedResponse::empty(302).withHeader("Location", fx.url(QStringLiteral("/rest/v1/here")).toEncoded()));
        fx.on("GET", "/rest/v1/here", ScriptedResponse::json(200, nlohmann::json::array()));
        ClientSetup s;
        s.make(fx.baseUrl());
        s.storeSession(QStringLiteral("access-A"), QStringLiteral("refresh-A"), 3600);

        auto result = await(s.client->from("tasks").select().executeRows());
        QVERIFY(!result);
        QCOMPARE(elsewhere.requestCount(), 0);
        // Within the origin a redirect is followed.
        QVERIFY(await(s.client->from("moved").select().executeRows()));
        QCOMPARE(fx.lastRequest().path, QStringLiteral("/rest/v1/here"));
    }

    void refreshesAfter401AndRetriesOnce()
    {
        HttpFixture fx;
        QVERIFY(fx.listen());
        fx.enqueue("GET", "/rest/v1/tasks", ScriptedResponse::json(401, {{"code", "PGRST301"}, {"message", "JWT expired"}}));
        fx.on("GET", "/rest/v1/tasks", ScriptedResponse::json(200, nlohmann::json::array({{{"id", 1}}})));
        ClientSetup s;
        s.make(fx.baseUrl());
        s.storeSession(QStringLiteral("access-A"), QStringLiteral("refresh-A"), 3600);
        fx.on("POST", "/auth/v1/token",
              ScriptedResponse::json(200, sessionJson(QStringLiteral("access-B"), QStringLiteral("refresh-B"), s.nowSecs() + 3600)));
        QList<AuthChangeEvent> events;
        connect(&s.client->auth(), &AuthClient::authStateChanged, this,
                [&](AuthChangeEvent e, const std::optional<Session> &) { events.append(e); });

        auto rows = await(s.client->from("tasks").select().executeRows());
        QVERIFY(rows);
        QCOMPARE(rows->size(), size_t(1));
        const auto tasks = fx.requests("GET", "/rest/v1/tasks");
        QCOMPARE(tasks.size(), 2);
        QCOMPARE(tasks.at(0).header("Authorization"), QByteArray("Bearer access-A"));
        QCOMPARE(tasks.at(1).header("Authorization"), QByteArray("Bearer access-B"));
        const auto refreshes = fx.requests("POST", "/auth/v1/token");
        QCOMPARE(refreshes.size(), 1);
        QCOMPARE(refreshes.first().queryValue("grant_type").value_or(QString()), QStringLiteral("refresh_token"));
        QVERIFY(refreshes.first().json()["refresh_token"] == "refresh-A");
        QCOMPARE(eventNames(events), QStringList{QStringLiteral("TOKEN_REFRESHED")});
        QCOMPARE(s.client->auth().currentSession()->accessToken, QStringLiteral("access-B"));
    }

    void a401AfterTheRetryIsReturned()
    {
        HttpFixture fx;
        QVERIFY(fx.listen());
        fx.on("GET", "/rest/v1/tasks", ScriptedResponse::json(401, {{"message", "no"}}));
        ClientSetup s;
        s.make(fx.baseUrl());
        s.storeSession(QStringLiteral("access-A"), QStringLiteral("refresh-A"), 3600);
        fx.on("POST", "/auth/v1/token",
              ScriptedResponse::json(200, sessionJson(QStringLiteral("access-B"), QStringLiteral("refresh-B"), s.nowSecs() + 3600)));
        auto result = await(s.client->from("tasks").select().executeRows());
        QVERIFY(!result);
        QCOMPARE(result.error().httpStatus(), 401);
        QCOMPARE(fx.requests("GET", "/rest/v1/tasks").size(), 2);
    }

    void anonymous401IsNotRetried()
    {
        HttpFixture fx;
        QVERIFY(fx.listen());
        fx.on("GET", "/rest/v1/tasks", ScriptedResponse::json(401, {{"message", "no"}}));
        ClientSetup s;
        s.make(fx.baseUrl());
        auto result = await(s.client->from("tasks").select().executeRows());
        QVERIFY(!result);
        QCOMPARE(fx.requestCount(), 1);
    }

    void expiringSessionIsRefreshedBeforeTheRequest()
    {
        HttpFixture fx;
        QVERIFY(fx.listen());
        fx.on("GET", "/rest/v1/tasks", ScriptedResponse::json(200, nlohmann::json::array()));
        ClientSetup s;
        s.make(fx.baseUrl());
        s.storeSession(QStringLiteral("access-A"), QStringLiteral("refresh-A"), 20); // inside the 30 s margin
        fx.on("POST", "/auth/v1/token",
              ScriptedResponse::json(200, sessionJson(QStringLiteral("access-B"), QStringLiteral("refresh-B"), s.nowSecs() + 3600)));
        QVERIFY(await(s.client->from("tasks").select().executeRows()));
        QCOMPARE(fx.requests().first().path, QStringLiteral("/auth/v1/token"));
        QCOMPARE(fx.lastRequest().header("Authorization"), QByteArray("Bearer access-B"));
    }

    void unreachableRefreshSendsTheStaleTokenNotTheAnonKey()
    {
        HttpFixture fx;
        QVERIFY(fx.listen());
        fx.on("GET", "/rest/v1/tasks", ScriptedResponse::json(200, nlohmann::json::array()));
        fx.on("POST", "/auth/v1/token", ScriptedResponse::json(503, {{"message", "down"}}));
        ClientSetup s;
        s.make(fx.baseUrl());
        s.storeSession(QStringLiteral("access-A"), QStringLiteral("refresh-A"), 10);
        QVERIFY(await(s.client->from("tasks").select().executeRows()));
        QCOMPARE(fx.lastRequest().header("Authorization"), QByteArray("Bearer access-A"));
        QVERIFY(s.client->auth().currentSession()); // an outage keeps the session
    }
};

QTEST_GUILESS_MAIN(TestBackendHttp)
#include "tst_backend_http.moc"
