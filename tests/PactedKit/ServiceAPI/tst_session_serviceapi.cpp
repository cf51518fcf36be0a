#include "PactedKit/ServiceAPI/CaptureAPI.h"
#include "PactedKit/Telemetry/ApiErrorLog.h"
#include "tests/PactedKit/Session/session_test_support.h"
#include "tests/support/TempHome.h"

#include <QtTest/QtTest>

using namespace pacted;
using namespace pacted::sessiontest;
using pacted::test::HttpFixture;
using pacted::test::ScriptedResponse;
using Category = PactedApiErrorEntry::Category;

namespace {
const QUuid A = QUuid::fromString(QStringLiteral("aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa"));
const QUuid B = QUuid::fromString(QStringLiteral("bbbbbbbb-bbbb-4bbb-8bbb-bbbbbbbbbbbb"));

CaptureAPI::RequestBuilder builderFor(const QString &path, QByteArray method = "GET")
{
    return [path, method]() -> QCoro::Task<APIResult<URLRequest>> {
        const QueryItems noQuery;
        auto building = CaptureAPI::request(path, noQuery);
        auto r = co_await std::move(building);
        if (r)
            r->method = method;
        co_return r;
    };
}
} // namespace

class ServiceAPITest : public QObject {
    Q_OBJECT
    std::unique_ptr<LoopbackSession> m_world;
    HttpFixture *m_fixture = nullptr;
    std::shared_ptr<InMemorySecretStore> m_secrets;
    PactedApiErrorLog m_log;

    QString tokenOf(const nlohmann::json &s) { return QString::fromStdString(s["access_token"]); }

private slots:
    void init()
    {
        m_world = std::make_unique<LoopbackSession>("/svc");
        m_fixture = &m_world->fixture;
        m_secrets = m_world->secrets;
        m_log.clear();
    }
    void cleanup()
    {
        m_world.reset();
        m_fixture = nullptr;
        m_secrets.reset();
    }

    void requestShape()
    {
        const auto s = sessionJson(A, 600);
        plantSession(*m_secrets, s);
        auto r = runTask(CaptureAPI::request("/api/notes/search?q=a%20b&limit=5", {{"x", "1"}}));
        QVERIFY(r);
        QCOMPARE(r->url.path(), QString("/svc/api/notes/search"));
        const QUrlQuery q(r->url);
        QCOMPARE(q.queryItems(QUrl::FullyDecoded),
                 (QList<QPair<QString, QString>>{{"q", "a b"}, {"limit", "5"}, {"x", "1"}}));
        QCOMPARE(r->method, QByteArray("POST"));
        QCOMPARE(r->timeoutSeconds, 60.0);
        QCOMPARE(r->header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(r->header("Authorization"), "Bearer " + tokenOf(s).toUtf8());
        auto plus = runTask(CaptureAPI::request("/api/x", {{"at", "2026-01-31T08:15:00+00:00"}}));
        QCOMPARE(QUrlQuery(plus->url).queryItemValue("at", QUrl::FullyDecoded), QString("2026-01-31T08:15:00+00:00"));
        QVERIFY(plus->url.toEncoded().contains("%2B00:00"));
        auto bare = runTask(CaptureAPI::request("/api/account?"));
        QVERIFY(!bare->url.hasQuery());
        auto plain = runTask(CaptureAPI::request("/api/account"));
        QVERIFY(!plain->url.toString().contains('?'));
        QCOMPARE(m_fixture->requestCount(), 0);
    }

    void notConfiguredAndUnauthorized()
    {
        AppConfig::configure(PactedConfig(m_fixture->baseUrl(), "anon-key", std::nullopt));
        auto r = runTask(CaptureAPI::request("/api/x"));
        QVERIFY(!r);
        QCOMPARE(description(r.error()), QString("API base URL is not set. Add APIBaseURL to Secrets.xcconfig."));
        AppConfig::configure(PactedConfig(m_fixture->baseUrl(), "anon-key", m_fixture->url("/svc")));
        m_fixture->on("POST", "/auth/v1/token", ScriptedResponse::json(400, {{"error", "invalid_grant"}}));
        auto u = runTask(CaptureAPI::request("/api/x"));
        QVERIFY(!u);
        QCOMPARE(description(u.error()), QString("Not signed in."));
        auto sent = runTask(CaptureAPI::send(std::nullopt, m_log, builderFor("/api/x"), CaptureAPI::dataTransfer(std::nullopt)));
        QVERIFY(!sent);
        QCOMPARE(m_log.count(), 0); // neither is recorded
    }

    void retryOnceAfter401()
    {
        plantSession(*m_secrets, sessionJson(A, 600));
        m_fixture->enqueue("GET", "/svc/api/thing", ScriptedResponse::json(401, {{"error", "expired"}}));
        m_fixture->enqueue("GET", "/svc/api/thing", ScriptedResponse::json(200, {{"ok", true}}));
        m_fixture->on("POST", "/auth/v1/token", ScriptedResponse::json(200, sessionJson(A, 3600, "new")));
        auto r = runTask(CaptureAPI::send(std::nullopt, m_log, builderFor("/api/thing"), CaptureAPI::dataTransfer(std::nullopt)));
        QVERIFY(r);
        QCOMPARE(r->response.status, 200);
        QCOMPARE(m_log.count(), 0);
        const auto calls = m_fixture->requests("GET", "/svc/api/thing");
        QCOMPARE(calls.size(), 2);
        QCOMPARE(calls[1].header("Authorization"), "Bearer " + jwtFor(A, "new").toUtf8());
    }

    void twice401IsUnauthorized()
    {
        plantSession(*m_secrets, sessionJson(A, 600));
        m_fixture->on("GET", "/svc/api/thing", ScriptedResponse::json(401, {{"error", "no"}}));
        m_fixture->on("POST", "/auth/v1/token", ScriptedResponse::json(500, {{"error", "down"}}));
        auto r = runTask(CaptureAPI::send(std::nullopt, m_log, builderFor("/api/thing"), CaptureAPI::dataTransfer(std::nullopt)));
        QVERIFY(!r);
        QCOMPARE(description(r.error()), QString("Not signed in."));
        QCOMPARE(m_log.count(), 1);
        QCOMPARE(*m_log.entries()[0].status, 401);
        QCOMPARE(m_log.entries()[0].category, Category::unauthorized);
        QCOMPARE(m_log.entries()[0].path, QString("/svc/api/thing"));
        QCOMPARE(m_log.entries()[0].method, QString("GET"));
    }

    void failedStatusesAreLoggedAndReturned_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("category");
        QTest::newRow("503") << 503 << int(Category::serverError);
        QTest::newRow("403") << 403 << int(Category::forbidden);
        QTest::newRow("404") << 404 << int(Category::missingRoute);
        QTest::newRow("409") << 409 << int(Category::conflict);
        QTest::newRow("402") << 402 << int(Category::other);
        QTest::newRow("429") << 429 << int(Category::other);
    }
    void failedStatusesAreLoggedAndReturned()
    {
        QFETCH(int, status);
        QFETCH(int, category);
        plantSession(*m_secrets, sessionJson(A, 600));
        m_fixture->on("GET", "/svc/api/thing", ScriptedResponse::json(status, {{"error", "x"}}));
        auto r = runTask(CaptureAPI::send(std::nullopt, m_log, builderFor("/api/thing"), CaptureAPI::dataTransfer(std::nullopt)));
        QVERIFY(r);
        QCOMPARE(r->response.status, status);
        QCOMPARE(m_log.count(), 1);
        QCOMPARE(int(m_log.entries()[0].category), category);
        const auto checked = CaptureAPI::requireSuccess(*r);
        QCOMPARE(description(checked.error()), QString("The server returned %1.").arg(status));
    }

    void transportFailureIsRecorded()
    {
        plantSession(*m_secrets, sessionJson(A, 600));
        m_fixture->on("GET", "/svc/api/thing", ScriptedResponse::dropConnection());
        auto r = runTask(CaptureAPI::send(std::nullopt, m_log, builderFor("/api/thing"), CaptureAPI::dataTransfer(std::nullopt)));
        QVERIFY(!r);
        QVERIFY(std::holds_alternative<PlatformError>(r.error()));
        QCOMPARE(m_log.count(), 1);
        QCOMPARE(m_log.entries()[0].category, Category::network);
    }

    void leaseTurningStaleDropsTheAnswer()
    {
        plantSession(*m_secrets, sessionJson(A, 600));
        auto signedIn = std::make_shared<std::optional<QUuid>>(A);
        CaptureAPIRequestLease lease(
            A, [signedIn]() -> QCoro::Task<std::optional<QUuid>> { co_return *signedIn; },
            CaptureAPIRequestLease::alwaysCurrent());
        m_fixture->setHandler("GET", "/svc/api/thing", [signedIn](const test::RecordedRequest &) {
            *signedIn = B; // the account switches while the answer is in flight
            return ScriptedResponse::json(500, {{"error", "x"}});
        });
        auto r = runTask(CaptureAPI::send(lease, m_log, builderFor("/api/thing"), CaptureAPI::dataTransfer(lease)));
        QVERIFY(!r);
        QVERIFY(std::holds_alternative<CaptureAPIRequestLeaseError>(r.error()));
        QCOMPARE(m_log.count(), 0);
    }

    void leaseChecks()
    {
        int asked = 0;
        auto counting = [&asked](bool answer) {
            return [&asked, answer]() -> QCoro::Task<bool> {
                ++asked;
                co_return answer;
            };
        };
        // Nobody signed in.
        CaptureAPIRequestLease nobody(A, counting(true));
        QVERIFY(!runTask(nobody.validate()));
        QCOMPARE(asked, 0);
        QCOMPARE(description(CaptureAPIRequestLeaseError::invalidated),
                 QString("The capture session changed before the request completed."));
        auto current = CaptureAPIRequestLease::current();
        QVERIFY(!current);
        QCOMPARE(current.error().description(), QString("Not signed in."));
        // B signed in.
        plantSession(*m_secrets, sessionJson(B, 600));
        QVERIFY(!runTask(CaptureAPIRequestLease(A, counting(true)).validate()));
        QCOMPARE(asked, 0);
        QVERIFY(runTask(CaptureAPIRequestLease(B, counting(true)).validate()));
        QVERIFY(!runTask(CaptureAPIRequestLease(B, counting(false)).validate()));
        QCOMPARE(asked, 2);
        QVERIFY(runTask(CaptureAPIRequestLease::current()->validate()));
    }

    void checkedSendMapping()
    {
        plantSession(*m_secrets, sessionJson(A, 600));
        m_fixture->on("POST", "/svc/api/ai", ScriptedResponse::json(403, {{"code", "ai_feature_denied"}}));
        m_fixture->on("POST", "/svc/api/plan/generate", ScriptedResponse::json(422, {{"code", "no_priorities"}}));
        m_fixture->on("POST", "/svc/api/other", ScriptedResponse::json(422, {{"code", "no_priorities"}}));
        m_fixture->on("POST", "/svc/api/ok", ScriptedResponse::json(200, {{"value", 2}}));
        auto ai = runTask(CaptureAPI::post("/api/ai", {{"a", 1}}, std::nullopt, std::nullopt));
        QCOMPARE(std::get<IntelligenceFeatureError>(ai.error()), IntelligenceFeatureError::denied);
        auto plan = runTask(CaptureAPI::post("/api/plan/generate", nlohmann::json::object(), std::nullopt, std::nullopt));
        QCOMPARE(std::get<PlanProposalError>(plan.error()), PlanProposalError::noPriorities);
        auto other = runTask(CaptureAPI::post("/api/other", nlohmann::json::object(), 5.0, std::nullopt));
        QCOMPARE(std::get<CaptureAPIError>(other.error()), CaptureAPIError::badStatus(422));
        auto ok = runTask(CaptureAPI::post("/api/ok", {{"n", 1}}, std::nullopt, std::nullopt));
        QVERIFY(ok);
        QCOMPARE(nlohmann::json::parse(ok->toStdString())["value"], 2);
        QCOMPARE(m_fixture->lastRequest().json()["n"], 1);
    }

    void redirects()
    {
        const QUrl other = QUrl(QString("http://localhost:%1/landing").arg(m_fixture->port()));
        m_fixture->on("GET", "/landing", ScriptedResponse::json(200, {{"landed", true}}));
        m_fixture->on("GET", "/away", ScriptedResponse::empty(302).withHeader("Location", other.toEncoded()));
        m_fixture->on("GET", "/near", ScriptedResponse::empty(307).withHeader("Location", "/landing"));
        URLRequest withAuth;
        withAuth.url = m_fixture->url("/away");
        withAuth.setHeader("Authorization", "Bearer secret");
        auto refused = runTask(PactedURLSession::shared().data(withAuth));
        QVERIFY(refused);
        QCOMPARE(refused->response.status, 302);
        URLRequest anonymous;
        anonymous.url = m_fixture->url("/away");
        auto followed = runTask(PactedURLSession::shared().data(anonymous));
        QCOMPARE(followed->response.status, 200);
        withAuth.url = m_fixture->url("/near");
        auto same = runTask(PactedURLSession::shared().data(withAuth));
        QCOMPARE(same->response.status, 200);
        QCOMPARE(m_fixture->lastRequest().header("Authorization"), QByteArray("Bearer secret"));
    }

    void originRules()
    {
        QVERIFY(!PactedURLSession::isCrossOrigin(QUrl("https://h.test/a"), QUrl("https://h.test:443/b")));
        QVERIFY(PactedURLSession::isCrossOrigin(QUrl("https://h.test/a"), QUrl("http://h.test/a")));
        QVERIFY(PactedURLSession::isCrossOrigin(QUrl("https://h.test/a"), QUrl("https://other.test/a")));
        QVERIFY(!PactedURLSession::isCrossOrigin(QUrl("https://h.test/a"), QUrl("https://H.TEST/b")));
        QCOMPARE(PactedURLSession::effectivePort(QUrl("http://h")).value_or(0), 80);
        QVERIFY(!PactedURLSession::effectivePort(QUrl("ftp://h")));
        KitPerf::markBegin("nothing"); // no hook set: nothing happens
    }

    void noCookiesKept()
    {
        m_fixture->on("GET", "/cookie", ScriptedResponse::empty(204).withHeader("Set-Cookie", "s=1; Path=/"));
        URLRequest r;
        r.url = m_fixture->url("/cookie");
        QVERIFY(runTask(PactedURLSession::shared().data(r)));
        QVERIFY(runTask(PactedURLSession::shared().data(r)));
        QVERIFY(!m_fixture->lastRequest().hasHeader("Cookie"));
    }
};

QTEST_GUILESS_MAIN(ServiceAPITest)
#include "tst_session_serviceapi.moc"
