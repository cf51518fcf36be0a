// The authentication client against a scripted GoTrue: sign-in routes, PKCE,
// refresh (single-flight, refusal, outage, automatic), sign-out, user, events.

#include <QtCore/QCryptographicHash>
#include <QtTest/QTest>

#include "PactedKit/Backend/AuthClient.h"
#include "tests/PactedKit/Backend/BackendTestSupport.h"

using namespace pacted::backend;
using namespace pacted::backend::testing;
using pacted::test::HttpFixture;
using pacted::test::ScriptedResponse;

class TestBackendAuth : public QObject {
    Q_OBJECT

    struct Env {
        HttpFixture fx;
        ClientSetup s;
        QList<AuthChangeEvent> events;
        QList<std::optional<Session>> sessions;

        bool start(QObject *context, bool autoRefresh = false, bool emitInitial = false)
        {
            if (!fx.listen())
                return false;
            s.make(fx.baseUrl(), autoRefresh, emitInitial);
            QObject::connect(&s.client->auth(), &AuthClient::authStateChanged, context,
                             [this](AuthChangeEvent e, const std::optional<Session> &session) {
                                 events.append(e);
                                 sessions.append(session);
                             });
            return true;
        }
        AuthClient &auth() { return s.client->auth(); }
        ScriptedResponse sessionAnswer(const QString &access, const QString &refresh, qint64 inSecs = 3600,
                                       const QUuid &user = kUserA)
        {
            return ScriptedResponse::json(200, sessionJson(access, refresh, s.nowSecs() + inSecs, user));
        }
    };

private slots:
    void otpSendBody()
    {
        Env env;
        QVERIFY(env.start(this));
        env.fx.on("POST", "/auth/v1/otp", ScriptedResponse::json(200, nlohmann::json::object()));
        QVERIFY(await(env.auth().signInWithOtp(QStringLiteral("a+b@example.com"))));
        const auto r = env.fx.lastRequest();
        QCOMPARE(r.header("apikey"), kAnonKey.toUtf8());
        QCOMPARE(r.header("Authorization"), "Bearer " + kAnonKey.toUtf8());
        const auto body = r.json();
        QVERIFY(body["email"] == "a+b@example.com");
        QVERIFY(body["create_user"] == true);
        QVERIFY(body["data"] == nlohmann::json::object());
        QVERIFY(body["code_challenge_method"] == "s256");
        QVERIFY(!body.contains("gotrue_meta_security"));
        QVERIFY(env.events.isEmpty());
    }

    void otpSendErrorCarriesServiceMessage()
    {
        Env env;
        QVERIFY(env.start(this));
        env.fx.on("POST", "/auth/v1/otp",
                  ScriptedResponse::json(500, {{"code", 500}, {"error_code", "unexpected_failure"},
                                               {"msg", "Error sending magic link email"}}));
        auto result = await(env.auth().signInWithOtp(QStringLiteral("a@example.com")));
        QVERIFY(!result);
        const auto *error = result.error().as<AuthError>();
        QVERIFY(error);
        QCOMPARE(error->kind, AuthError::Kind::Api);
        QCOMPARE(error->status, 500);
        QCOMPARE(error->code, QStringLiteral("unexpected_failure"));
        QCOMPARE(error->message, QStringLiteral("Error sending magic link email"));
        QCOMPARE(result.error().description(), QStringLiteral("Error sending magic link email"));
    }

    void verifyCodeSignsIn()
    {
        Env env;
        QVERIFY(env.start(this));
        env.fx.on("POST", "/auth/v1/verify", env.sessionAnswer(QStringLiteral("acc"), QStringLiteral("ref")));
        auto result = await(env.auth().verifyOtp(QStringLiteral("a@example.com"), QStringLiteral("123456")));
        QVERIFY(result);
        QVERIFY(result->session);
        const auto body = env.fx.lastRequest().json();
        QVERIFY(body == (nlohmann::json{{"email", "a@example.com"}, {"token", "123456"}, {"type", "email"}}));
        QCOMPARE(eventNames(env.events), QStringList{QStringLiteral("SIGNED_IN")});
        const auto current = env.auth().currentSession();
        QVERIFY(current);
        QCOMPARE(current->accessToken, QStringLiteral("acc"));
        QCOMPARE(current->userId(), kUserA);
        QCOMPARE(current->user.email, std::optional<QString>(QStringLiteral("a@example.com")));
        // The stored value exposes its owner at "user" -> "id".
        const auto stored = env.s.storage->retrieve(env.s.client->storageKey());
        const auto json = nlohmann::json::parse(stored->value().toStdString());
        QVERIFY(json["user"]["id"] == kUserA.toString(QUuid::WithoutBraces).toStdString());
    }

    void verifyRejectedCode()
    {
        Env env;
        QVERIFY(env.start(this));
        env.fx.on("POST", "/auth/v1/verify",
                  ScriptedResponse::json(403, {{"code", 403}, {"error_code", "otp_expired"},
                                               {"msg", "Token has expired or is invalid"}}));
        auto result = await(env.auth().verifyOtp(QStringLiteral("a@example.com"), QStringLiteral("000000")));
        QVERIFY(!result);
        QCOMPARE(result.error().as<AuthError>()->code, QStringLiteral("otp_expired"));
        QVERIFY(env.events.isEmpty());
        QVERIFY(!env.auth().currentSession());
    }

    void verifyTokenHash()
    {
        Env env;
        QVERIFY(env.start(this));
        env.fx.on("POST", "/auth/v1/verify", env.sessionAnswer(QStringLiteral("acc"), QStringLiteral("ref")));
        QVERIFY(await(env.auth().verifyTokenHash(QStringLiteral("pkce_abc"))));
        QVERIFY(env.fx.lastRequest().json() == (nlohmann::json{{"token_hash", "pkce_abc"}, {"type", "email"}}));
        QCOMPARE(eventNames(env.events), QStringList{QStringLiteral("SIGNED_IN")});
    }

    void idTokenSignInWithNonce()
    {
        Env env;
        QVERIFY(env.start(this));
        env.fx.on("POST", "/auth/v1/token", env.sessionAnswer(QStringLiteral("acc"), QStringLiteral("ref")));
        auto apple = await(env.auth().signInWithIdToken(QStringLiteral("apple"), QStringLiteral("id.tok.en"), std::nullopt,
                                                        QStringLiteral("raw-nonce")));
        QVERIFY(apple);
        auto r = env.fx.lastRequest();
        QCOMPARE(r.queryValue("grant_type").value_or(QString()), QStringLiteral("id_token"));
        QVERIFY(r.json() == (nlohmann::json{{"provider", "apple"}, {"id_token", "id.tok.en"}, {"nonce", "raw-nonce"}}));

        QVERIFY(await(env.auth().signInWithIdToken(QStringLiteral("google"), QStringLiteral("g.id"), QStringLiteral("g-access"))));
        r = env.fx.lastRequest();
        QVERIFY(r.json() == (nlohmann::json{{"provider", "google"}, {"id_token", "g.id"}, {"access_token", "g-access"}}));
        QCOMPARE(eventNames(env.events), (QStringList{QStringLiteral("SIGNED_IN"), QStringLiteral("SIGNED_IN")}));
    }

    void answerWithoutSessionIsAnError()
    {
        Env env;
        QVERIFY(env.start(this));
        env.fx.on("POST", "/auth/v1/token", ScriptedResponse::json(200, {{"user", nullptr}}));
        auto result = await(env.auth().signInWithIdToken(QStringLiteral("apple"), QStringLiteral("x")));
        QVERIFY(!result);
        QCOMPARE(result.error().as<AuthError>()->kind, AuthError::Kind::InvalidResponse);
        QVERIFY(env.events.isEmpty());
    }

    void pkceAuthorizeUrlAndCodeExchange()
    {
        Env env;
        QVERIFY(env.start(this));
        auto url = env.auth().oauthSignInUrl(QStringLiteral("apple"), QUrl(QStringLiteral("pacted://auth/callback")));
        QVERIFY(url);
        QCOMPARE(url->path(), QStringLiteral("/auth/v1/authorize"));
        const QByteArray encoded = url->toEncoded();
        QVERIFY2(encoded.contains("provider=apple&redirect_to=pacted%3A%2F%2Fauth%2Fcallback&code_challenge="), encoded);
        QVERIFY(encoded.contains("&code_challenge_method=s256"));
        const QString challenge = QUrlQuery(*url).queryItemValue(QStringLiteral("code_challenge"));

        const auto verifier = env.s.storage->retrieve(env.auth().codeVerifierKey());
        QVERIFY(verifier && verifier->has_value());
        const QByteArray expected = QCryptographicHash::hash(verifier->value(), QCryptographicHash::Sha256)
                                        .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
        QCOMPARE(challenge.toLatin1(), expected);

        env.fx.on("POST", "/auth/v1/token", env.sessionAnswer(QStringLiteral("acc"), QStringLiteral("ref")));
        auto session = await(env.auth().sessionFromCallbackUrl(QUrl(QStringLiteral("pacted://auth/callback?code=CODE-1"))));
        QVERIFY(session);
        const auto r = env.fx.lastRequest();
        QCOMPARE(r.queryValue("grant_type").value_or(QString()), QStringLiteral("pkce"));
        QVERIFY(r.json() == (nlohmann::json{{"auth_code", "CODE-1"}, {"code_verifier", verifier->value().toStdString()}}));
        // The verifier is used once.
        QVERIFY(!env.s.storage->retrieve(env.auth().codeVerifierKey())->has_value());
        QCOMPARE(eventNames(env.events), QStringList{QStringLiteral("SIGNED_IN")});
    }

    void codeExchangeWithoutVerifier()
    {
        Env env;
        QVERIFY(env.start(this));
        auto result = await(env.auth().exchangeCodeForSession(QStringLiteral("c")));
        QVERIFY(!result);
        QCOMPARE(result.error().as<AuthError>()->kind, AuthError::Kind::PkceVerifierMissing);
        QCOMPARE(env.fx.requestCount(), 0);
    }

    void callbackWithError()
    {
        Env env;
        QVERIFY(env.start(this));
        auto result = await(env.auth().sessionFromCallbackUrl(
            QUrl(QStringLiteral("pacted://auth/callback#error=access_denied&error_code=403&error_description=User+cancelled"))));
        QVERIFY(!result);
        const auto *error = result.error().as<AuthError>();
        QCOMPARE(error->kind, AuthError::Kind::InvalidCallback);
        QVERIFY(error->message.contains(QStringLiteral("cancelled")));
        QCOMPARE(env.fx.requestCount(), 0);
    }

    void concurrentRefreshesShareOneRequest()
    {
        Env env;
        QVERIFY(env.start(this));
        env.s.storeSession(QStringLiteral("old"), QStringLiteral("r-old"), 3600);
        auto answer = env.sessionAnswer(QStringLiteral("new"), QStringLiteral("r-new"));
        answer.delayMs = 100;
        env.fx.on("POST", "/auth/v1/token", answer);
        auto first = env.auth().refreshSession();
        auto second = env.auth().refreshSession();
        auto a = QCoro::waitFor(std::move(first));
        auto b = QCoro::waitFor(std::move(second));
        QVERIFY(a && b);
        QCOMPARE(a->accessToken, QStringLiteral("new"));
        QCOMPARE(b->accessToken, QStringLiteral("new"));
        QCOMPARE(env.fx.requests("POST", "/auth/v1/token").size(), 1);
        QCOMPARE(eventNames(env.events), QStringList{QStringLiteral("TOKEN_REFRESHED")});
    }

    void refusedRefreshSignsOut()
    {
        Env env;
        QVERIFY(env.start(this));
        env.s.storeSession(QStringLiteral("old"), QStringLiteral("r-old"), 3600);
        env.fx.on("POST", "/auth/v1/token",
                  ScriptedResponse::json(400, {{"error_code", "refresh_token_not_found"}, {"msg", "Invalid Refresh Token"}}));
        auto result = await(env.auth().refreshSession());
        QVERIFY(!result);
        QCOMPARE(result.error().as<AuthError>()->status, 400);
        QVERIFY(!env.auth().currentSession());
        QCOMPARE(eventNames(env.events), QStringList{QStringLiteral("SIGNED_OUT")});
    }

    void refreshOutageKeepsTheSession()
    {
        Env env;
        QVERIFY(env.start(this));
        env.s.storeSession(QStringLiteral("old"), QStringLiteral("r-old"), 3600);
        env.fx.on("POST", "/auth/v1/token", ScriptedResponse::dropConnection());
        auto result = await(env.auth().refreshSession());
        QVERIFY(!result);
        QVERIFY(result.error().transportCode().has_value());
        QVERIFY(env.auth().currentSession());
        QVERIFY(env.events.isEmpty());
    }

    void refreshWithoutSession()
    {
        Env env;
        QVERIFY(env.start(this));
        auto result = await(env.auth().refreshSession());
        QVERIFY(!result);
        QCOMPARE(result.error().as<AuthError>()->kind, AuthError::Kind::SessionMissing);
        auto valid = await(env.auth().session());
        QVERIFY(!valid);
        QCOMPARE(env.fx.requestCount(), 0);
    }

    void validSessionRefreshesOnlyWhenExpiring()
    {
        Env env;
        QVERIFY(env.start(this));
        env.fx.on("POST", "/auth/v1/token", env.sessionAnswer(QStringLiteral("new"), QStringLiteral("r-new")));
        env.s.storeSession(QStringLiteral("old"), QStringLiteral("r-old"), 600);
        QCOMPARE(await(env.auth().session())->accessToken, QStringLiteral("old"));
        QCOMPARE(env.fx.requestCount(), 0);
        env.s.storeSession(QStringLiteral("old"), QStringLiteral("r-old"), 10);
        QCOMPARE(await(env.auth().session())->accessToken, QStringLiteral("new"));
        QCOMPARE(env.fx.requestCount(), 1);
    }

    void signOutGlobal()
    {
        Env env;
        QVERIFY(env.start(this));
        env.s.storeSession(QStringLiteral("acc"), QStringLiteral("ref"), 3600);
        env.s.storage->store(env.auth().codeVerifierKey(), "verifier");
        env.fx.on("POST", "/auth/v1/logout", ScriptedResponse::empty(204));
        QVERIFY(await(env.auth().signOut()));
        const auto r = env.fx.lastRequest();
        QCOMPARE(r.queryValue("scope").value_or(QString()), QStringLiteral("global"));
        QCOMPARE(r.header("Authorization"), QByteArray("Bearer acc"));
        QVERIFY(!env.auth().currentSession());
        QVERIFY(!env.s.storage->retrieve(env.auth().codeVerifierKey())->has_value());
        QCOMPARE(eventNames(env.events), QStringList{QStringLiteral("SIGNED_OUT")});
    }

    void signOutOfflineStillSignsOutLocally()
    {
        Env env;
        QVERIFY(env.start(this));
        env.s.storeSession(QStringLiteral("acc"), QStringLiteral("ref"), 3600);
        env.fx.on("POST", "/auth/v1/logout", ScriptedResponse::dropConnection());
        auto result = await(env.auth().signOut());
        QVERIFY(!result);
        QVERIFY(result.error().transportCode().has_value());
        QVERIFY(!env.auth().currentSession());
        QCOMPARE(eventNames(env.events), QStringList{QStringLiteral("SIGNED_OUT")});
    }

    void signOutOfAGoneSessionIsSuccess()
    {
        Env env;
        QVERIFY(env.start(this));
        env.s.storeSession(QStringLiteral("acc"), QStringLiteral("ref"), 3600);
        env.fx.on("POST", "/auth/v1/logout", ScriptedResponse::json(401, {{"msg", "invalid JWT"}}));
        QVERIFY(await(env.auth().signOut()));
        QVERIFY(!env.auth().currentSession());
    }

    void userReadAndUpdatedEvent()
    {
        Env env;
        QVERIFY(env.start(this));
        env.s.storeSession(QStringLiteral("acc"), QStringLiteral("ref"), 3600);
        env.fx.on("GET", "/auth/v1/user",
                  ScriptedResponse::json(200, {{"id", kUserA.toString(QUuid::WithoutBraces).toStdString()},
                                               {"email", "new@example.com"}}));
        auto user = await(env.auth().user());
        QVERIFY(user);
        QCOMPARE(user->email, std::optional<QString>(QStringLiteral("new@example.com")));
        QCOMPARE(env.fx.lastRequest().header("Authorization"), QByteArray("Bearer acc"));
        QCOMPARE(eventNames(env.events), QStringList{QStringLiteral("USER_UPDATED")});
        QCOMPARE(env.auth().currentSession()->user.email, std::optional<QString>(QStringLiteral("new@example.com")));
        // The same data again changes nothing.
        QVERIFY(await(env.auth().user()));
        QCOMPARE(env.events.size(), 1);
    }

    void initialSessionEvent()
    {
        HttpFixture fx;
        QVERIFY(fx.listen());
        ClientSetup s;
        // The session is stored before the client exists.
        s.make(fx.baseUrl());
        s.storeSession(QStringLiteral("acc"), QStringLiteral("ref"), 3600);
        BackendOptions options = s.client->options();
        options.emitInitialSession = true;
        BackendClient client(options);
        QList<AuthChangeEvent> events;
        std::optional<Session> session;
        connect(&client.auth(), &AuthClient::authStateChanged, this,
                [&](AuthChangeEvent e, const std::optional<Session> &sess) {
                    events.append(e);
                    session = sess;
                });
        QTRY_COMPARE(events.size(), 1);
        QVERIFY(events.first() == AuthChangeEvent::InitialSession);
        QVERIFY(session);
        QCOMPARE(session->accessToken, QStringLiteral("acc"));
    }

    void storedGarbageIsNoSession()
    {
        Env env;
        QVERIFY(env.start(this));
        env.s.storage->store(env.s.client->storageKey(), "not json");
        QVERIFY(!env.auth().currentSession());
        env.s.storage->store(env.s.client->storageKey(), R"({"access_token":"a","refresh_token":"r","user":{"id":"nope"}})");
        QVERIFY(!env.auth().currentSession());
    }

    void answerWithOnlyExpiresInGetsItsExpiryTime()
    {
        Env env;
        QVERIFY(env.start(this));
        auto answer = sessionJson(QStringLiteral("acc"), QStringLiteral("ref"), 0);
        answer.erase("expires_at");
        env.fx.on("POST", "/auth/v1/verify", ScriptedResponse::json(200, answer));
        QVERIFY(await(env.auth().verifyTokenHash(QStringLiteral("h"))));
        QCOMPARE(env.auth().currentSession()->expiresAt, env.s.nowSecs() + 3600);
    }

    void storedSessionWithoutExpiryIsRefreshedBeforeUse()
    {
        Env env;
        QVERIFY(env.start(this));
        auto stored = sessionJson(QStringLiteral("old"), QStringLiteral("r-old"), 0);
        stored.erase("expires_at");
        env.s.storage->store(env.s.client->storageKey(), bytes(stored));
        env.fx.on("POST", "/auth/v1/token", env.sessionAnswer(QStringLiteral("new"), QStringLiteral("r-new")));
        QCOMPARE(env.auth().currentSession()->expiresAt, qint64(0));
        QCOMPARE(await(env.auth().session())->accessToken, QStringLiteral("new"));
    }

    void automaticRefreshBeforeExpiry()
    {
        Env env;
        QVERIFY(env.start(this, /*autoRefresh*/ true));
        env.s.storeSession(QStringLiteral("old"), QStringLiteral("r-old"), 200);
        env.fx.on("POST", "/auth/v1/token", env.sessionAnswer(QStringLiteral("new"), QStringLiteral("r-new"), 3600));
        QTest::qWait(0); // the client starts its timer on the first turn of the event loop
        QCoreApplication::processEvents();
        // Due 90 s before expiry: at 110 s.
        env.s.clock.advance(100 * 1000);
        QCoreApplication::processEvents();
        QCOMPARE(env.fx.requestCount(), 0);
        env.s.clock.advance(11 * 1000);
        QVERIFY(env.fx.waitForRequests(1));
        QTRY_COMPARE(env.events.size(), 1);
        QVERIFY(env.events.first() == AuthChangeEvent::TokenRefreshed);
        QCOMPARE(env.auth().currentSession()->accessToken, QStringLiteral("new"));
        // The next refresh is planned for the new session's expiry.
        QCOMPARE(env.s.clock.pendingTimers(), 1);
    }

    void automaticRefreshRetriesAfterAnOutage()
    {
        Env env;
        QVERIFY(env.start(this, true));
        env.s.storeSession(QStringLiteral("old"), QStringLiteral("r-old"), 60); // already inside the margin
        env.fx.enqueue("POST", "/auth/v1/token", ScriptedResponse::json(503, {{"msg", "down"}}));
        env.fx.on("POST", "/auth/v1/token", env.sessionAnswer(QStringLiteral("new"), QStringLiteral("r-new"), 3600));
        QTest::qWait(0);
        QCoreApplication::processEvents();
        env.s.clock.advance(0);
        QVERIFY(env.fx.waitForRequests(1));
        QTRY_COMPARE(env.s.clock.pendingTimers(), 1); // the retry
        QVERIFY(env.events.isEmpty());
        env.s.clock.advance(1000);
        QVERIFY(env.fx.waitForRequests(2));
        QTRY_COMPARE(env.events.size(), 1);
        QCOMPARE(env.auth().currentSession()->accessToken, QStringLiteral("new"));
    }
};

QTEST_GUILESS_MAIN(TestBackendAuth)
#include "tst_backend_auth.moc"
