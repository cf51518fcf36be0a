#include "PactedKit/ServiceAPI/CaptureAPI.h"
#include "tests/PactedKit/ServiceAPI/serviceapi_test_support.h"

#include <QtTest/QtTest>

using namespace pacted;
using namespace pacted::sessiontest;
using namespace pacted::serviceapitest;
using pacted::test::ScriptedResponse;
using json = nlohmann::json;

namespace {
const QUuid kMemory = QUuid::fromString(QStringLiteral("c0ffee00-1234-4abc-8def-0123456789ab"));
const QString kPath = QStringLiteral("/svc/api/memory");
json row(json sub = "Notes") { return {{"type", "note"}, {"id", "n1"}, {"title", "Trip"}, {"sub", sub}, {"score", 0.5}, {"x", 1}}; }
} // namespace

class ServiceAPIMemoryTest : public QObject, ServiceAPITestState {
    Q_OBJECT
private slots:
    void init() { QVERIFY(setUpService()); }
    void cleanup() { tearDownService(); }

    void memoryBodies()
    {
        m_fixture->on("*", kPath, ScriptedResponse::text(200, "not json"));
        QVERIFY(runTask(CaptureAPI::addMemory("", "preference", "durable", std::nullopt)));
        QCOMPARE(m_fixture->lastRequest().json(), json::parse(R"({"text":"","kind":"preference","longevity":"durable"})"));
        QCOMPARE(m_fixture->lastRequest().method, QByteArray("POST"));
        QVERIFY(runTask(CaptureAPI::pinMemory(kMemory, std::nullopt)));
        QCOMPARE(m_fixture->lastRequest().method, QByteArray("PATCH"));
        QCOMPARE(m_fixture->lastRequest().json(), json::parse(R"({"id":"C0FFEE00-1234-4ABC-8DEF-0123456789AB","pin":true})"));
        QVERIFY(runTask(CaptureAPI::editMemory(kMemory, "new", std::nullopt)));
        QCOMPARE(m_fixture->lastRequest().json()["text"], json("new"));
        QVERIFY(runTask(CaptureAPI::deleteMemory(kMemory, std::nullopt)));
        const auto del = m_fixture->lastRequest();
        QCOMPARE(del.method, QByteArray("DELETE"));
        QCOMPARE(del.json(), json::parse(R"({"id":"C0FFEE00-1234-4ABC-8DEF-0123456789AB"})"));
        QVERIFY(del.rawQuery.isEmpty());
        QVERIFY(del.header("Authorization").startsWith("Bearer "));
    }

    void extractHasNoRetry()
    {
        m_fixture->on("POST", kPath + "/extract", ScriptedResponse::json(401, {{"error", "x"}}));
        m_fixture->on("POST", "/auth/v1/token", ScriptedResponse::json(200, sessionJson(personA, 3600, "new")));
        auto r = runTask(CaptureAPI::extractMemory());
        QCOMPARE(description(r.error()), QString("Not signed in."));
        QCOMPARE(m_fixture->requests("POST", kPath + "/extract").size(), 1);
        QCOMPARE(m_fixture->lastRequest().body, QByteArray("{}"));
        QCOMPARE(PactedApiErrorLog::shared().count(), 1);
        QCOMPARE(*PactedApiErrorLog::shared().entries()[0].status, 401);
        m_fixture->on("POST", kPath + "/extract", ScriptedResponse::json(503, {{"code", "ai_feature_unavailable"}}));
        auto refused = runTask(CaptureAPI::extractMemory());
        QCOMPARE(std::get<IntelligenceFeatureError>(refused.error()), IntelligenceFeatureError::unavailable);
        m_fixture->on("POST", kPath + "/extract", ScriptedResponse::empty(204));
        QVERIFY(runTask(CaptureAPI::extractMemory()));
    }

    void leasedMemoryCallRetriesAfter401()
    {
        m_fixture->enqueue("PATCH", kPath, ScriptedResponse::json(401, {{"error", "x"}}));
        m_fixture->enqueue("PATCH", kPath, ScriptedResponse::empty(204));
        m_fixture->on("POST", "/auth/v1/token", ScriptedResponse::json(200, sessionJson(personA, 3600, "new")));
        QVERIFY(runTask(CaptureAPI::pinMemory(kMemory, CaptureAPIRequestLease::current().value())));
        QCOMPARE(m_fixture->requests("PATCH", kPath).size(), 2);
    }

    void searchBodies_data()
    {
        QTest::addColumn<std::optional<QString>>("folder");
        QTest::addColumn<std::optional<QString>>("tag");
        QTest::addColumn<std::optional<qint64>>("limit");
        QTest::addColumn<QByteArray>("body");
        const std::optional<QString> none;
        QTest::newRow("plain") << none << none << std::optional<qint64>() << QByteArray(R"({"q":" trip "})");
        QTest::newRow("tag only") << none << std::optional<QString>("travel") << std::optional<qint64>(0)
                                  << QByteArray(R"({"lens":{"tag":"travel"},"limit":0,"q":" trip "})");
        QTest::newRow("both") << std::optional<QString>("f1") << std::optional<QString>("t") << std::optional<qint64>(5)
                              << QByteArray(R"({"lens":{"folder":"f1","tag":"t"},"limit":5,"q":" trip "})");
    }
    void searchBodies()
    {
        QFETCH(std::optional<QString>, folder);
        QFETCH(std::optional<QString>, tag);
        QFETCH(std::optional<qint64>, limit);
        QFETCH(QByteArray, body);
        m_fixture->on("POST", "/svc/api/search", ScriptedResponse::json(200, {{"ok", false}, {"results", {row()}}, {"tookMs", 3}}));
        auto r = runTask(CaptureAPI::cloudSearch(" trip ", folder, tag, limit, std::nullopt, std::nullopt));
        QVERIFY(r);
        QCOMPARE(r->size(), 1);
        QCOMPARE(r->at(0).title, QString("Trip"));
        QCOMPARE(QByteArray::fromStdString(m_fixture->lastRequest().json().dump()), body);
    }

    void searchDecodingErrorsPassThrough()
    {
        m_fixture->on("POST", "/svc/api/search", ScriptedResponse::json(200, {{"ok", true}, {"results", {row(nullptr)}}}));
        auto r = runTask(CaptureAPI::cloudSearch("q", std::nullopt, std::nullopt, std::nullopt, 5.0, std::nullopt));
        QVERIFY(!r);
        QVERIFY(std::holds_alternative<JSONDecodingError>(r.error()));
        QCOMPARE(PactedApiErrorLog::shared().count(), 0);
        m_fixture->on("POST", "/svc/api/search", ScriptedResponse::json(200, {{"ok", true}, {"results", json::array()}}));
        QCOMPARE(runTask(CaptureAPI::cloudSearch("q", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt))->size(), 0);
    }
};


QTEST_GUILESS_MAIN(ServiceAPIMemoryTest)
#include "tst_serviceapi_memory.moc"
