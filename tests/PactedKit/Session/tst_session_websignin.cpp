#include "PactedKit/Account/GoogleSignIn.h"
#include "PactedKit/Account/WebSignIn.h"
#include "tests/PactedKit/Session/session_test_support.h"
#include "PactedKit/Support/Settings.h"
#include "tests/support/TempHome.h"

#include <QtTest/QtTest>

using namespace pacted;
using namespace pacted::sessiontest;
using pacted::test::HttpFixture;
using pacted::test::ScriptedResponse;

namespace {
const QUuid A = QUuid::fromString(QStringLiteral("aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa"));

class FakeAppleProvider final : public AppleAuthorizationProvider {
public:
    QString askedWith;
    QCoro::Task<tl::expected<AppleCredential, PlatformError>> requestAuthorization(QString hashedNonce) override
    {
        askedWith = hashedNonce;
        PersonNameComponents name;
        name.givenName = "Ann";
        name.familyName = "Lee";
        co_return AppleCredential{"apple-id-token", "apple-code", name};
    }
};
} // namespace

class WebSignInTest : public QObject {
    Q_OBJECT
    std::unique_ptr<LoopbackSession> m_world;
    HttpFixture *m_fixture = nullptr;
    std::shared_ptr<InMemorySecretStore> m_secrets;
private slots:
    void init()
    {
        m_world = std::make_unique<LoopbackSession>("/svc");
        m_fixture = &m_world->fixture;
        m_secrets = m_world->secrets;
    }
    void cleanup()
    {
        m_world.reset();
        m_fixture = nullptr;
        m_secrets.reset();
    }

    void browserRoundTrip()
    {
        AuthManager manager;
        QUrl opened;
        auto web = std::make_shared<SystemBrowserWebAuthenticationSession>([&](const QUrl &url) {
            opened = url;
            return true;
        });
        manager.setWebAuthenticationSession(web);
        m_fixture->on("POST", "/auth/v1/token", ScriptedResponse::json(200, sessionJson(A, 3600)));
        QTimer::singleShot(20, [&] {
            QVERIFY(!web->deliverCallback(QUrl("other://x?code=1")));
            QVERIFY(web->deliverCallback(QUrl("pacted://auth/callback?code=the-code")));
        });
        QVERIFY(runTask(manager.continueWithAppleOnWeb(nullptr)));
        QCOMPARE(opened.path(), QString("/auth/v1/authorize"));
        QCOMPARE(QUrlQuery(opened).queryItemValue("provider"), QString("apple"));
        QCOMPARE(manager.phase(), AuthManager::Phase::signedIn);
        QCOMPARE(m_fixture->lastRequest().json()["auth_code"], "the-code");
    }

    void closingTheBrowserCancels()
    {
        AuthManager manager;
        auto web = std::make_shared<SystemBrowserWebAuthenticationSession>([](const QUrl &) { return true; });
        manager.setWebAuthenticationSession(web);
        QTimer::singleShot(20, [&] { web->cancel(); });
        QVERIFY(!runTask(manager.signInOnWeb("google", "Google", nullptr)));
        QVERIFY(!manager.lastError());
        QCOMPARE(manager.phase(), AuthManager::Phase::signedOut);
    }

    void nativeAppleThroughAProvider()
    {
        AuthManager manager;
        m_fixture->on("POST", "/auth/v1/token", ScriptedResponse::json(200, sessionJson(A, 3600)));
        m_fixture->on("POST", "/svc/api/auth/apple/credential", ScriptedResponse::empty(204));
        FakeAppleProvider provider;
        QVERIFY(runTask(signInWithAppleProvider(manager, provider)));
        const auto tokenCall = m_fixture->requests("POST", "/auth/v1/token")[0].json();
        QCOMPARE(sha256Hex(QString::fromStdString(tokenCall["nonce"])), provider.askedWith);
        QCOMPARE(tokenCall["id_token"], "apple-id-token");
        QCOMPARE(m_fixture->requests("POST", "/svc/api/auth/apple/credential")[0].json()["full_name"], "Ann Lee");
        QCOMPARE(*SettingsStore::standard().string("pacted.auth.appleDisplayName"), QString("Ann Lee"));
    }

    void googleWithPKCE()
    {
        AuthManager manager;
        QUrl opened;
        auto web = std::make_shared<SystemBrowserWebAuthenticationSession>([&](const QUrl &url) {
            opened = url;
            return true;
        });
        GoogleSignInClient::Options options;
        options.clientID = "client-1";
        options.authorizeEndpoint = m_fixture->url("/google/auth");
        options.tokenEndpoint = m_fixture->url("/google/token");
        GoogleSignInClient google(options, web);
        m_fixture->on("POST", "/google/token", ScriptedResponse::json(200, {{"id_token", "g-id"}, {"access_token", "g-access"}}));
        m_fixture->on("POST", "/auth/v1/token", ScriptedResponse::json(200, sessionJson(A, 3600)));
        QTimer::singleShot(30, [&] {
            const QString state = QUrlQuery(opened).queryItemValue("state", QUrl::FullyDecoded);
            QVERIFY(web->deliverCallback(QUrl("pacted://auth/google?code=abc&state=" + state)));
        });
        QVERIFY(runTask(google.signIn(manager)));
        QCOMPARE(QUrlQuery(opened).queryItemValue("code_challenge_method"), QString("S256"));
        const auto exchange = m_fixture->requests("POST", "/google/token")[0];
        const QUrlQuery form(QString::fromLatin1(exchange.body));
        QCOMPARE(GoogleSignInClient::codeChallenge(form.queryItemValue("code_verifier")),
                 QUrlQuery(opened).queryItemValue("code_challenge"));
        QCOMPARE(form.queryItemValue("code"), QString("abc"));
        const auto backendCall = m_fixture->requests("POST", "/auth/v1/token")[0].json();
        QCOMPARE(backendCall["provider"], "google");
        QCOMPARE(backendCall["id_token"], "g-id");
        QCOMPARE(backendCall["access_token"], "g-access");
        QCOMPARE(manager.phase(), AuthManager::Phase::signedIn);
        // A callback whose state does not match is refused.
        QTimer::singleShot(30, [&] { web->deliverCallback(QUrl("pacted://auth/google?code=abc&state=forged")); });
        QVERIFY(!runTask(google.signIn(manager)));
        QVERIFY(manager.lastError()->startsWith("Couldn't continue with Google."));
    }

    void nativeAppleUnavailableHere()
    {
        AuthManager manager;
        UnavailableAppleAuthorizationProvider provider;
        QVERIFY(!runTask(signInWithAppleProvider(manager, provider)));
        QVERIFY(manager.lastError()->contains("on the web"));
        QCOMPARE(m_fixture->requestCount(), 0);
    }
};

QTEST_GUILESS_MAIN(WebSignInTest)
#include "tst_session_websignin.moc"
