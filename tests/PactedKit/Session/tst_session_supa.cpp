#include "PactedKit/Backend/AuthClient.h"
#include "PactedKit/Backend/Postgrest.h"
#include "PactedKit/Session/OwnerBearerGuard.h"
#include "PactedKit/Session/Supa.h"
#include "tests/PactedKit/Session/session_test_support.h"
#include "tests/support/TempHome.h"

#include <QtTest/QtTest>

using namespace pacted;
using namespace pacted::sessiontest;
using pacted::test::HttpFixture;
using pacted::test::ScriptedResponse;

namespace {
const QUuid A = QUuid::fromString(QStringLiteral("aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa"));
const QUuid B = QUuid::fromString(QStringLiteral("bbbbbbbb-bbbb-4bbb-8bbb-bbbbbbbbbbbb"));
} // namespace

class SupaTest : public QObject {
    Q_OBJECT
    std::unique_ptr<LoopbackSession> m_world;
    HttpFixture *m_fixture = nullptr;
    std::shared_ptr<InMemorySecretStore> m_secrets;
private slots:
    void init()
    {
        m_world = std::make_unique<LoopbackSession>();
        m_fixture = &m_world->fixture;
        m_secrets = m_world->secrets;
    }
    void cleanup()
    {
        m_world.reset();
        m_fixture = nullptr;
        m_secrets.reset();
    }

    void storageKeyFromFirstLabel()
    {
        AppConfig::configure(PactedConfig(QUrl("https://abcd.supabase.co"), "k", std::nullopt));
        Supa::resetForTesting();
        QCOMPARE(Supa::storageKey(), QString("sb-abcd-auth-token"));
    }

    void freshTokenNeedsNoNetwork()
    {
        const auto session = sessionJson(A, 600, "fresh");
        plantSession(*m_secrets, session);
        const auto token = runTask(freshAccessToken(60, 4));
        QCOMPARE(token.value_or(""), QString::fromStdString(session["access_token"]));
        QCOMPARE(m_fixture->requestCount(), 0);
    }

    void nearExpiryRefreshes()
    {
        plantSession(*m_secrets, sessionJson(A, 45, "old"));
        const auto renewed = sessionJson(A, 3600, "new");
        m_fixture->on("POST", "/auth/v1/token", ScriptedResponse::json(200, renewed));
        const auto token = runTask(freshAccessToken(60, 4));
        QCOMPARE(token.value_or(""), QString::fromStdString(renewed["access_token"]));
        QCOMPARE(m_fixture->requests("POST", "/auth/v1/token").size(), 1);
        QCOMPARE(m_fixture->lastRequest().queryValue("grant_type").value_or(""), QString("refresh_token"));
    }

    void slowRefreshGivesCurrentToken()
    {
        const auto old = sessionJson(A, 45, "old");
        plantSession(*m_secrets, old);
        m_fixture->on("POST", "/auth/v1/token", ScriptedResponse::json(200, sessionJson(A, 3600, "new")).withDelay(1500));
        const auto token = runTask(freshAccessToken(60, 0.1));
        QCOMPARE(token.value_or(""), QString::fromStdString(old["access_token"]));
        // The refresh that lost the race still lands, and ends before the client goes away.
        const QString renewed = QString::fromStdString(sessionJson(A, 3600, "new")["access_token"]);
        QTRY_VERIFY_WITH_TIMEOUT(Supa::currentSession() && Supa::currentSession()->accessToken == renewed, 10000);
    }

    void noSessionGivesNothing()
    {
        m_fixture->on("POST", "/auth/v1/token", ScriptedResponse::json(400, {{"error", "invalid_grant"}}));
        QVERIFY(!runTask(freshAccessToken(60, 1)));
    }

    void degradedStoreIsNamedWhenNoTokenComes()
    {
        m_secrets->failReads(-25291);
        m_fixture->on("POST", "/auth/v1/token", ScriptedResponse::json(400, {{"msg", "no"}}));
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("auth credential read refused .*"));
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("no access token while the credential store is degraded .* "
                                                               "writes_failed=0 reads_failed=\\d+ memory_reads=0 last_status=-25291"));
        QVERIFY(!runTask(freshAccessToken(60, 1)));
        QVERIFY(Supa::storageHealth().isDegraded());
    }

    void fencedOwnerGetsNoToken()
    {
        plantSession(*m_secrets, sessionJson(A, 600));
        QVERIFY(Supa::currentSession());
        Supa::fenceDeletedOwner(A);
        QVERIFY(!Supa::ownerIsAllowed(A));
        QVERIFY(Supa::ownerIsAllowed(B));
        QVERIFY(!runTask(freshAccessToken(60, 1)));
        QCOMPARE(m_fixture->requestCount(), 0);
    }

    void guardStopsRequestsOnTheDevice()
    {
        // Nobody signed in: the client would send the anonymous key as bearer.
        auto anon = runTask(Supa::client().from("tasks").select("id").executeRows());
        QVERIFY(!anon);
        const PlatformError e = platformErrorFrom(anon.error());
        QVERIFY(OwnerBearerGuard::isRefusal(e));
        QCOMPARE(e.userInfo.at("PactedOwnerBearerRefusal"), QString("anon_key"));
        QCOMPARE(e.description, QString::fromUtf8("Couldn't reach your account \u00b7 try again."));

        plantSession(*m_secrets, sessionJson(A, 600));
        auto other = runTask(Supa::client().from("tasks").select("id").eq("user_id", B.toString(QUuid::WithoutBraces)).executeRows());
        QVERIFY(!other);
        QCOMPARE(platformErrorFrom(other.error()).userInfo.at("PactedOwnerBearerRefusal"), QString("another_account"));

        Supa::fenceDeletedOwner(A);
        auto retired = runTask(Supa::client().from("tasks").select("id").executeRows());
        QVERIFY(!retired);
        QCOMPARE(m_fixture->requestCount(), 0);
    }

    void ownPersonsRequestPasses()
    {
        plantSession(*m_secrets, sessionJson(A, 600));
        m_fixture->on("GET", "/rest/v1/tasks", ScriptedResponse::json(200, nlohmann::json::array()));
        auto rows = runTask(Supa::client().from("tasks").select("id").eq("user_id", A.toString(QUuid::WithoutBraces)).executeRows());
        QVERIFY(rows);
        QCOMPARE(m_fixture->requestCount(), 1);
    }

    void purgeRemovesOnlyThatOwner()
    {
        plantSession(*m_secrets, sessionJson(B, 600));
        const auto r = Supa::purgeLocalAuthArtifacts(A);
        QCOMPARE(r, (LocalAuthArtifactPurgeResult{5, 0}));
        QVERIFY(Supa::currentSession());
        const auto r2 = Supa::purgeLocalAuthArtifacts(B);
        QCOMPARE(r2.failedCount, 0);
        QVERIFY(!Supa::currentSession());
    }

    void sessionTimeoutWrappers()
    {
        plantSession(*m_secrets, sessionJson(A, 600));
        const auto s = runTask(Supa::validSession(4));
        QVERIFY(s);
        QCOMPARE(s->userId(), A);
    }
};

QTEST_GUILESS_MAIN(SupaTest)
#include "tst_session_supa.moc"
