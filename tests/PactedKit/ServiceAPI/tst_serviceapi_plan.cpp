#include "PactedKit/ServiceAPI/CaptureAPI.h"
#include "tests/PactedKit/ServiceAPI/serviceapi_test_support.h"

#include <QtTest/QtTest>

using namespace pacted;
using namespace pacted::sessiontest;
using namespace pacted::serviceapitest;
using pacted::test::ScriptedResponse;
using json = nlohmann::json;

namespace {
const QString kPlan = QStringLiteral("/svc/api/plan/generate");
const QUuid kT1 = QUuid::fromString(QStringLiteral("0B3C5A8E-1F2D-4C6B-9A7E-3D2F1E0C9B8A"));
const QUuid kT2 = QUuid::fromString(QStringLiteral("1B3C5A8E-1F2D-4C6B-9A7E-3D2F1E0C9B8A"));
const char *kUserText = "aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa";

json proposal(json revision = 4, const char *user = kUserText, json doFirst = json::array())
{
    json p = {{"userId", user}, {"planDate", "2026-12-17"}, {"doFirst", doFirst}};
    if (!revision.is_discarded())
        p["proposalContextRevision"] = revision;
    return {{"proposal", p}};
}
json item(const QUuid &id) { return {{"task_id", id.toString(QUuid::WithoutBraces).toStdString()}, {"reason", "r"}}; }
} // namespace

class ServiceAPIPlanTest : public QObject, ServiceAPITestState {
    Q_OBJECT
private slots:
    void init() { QVERIFY(setUpService()); }
    void cleanup() { tearDownService(); }

    void generateBodiesAndReceipt()
    {
        m_fixture->on("POST", kPlan, ScriptedResponse::json(200, {{"status", "queued"}, {"pending", true}}));
        auto r = runTask(CaptureAPI::generatePlan("2026-12-17", "UTC", std::nullopt, {}, false, false, std::nullopt));
        QCOMPARE(r.value(), std::optional(PlanGenerateReceipt{QString("queued"), true}));
        QCOMPARE(m_fixture->lastRequest().json(), json::parse(R"({"date":"2026-12-17","timezone":"UTC"})"));
        runTask(CaptureAPI::generatePlan("d", "UTC", QString("calm"), {kT1}, true, true, std::nullopt));
        QCOMPARE(m_fixture->lastRequest().json(), json::parse(R"({"date":"d","timezone":"UTC","steer":"calm",
            "excludeTaskIds":["0b3c5a8e-1f2d-4c6b-9a7e-3d2f1e0c9b8a"],"rememberSteer":true,"clearSavedSteer":true})"));
        m_fixture->on("POST", kPlan, ScriptedResponse::text(200, "not json"));
        auto none = runTask(CaptureAPI::generatePlan("d", "UTC", std::nullopt, {}, false, false, std::nullopt));
        QVERIFY(none && !*none);
        QCOMPARE(PactedApiErrorLog::shared().count(), 0);
    }

    void proposeChecks()
    {
        m_fixture->on("POST", kPlan, ScriptedResponse::json(200, proposal(4, kUserText, {item(kT1), item(kT2)})));
        auto ok = runTask(CaptureAPI::proposePlan("d", "UTC", "", {}, kT1, CaptureAPIRequestLease::current().value()));
        QVERIFY2(ok, qPrintable(ok ? QString() : description(ok.error())));
        QCOMPARE(m_fixture->lastRequest().json(), json::parse(R"({"action":"propose","date":"d","timezone":"UTC","steer":"",
            "selectedTaskId":"0b3c5a8e-1f2d-4c6b-9a7e-3d2f1e0c9b8a"})"));
        auto second = runTask(CaptureAPI::proposePlan("d", "UTC", "", {}, kT2, std::nullopt));
        QCOMPARE(std::get<PlanProposalError>(second.error()), PlanProposalError::namedTaskUnavailable);
        m_fixture->on("POST", kPlan, ScriptedResponse::json(200, proposal(4, "bbbbbbbb-bbbb-4bbb-8bbb-bbbbbbbbbbbb")));
        auto other = runTask(CaptureAPI::proposePlan("d", "UTC", "", {}, std::nullopt, CaptureAPIRequestLease::current().value()));
        QCOMPARE(description(other.error()), QString("The capture session changed before the request completed."));
        QVERIFY(runTask(CaptureAPI::proposePlan("d", "UTC", "", {}, std::nullopt, std::nullopt)));
        QCOMPARE(PactedApiErrorLog::shared().count(), 0);
    }

    void unusableProposals_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("logged");
        QTest::newRow("revision -1") << QByteArray::fromStdString(proposal(-1).dump()) << 0;
        QTest::newRow("no revision") << QByteArray::fromStdString(proposal(json(json::value_t::discarded)).dump()) << 0;
        QTest::newRow("no proposal") << QByteArray("{}") << 1;
    }
    void unusableProposals()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, logged);
        m_fixture->on("POST", kPlan, ScriptedResponse::text(200, body, "application/json"));
        auto r = runTask(CaptureAPI::proposePlan("d", "UTC", "", {}, std::nullopt, std::nullopt));
        QCOMPARE(description(r.error()), QString("The server response could not be read."));
        QCOMPARE(PactedApiErrorLog::shared().count(), logged);
    }

    void refusals()
    {
        m_fixture->on("POST", kPlan, ScriptedResponse::json(422, {{"code", "no_priorities"}}));
        auto r = runTask(CaptureAPI::generatePlan("d", "UTC", std::nullopt, {}, false, false, std::nullopt));
        QCOMPARE(std::get<PlanProposalError>(r.error()), PlanProposalError::noPriorities);
    }
};

QTEST_GUILESS_MAIN(ServiceAPIPlanTest)
#include "tst_serviceapi_plan.moc"
