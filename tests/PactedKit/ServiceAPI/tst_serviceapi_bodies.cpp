#include "PactedKit/ServiceAPI/CaptureRequestBodies.h"

#include <QtTest/QtTest>

#include <limits>

using namespace pacted;
using json = nlohmann::json;

class ServiceAPIBodiesTest : public QObject {
    Q_OBJECT
private slots:
    void smallParts()
    {
        const CaptureCalendarHint hint{"c1", std::nullopt, std::nullopt};
        QCOMPARE(hint.toJson(), json({{"id", "c1"}}));
        BriefingOpenedRequestBody b;
        b.expectedUserID = QUuid::fromString(QStringLiteral("c0ffee00-1234-4abc-8def-0123456789ab"));
        b.source = clientPlatformText();
        QCOMPARE(b.toJson(), json::parse(R"({"action":"opened","expected_user_id":"C0FFEE00-1234-4ABC-8DEF-0123456789AB","source":"mac"})"));
        ReviewedOutcome r{"t1", "Ship it", std::nullopt, {}, {}};
        QCOMPARE(r.toJson(), json::parse(R"({"lead_task_id":"t1","suggested_title":"Ship it","member_task_ids":[],"note_ids":[]})"));
    }

    void envelopes()
    {
        QCOMPARE(PlanProposalErrorEnvelope::fromJson(json::parse(R"({"code":"no_priorities"})"))->code,
                 std::optional(PlanProposalError::noPriorities));
        QVERIFY(!PlanProposalErrorEnvelope::fromJson(json::object())->code);
        QVERIFY(!PlanProposalErrorEnvelope::fromJson(json::parse(R"({"code":null})"))->code);
        QVERIFY(!PlanProposalErrorEnvelope::fromJson(json::parse(R"({"code":"other"})")));
        QVERIFY(!PlanGenerateReceiptWire::fromJson(json::parse(R"({"pending":"yes"})")));
        auto receipt = PlanGenerateReceiptWire::fromJson(json::parse(R"({"status":"queued","pending":true,"x":1})"));
        QCOMPARE(receipt->status, std::optional<QString>("queued"));
        QCOMPARE(receipt->pending, std::optional(true));
        QVERIFY(!decodeRequiredMember<PlanGenerateReceiptWire>(json::object(), "brief"));
        QVERIFY(!decodeOptionalMember<PlanGenerateReceiptWire>(json::parse(R"({"briefing":null})"), "briefing")->has_value());
    }

    void captureTelemetry()
    {
        CaptureTelemetry abandoned;
        abandoned.abandoned = true;
        QCOMPARE(abandoned.toJson().value(), json::parse(R"({"consent":false,"cloud_called":false,"agent_used":false,
            "kind_overridden":false,"committed":false,"abandoned":true})"));
        CaptureTelemetry t;
        t.committedEntityType = CaptureCommittedEntityType::protocol;
        t.cloudConfidence = 1.0;
        CapturePicks picks;
        picks.kind = "task";
        picks.title = "Call";
        t.committedFields = picks;
        const json j = t.toJson().value();
        QCOMPARE(j["committed_entity_type"], json("protocol"));
        QCOMPARE(j["cloud_confidence"].dump(), std::string("1"));
        QCOMPARE(j["committed_fields"], json::parse(R"({"kind":"task","title":"Call"})"));
        t.ondeviceConfidence = std::numeric_limits<double>::quiet_NaN();
        QVERIFY(!t.toJson());
        QCOMPARE(captureCommittedEntityTypeFromRaw("goal"), std::optional(CaptureCommittedEntityType::goal));
    }

    void planAndImportBodies()
    {
        PlanAcceptanceBody p;
        p.proposalContextRevision = 5000000000LL;
        json j = p.toJson();
        QVERIFY(!j.contains("rememberSteer") && !j.contains("excludeTaskIds") && !j.contains("reviewedOutcomes"));
        QCOMPARE(j["proposalContextRevision"].dump(), std::string("5000000000"));
        QCOMPARE(j["action"], json("accept"));
        p.rememberSteer = true;
        QCOMPARE(p.toJson()["rememberSteer"], json(true));
        RunningPlanImportCommitBody commit;
        commit.plan = json{{"title", "10k"}};
        QCOMPARE(commit.toJson(), json::parse(R"({"action":"commit","plan":{"title":"10k"}})"));
        RunningPlanImportPreviewBody preview;
        preview.kind = "pdf";
        preview.content = "…";
        preview.raceDate = "2027-04-01";
        QCOMPARE(preview.toJson(), json::parse(R"({"action":"preview","kind":"pdf","content":"…","raceDate":"2027-04-01"})"));
        BodyMetricsBody m;
        m.heightCm = 180;
        QCOMPARE(m.toJson().value().dump(), std::string(R"({"height_cm":180})"));
        QCOMPARE(planGuidanceClearingBody(), json({{"action", "clear_guidance"}}));
    }

    void captureRouterBodies()
    {
        CaptureRouteQuestion q;
        QVERIFY(!q.body(false).contains("stream"));
        QVERIFY(!q.body(false).contains("kind"));
        QCOMPARE(q.body(true)["stream"], json(true));
        QCOMPARE(q.body(false)["calendars"], json::array());
    }
};

QTEST_GUILESS_MAIN(ServiceAPIBodiesTest)
#include "tst_serviceapi_bodies.moc"
