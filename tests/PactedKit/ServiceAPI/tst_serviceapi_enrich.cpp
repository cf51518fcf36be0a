#include "PactedKit/ServiceAPI/CaptureAPI.h"
#include "tests/PactedKit/ServiceAPI/serviceapi_test_support.h"

#include <QtTest/QtTest>

using namespace pacted;
using namespace pacted::sessiontest;
using namespace pacted::serviceapitest;
using pacted::test::ScriptedResponse;
using json = nlohmann::json;
using Result = CaptureAPI::TaskEnrichmentResult;

namespace {
const QUuid kTask = QUuid::fromString(QStringLiteral("0b3c5a8e-1f2d-4c6b-9a7e-3d2f1e0c9b8a"));
const QString kEnrich = QStringLiteral("/svc/api/tasks/enrich");

json taskRow(json updatedAt = "2026-12-17T09:00:00Z")
{
    json row = {{"id", "0b3c5a8e-1f2d-4c6b-9a7e-3d2f1e0c9b8a"}, {"user_id", "aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa"},
                {"title", "Write report"}, {"priority", "high"}, {"done", false}, {"source", "manual"}};
    if (!updatedAt.is_discarded())
        row["updated_at"] = updatedAt;
    return row;
}
json step(const char *title = "Outline")
{
    return {{"title", title},
            {"evidenceIds", {"task:0b3c5a8e-1f2d-4c6b-9a7e-3d2f1e0c9b8a:2026-12-17T09:00:00Z"}},
            {"estimatedMinutes", 15}};
}
} // namespace

class ServiceAPIEnrichTest : public QObject, ServiceAPITestState {
    Q_OBJECT
private slots:
    void init() { QVERIFY(setUpService()); }
    void cleanup() { tearDownService(); }

    void bodyRules()
    {
        m_fixture->on("POST", kEnrich, ScriptedResponse::json(200, json::object()));
        auto r = runTask(CaptureAPI::enrichTask(kTask, "2026-12-17", "Europe/Berlin", std::nullopt, {}, false, std::nullopt));
        QVERIFY(r);
        QVERIFY(!r->task && !r->taskRevision && !r->suggestedSteps && !r->stepSuggestion());
        QCOMPARE(m_fixture->lastRequest().json(), json::parse(R"({"taskId":"0B3C5A8E-1F2D-4C6B-9A7E-3D2F1E0C9B8A",
            "today":"2026-12-17","timezone":"Europe/Berlin","areaContext":[],"acceptsStepProposals":true})"));
        QCOMPARE(m_fixture->lastRequest().header("Content-Type"), QByteArray("application/json"));
        runTask(CaptureAPI::enrichTask(kTask, "d", "UTC", QString("from a note"),
                                       {AreaRoutingHint{QString("work"), "Work", std::nullopt}}, true, std::nullopt));
        const json sent = m_fixture->lastRequest().json();
        QCOMPARE(sent["force"], json(true));
        QCOMPARE(sent["sourceText"], json("from a note"));
        QCOMPARE(sent["areaContext"], json::parse(R"([{"key":"work","label":"Work"}])"));
    }

    void answers()
    {
        m_fixture->on("POST", kEnrich, ScriptedResponse::json(200, {{"task", taskRow()}, {"suggestedSteps", {step()}}, {"x", 1}}));
        auto full = runTask(CaptureAPI::enrichTask(kTask, "d", "UTC", std::nullopt, {}, false, std::nullopt));
        QVERIFY2(full, qPrintable(full ? QString() : description(full.error())));
        QCOMPARE(full->taskRevision, std::optional<QString>("2026-12-17T09:00:00Z"));
        QCOMPARE(full->suggestedSteps->size(), size_t(1));
        QCOMPARE(full->suggestedSteps->at(0).estimatedMinutes, std::optional<qint64>(15));
        QVERIFY(full->stepSuggestion());

        auto noTask = Result::fromJson({{"task", nullptr}, {"suggestedSteps", {step()}}});
        QVERIFY(noTask && !noTask->task && noTask->suggestedSteps && !noTask->stepSuggestion());
        auto noRevision = Result::fromJson({{"task", taskRow(json(json::value_t::discarded))}, {"suggestedSteps", {step()}}});
        QVERIFY(noRevision && noRevision->task && !noRevision->taskRevision && !noRevision->stepSuggestion());
    }

    void undecodableAnswerIsLogged()
    {
        m_fixture->on("POST", kEnrich, ScriptedResponse::json(200, {{"task", taskRow(5)}}));
        auto r = runTask(CaptureAPI::enrichTask(kTask, "d", "UTC", std::nullopt, {}, false, std::nullopt));
        QCOMPARE(description(r.error()), QString("The server response could not be read."));
        auto &log = PactedApiErrorLog::shared();
        QCOMPARE(log.count(), 1);
        QCOMPARE(log.entries()[0].method, QString("POST"));
        QCOMPARE(log.entries()[0].path, QString("/api/tasks/enrich"));
        QCOMPARE(log.entries()[0].durationMs, 0);
    }

    void refusalsAndLease()
    {
        m_fixture->on("POST", kEnrich, ScriptedResponse::json(403, {{"reasonCode", "ai_feature_denied"}}));
        auto refused = runTask(CaptureAPI::enrichTask(kTask, "d", "UTC", std::nullopt, {}, false, std::nullopt));
        QCOMPARE(std::get<IntelligenceFeatureError>(refused.error()), IntelligenceFeatureError::denied);
        auto lease = CaptureAPIRequestLease::current();
        m_fixture->setHandler("POST", kEnrich, [](const test::RecordedRequest &) {
            (void)Supa::storage().removeValue(Supa::storageKey());
            return ScriptedResponse::json(200, json::object());
        });
        PactedApiErrorLog::shared().clear();
        auto stale = runTask(CaptureAPI::enrichTask(kTask, "d", "UTC", std::nullopt, {}, false, *lease));
        QCOMPARE(description(stale.error()), QString("The capture session changed before the request completed."));
        QCOMPARE(PactedApiErrorLog::shared().count(), 0);
    }
};

QTEST_GUILESS_MAIN(ServiceAPIEnrichTest)
#include "tst_serviceapi_enrich.moc"
