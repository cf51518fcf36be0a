#include "PactedKit/ServiceAPI/CaptureAPI.h"
#include "tests/PactedKit/ServiceAPI/serviceapi_test_support.h"

#include <QtTest/QtTest>

using namespace pacted;
using namespace pacted::sessiontest;
using namespace pacted::serviceapitest;
using pacted::test::HttpFixture;
using pacted::test::ScriptedResponse;
using json = nlohmann::json;
using Connection = CaptureAPI::MCPConnection;

namespace {
const QUuid A = QUuid::fromString(QStringLiteral("aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa"));
const QString kList = QStringLiteral("/svc/api/mcp/connections");
json minimal(const char *id = "claude") { return {{"client_id", id}, {"client_name", "Claude"}, {"scopes", json::array()}}; }
} // namespace

class ServiceAPIMCPTest : public QObject, ServiceAPITestState {
    Q_OBJECT

private slots:
    void init() { QVERIFY(setUpService()); }
    void cleanup() { tearDownService(); }

    void listDecodes()
    {
        json full = {{"client_id", "cursor"}, {"client_name", "Cursor"}, {"scopes", {"tasks:read", "notes:write"}},
                     {"consent_id", "c0ffee00-1234-4abc-8def-0123456789ab"}, {"role", "agent"}, {"family", "ide"},
                     {"granted_at", "2026-12-01T10:00:00Z"}, {"created_at", nullptr}, {"last_used_at", "2026-12-16T08:00:00.5Z"},
                     {"unknown", 1}};
        m_fixture->on("GET", kList, ScriptedResponse::json(200, {{"connections", {minimal(), full}}}));
        auto r = runTask(CaptureAPI::mcpConnections(std::nullopt));
        QVERIFY(r);
        QCOMPARE(r->size(), 2);
        QCOMPARE((*r)[0], (Connection{"claude", "Claude", {}, {}, {}, {}, {}, {}, {}}));
        QCOMPARE((*r)[1].role, std::optional<CreatorRole>(CreatorRole::agent));
        QCOMPARE((*r)[1].scopes, QStringList({"tasks:read", "notes:write"}));
        QVERIFY(!(*r)[1].createdAt);
        json again = (*r)[1].toJson();
        QCOMPARE(again["consent_id"], json("C0FFEE00-1234-4ABC-8DEF-0123456789AB"));
        QVERIFY(!again.contains("created_at"));
        QCOMPARE(Connection::fromJson(again).value(), (*r)[1]);
        QCOMPARE(qHash((*r)[1]), qHash(*Connection::fromJson(again)));
        const auto sent = m_fixture->lastRequest();
        QCOMPARE(sent.method, QByteArray("GET"));
        QVERIFY(sent.body.isEmpty());
        QCOMPARE(sent.header("Content-Type"), QByteArray("application/json"));
        QVERIFY(sent.header("Authorization").startsWith("Bearer "));
    }

    void undecodableLists_data()
    {
        QTest::addColumn<QByteArray>("body");
        json noName = minimal();
        noName.erase("client_name");
        json owner = minimal();
        owner["role"] = "owner";
        QTest::newRow("no connections") << QByteArray("{}");
        QTest::newRow("no client name") << QByteArray::fromStdString(json{{"connections", {minimal(), noName}}}.dump());
        QTest::newRow("owner role") << QByteArray::fromStdString(json{{"connections", {owner}}}.dump());
        QTest::newRow("not json") << QByteArray("<html>");
    }
    void undecodableLists()
    {
        QFETCH(QByteArray, body);
        m_fixture->on("GET", kList, ScriptedResponse::text(200, body, "application/json"));
        auto r = runTask(CaptureAPI::mcpConnections(std::nullopt));
        QVERIFY(!r);
        QCOMPARE(description(r.error()), QString("The server response could not be read."));
        QCOMPARE(PactedApiErrorLog::shared().count(), 0);
    }

    void emptyListAndStatuses()
    {
        m_fixture->on("GET", kList, ScriptedResponse::json(200, {{"connections", json::array()}}));
        QCOMPARE(runTask(CaptureAPI::mcpConnections(std::nullopt))->size(), 0);
        m_fixture->on("DELETE", kList + "/claude", ScriptedResponse::empty(204));
        QVERIFY(runTask(CaptureAPI::revokeMCPConnection("claude", std::nullopt)));
        m_fixture->on("PATCH", kList + "/gone", ScriptedResponse::json(404, {{"error", "x"}}));
        auto missing = runTask(CaptureAPI::setMCPConnectionRole(CreatorRole::proxy, "gone", std::nullopt));
        QCOMPARE(description(missing.error()), QString("The server returned 404."));
        QCOMPARE(m_fixture->lastRequest().json(), json({{"role", "proxy"}}));
        QCOMPARE(m_fixture->lastRequest().header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(PactedApiErrorLog::shared().count(), 1);
    }

    void clientIdIsOneSegment_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QByteArray>("rawPath");
        QTest::newRow("plain") << "claude-1" << QByteArray("/svc/api/mcp/connections/claude-1");
        QTest::newRow("slash") << "../../account" << QByteArray("/svc/api/mcp/connections/..%2F..%2Faccount");
        QTest::newRow("query") << "x?delete=all" << QByteArray("/svc/api/mcp/connections/x%3Fdelete%3Dall");
        QTest::newRow("fragment") << "x#y" << QByteArray("/svc/api/mcp/connections/x%23y");
        QTest::newRow("space and percent") << "a b%2F" << QByteArray("/svc/api/mcp/connections/a%20b%252F");
        QTest::newRow("dots inside") << "a..b" << QByteArray("/svc/api/mcp/connections/a..b");
    }
    void clientIdIsOneSegment()
    {
        QFETCH(QString, id);
        QFETCH(QByteArray, rawPath);
        m_fixture->on("DELETE", "*", ScriptedResponse::empty(204));
        QVERIFY(runTask(CaptureAPI::revokeMCPConnection(id, std::nullopt)));
        QCOMPARE(m_fixture->requestCount(), 1);
        QCOMPARE(m_fixture->lastRequest().rawPath, rawPath);
        QVERIFY(m_fixture->lastRequest().rawQuery.isEmpty());
    }

    void idsWithoutAPathAreRefused_data()
    {
        QTest::addColumn<QString>("id");
        QTest::newRow("empty") << "";
        QTest::newRow("dot") << ".";
        QTest::newRow("dot dot") << "..";
    }
    void idsWithoutAPathAreRefused()
    {
        QFETCH(QString, id);
        auto r = runTask(CaptureAPI::setMCPConnectionRole(CreatorRole::agent, id, std::nullopt));
        QVERIFY(!r);
        QCOMPARE(description(r.error()), QString("The connection id is not valid."));
        QCOMPARE(m_fixture->requestCount(), 0);
    }

    void leaseStaleAfterTheAnswer()
    {
        int checks = 0;
        int failFrom = 1000;
        CaptureAPIRequestLease lease(
            A,
            [&]() -> QCoro::Task<std::optional<QUuid>> {
                co_return ++checks >= failFrom ? std::nullopt : std::optional<QUuid>(A);
            },
            CaptureAPIRequestLease::alwaysCurrent());
        m_fixture->on("GET", kList, ScriptedResponse::json(200, {{"connections", json::array()}}));
        QVERIFY(runTask(CaptureAPI::mcpConnections(lease)));
        failFrom = checks - 1; // the check before decoding of the next call
        checks = 0;
        auto r = runTask(CaptureAPI::mcpConnections(lease));
        QCOMPARE(description(r.error()), QString("The capture session changed before the request completed."));
        QCOMPARE(m_fixture->requests("GET", kList).size(), 2);
        QCOMPARE(PactedApiErrorLog::shared().count(), 0);
    }
};

QTEST_GUILESS_MAIN(ServiceAPIMCPTest)
#include "tst_serviceapi_mcp.moc"
