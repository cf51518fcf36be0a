#include "PactedKit/Session/AppleSignIn.h"
#include "PactedKit/Account/AuthAPI.h"
#include "PactedKit/Support/Settings.h"
#include "tests/PactedKit/Session/session_test_support.h"
#include "tests/support/TempHome.h"

#include <QtTest/QtTest>

using namespace pacted;
using namespace pacted::sessiontest;
using pacted::test::HttpFixture;
using pacted::test::ScriptedResponse;
using Answer = AppleWebSignInProbe::Answer;

Q_DECLARE_METATYPE(pacted::AppleWebSignInProbe::Answer)

class AuthAPITest : public QObject {
    Q_OBJECT
    std::unique_ptr<test::TempHome> m_home;
    std::unique_ptr<HttpFixture> m_fixture;
private slots:
    void init()
    {
        m_home = std::make_unique<test::TempHome>();
        m_fixture = std::make_unique<HttpFixture>();
        QVERIFY(m_fixture->listen());
        configureFor(*m_fixture, std::make_shared<InMemorySecretStore>(), m_fixture->url("/base"));
    }
    void cleanup()
    {
        Supa::resetForTesting();
        m_fixture.reset();
        m_home.reset();
    }

    void sendCodeAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected"); // "" = success
        QTest::newRow("400 trimmed") << 400 << QByteArray("{\"error\":\"  Slow down\\n\"}") << "Slow down";
        QTest::newRow("500 spaces") << 500 << QByteArray("{\"error\":\"   \"}") << "The server returned 500.";
        QTest::newRow("502 html") << 502 << QByteArray("<html>bad gateway</html>") << "The server returned 502.";
        QTest::newRow("404 empty") << 404 << QByteArray() << "The server returned 404.";
        QTest::newRow("204 empty") << 204 << QByteArray() << "";
        QTest::newRow("200 any") << 200 << QByteArray("not json") << "";
    }
    void sendCodeAnswers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        m_fixture->on("POST", "/base/api/auth/send-code", ScriptedResponse::text(status, body));
        auto r = runTask(AuthAPI::sendCode("a@b.co"));
        QCOMPARE(r ? QString() : AuthAPI::description(r.error()), expected);
        const auto req = m_fixture->lastRequest();
        QCOMPARE(req.path, QString("/base/api/auth/send-code"));
        QVERIFY(!req.hasHeader("Authorization"));
        QVERIFY(!req.hasHeader("apikey"));
        QCOMPARE(req.header("Content-Type"), QByteArray("application/json"));
    }

    void reviewCodeAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected");
        QTest::newRow("hash with extra keys") << 200 << QByteArray(R"({"token_hash":"h1","x":2})") << "h1";
        QTest::newRow("empty hash") << 200 << QByteArray(R"({"token_hash":""})") << "";
        QTest::newRow("no hash") << 200 << QByteArray(R"({"ok":true})") << "";
        QTest::newRow("401 with error") << 401 << QByteArray(R"({"error":"bad"})") << "";
    }
    void reviewCodeAnswers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        m_fixture->on("POST", "/base/api/auth/review-code", ScriptedResponse::text(status, body, "application/json"));
        QCOMPARE(runTask(AuthAPI::reviewCode("a@b.co", "123456")).value_or(""), expected);
    }

    void appleCredential()
    {
        m_fixture->on("POST", "/base/api/auth/apple/credential", ScriptedResponse::empty(204));
        QVERIFY(runTask(AuthAPI::sendAppleCredential("code", AppleAuthPlatform::macos, "tok", QString("Ann Lee"))));
        QCOMPARE(m_fixture->lastRequest().json(),
                 nlohmann::json({{"authorization_code", "code"}, {"platform", "macos"}, {"full_name", "Ann Lee"}}));
        QCOMPARE(m_fixture->lastRequest().header("Authorization"), QByteArray("Bearer tok"));
        QCOMPARE(AuthAPI::appleCredentialBody("c", AppleAuthPlatform::ios, std::nullopt),
                 nlohmann::json({{"authorization_code", "c"}, {"platform", "ios"}}));
    }

    void noBaseURL()
    {
        AppConfig::configure(PactedConfig(m_fixture->baseUrl(), "anon-key", std::nullopt));
        auto r = runTask(AuthAPI::sendCode("a@b.co"));
        QCOMPARE(AuthAPI::description(r.error()), QString("API base URL is not set. Add APIBaseURL to Secrets.xcconfig."));
        QVERIFY(!runTask(AuthAPI::reviewCode("a@b.co", "123456")));
        QCOMPARE(m_fixture->requestCount(), 0);
    }

    void displayName()
    {
        QVERIFY(!AppleDisplayName::format(std::nullopt));
        PersonNameComponents spaces;
        spaces.givenName = "   ";
        QVERIFY(!AppleDisplayName::format(spaces));
        PersonNameComponents longName;
        longName.givenName = QString(100, 'a');
        QCOMPARE(AppleDisplayName::format(longName)->size(), 80);
        QCOMPARE(AppleDisplayName::capped(QString(81, 'b')), QString(80, 'b'));
        const QString emoji = QString(79, 'c') + QString::fromUtf8("\U0001F600"); // two code units at 80 and 81
        QCOMPARE(AppleDisplayName::capped(emoji), QString(79, 'c'));
        SettingsStore &d = SettingsStore::standard();
        AppleDisplayName::store(QString("Ann"), d);
        AppleDisplayName::store(std::nullopt, d);
        AppleDisplayName::store(QString(), d);
        QCOMPARE(*AppleDisplayName::load(d), QString("Ann"));
        d.set(QString("pacted.auth.appleDisplayName"), QString("   "));
        QVERIFY(!AppleDisplayName::load(d));
    }

    void classify_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("location");
        QTest::addColumn<Answer>("answer");
        QTest::newRow("apple https") << 302 << "https://APPLEID.apple.com/auth/authorize?x=1" << Answer::available;
        QTest::newRow("apple http") << 302 << "http://appleid.apple.com/auth" << Answer::unknown;
        QTest::newRow("other host") << 302 << "https://appleid.apple.com.evil.test/" << Answer::unknown;
        QTest::newRow("no location") << 302 << "<none>" << Answer::unknown;
        QTest::newRow("relative") << 302 << "/auth" << Answer::unknown;
        QTest::newRow("400") << 400 << "<none>" << Answer::unavailable;
        QTest::newRow("404") << 404 << "<none>" << Answer::unavailable;
        QTest::newRow("200") << 200 << "<none>" << Answer::unknown;
        QTest::newRow("500") << 500 << "<none>" << Answer::unknown;
    }
    void classify()
    {
        QFETCH(int, status);
        QFETCH(QString, location);
        QFETCH(Answer, answer);
        const std::optional<QString> loc = location == "<none>" ? std::nullopt : std::optional<QString>(location);
        QCOMPARE(AppleWebSignInProbe::classify(status, loc), answer);
    }

    void authorizeURLKeepsBasePath()
    {
        const QUrl url = AppleWebSignInProbe::authorizeURL(QUrl("https://p.test/base"));
        QCOMPARE(url.path(), QString("/base/auth/v1/authorize"));
        QCOMPARE(url.query(), QString("provider=apple"));
    }

    void availabilitySettlesOnce()
    {
        m_fixture->on("GET", "/auth/v1/authorize", ScriptedResponse::json(404, {{"msg", "not enabled"}}));
        AppleWebSignInAvailability availability([this]() { return AppleWebSignInProbe::probe(m_fixture->baseUrl(), 5); });
        runTask(availability.refreshIfNeeded());
        QCOMPARE(*availability.settled(), Answer::unavailable);
        runTask(availability.refreshIfNeeded());
        QCOMPARE(m_fixture->requestCount(), 1);
        QCOMPARE(m_fixture->lastRequest().queryValue("provider").value_or(""), QString("apple"));
    }

    void unknownIsNotCachedAndOverlapsShareOneProbe()
    {
        m_fixture->on("GET", "/auth/v1/authorize",
                      ScriptedResponse::empty(302).withHeader("Location", "https://appleid.apple.com/auth").withDelay(100));
        AppleWebSignInAvailability availability([this]() { return AppleWebSignInProbe::probe(m_fixture->baseUrl(), 5); });
        auto first = availability.refreshIfNeeded();
        auto second = availability.refreshIfNeeded();
        runTask(std::move(first));
        runTask(std::move(second));
        QVERIFY(availability.isAvailable());
        QCOMPARE(m_fixture->requestCount(), 1);
        m_fixture->on("GET", "/other/auth/v1/authorize", ScriptedResponse::json(500, nlohmann::json::object()));
        AppleWebSignInAvailability flaky([this]() { return AppleWebSignInProbe::probe(m_fixture->url("/other"), 5); });
        runTask(flaky.refreshIfNeeded());
        runTask(flaky.refreshIfNeeded());
        QVERIFY(!flaky.isAvailable());
        QVERIFY(!flaky.settled());
        QCOMPARE(m_fixture->requests("GET", "/other/auth/v1/authorize").size(), 2);
    }
};

QTEST_GUILESS_MAIN(AuthAPITest)
#include "tst_session_authapi.moc"
