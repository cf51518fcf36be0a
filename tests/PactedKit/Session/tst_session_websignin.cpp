#include "PactedKit/Session/WebSignIn.h"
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
    std::unique_ptr<test::TempHome> m_home;
    std::unique_ptr<HttpFixture> m_fixture;
    std::shared_ptr<InMemorySecretStore> m_secrets;
private slots:
    void init()
    {
        m_home = std::make_unique<test::TempHome>();
        m_fixture = std::make_unique<HttpFixture>();
        QVERIFY(m_fixture->listen());
        m_secrets = std::make_shared<InMemorySecretStore>();
        configureFor(*m_fixture, m_secrets, m_fixture->url("/svc"));
    }
    void cleanup()
    {
        Supa::resetForTesting();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_fixture.reset();
        m_home.reset();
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
