#include "PactedKit/Records/PlanProposal.h"

#include <QtTest/QTest>

using namespace pacted;
using json = nlohmann::json;

namespace {
const char *kUser = "5e4d3c2b-1a09-4f8e-8d7c-6b5a49382716";

json item(const char *id, const char *reason)
{
    return json{{"task_id", id}, {"reason", reason}};
}

const char *kT1 = "0b3c5a8e-1f2d-4c6b-9a7e-3d2f1e0c9b8a";
const char *kT2 = "1b3c5a8e-1f2d-4c6b-9a7e-3d2f1e0c9b8a";

PlanProposalAcceptance acceptance()
{
    json row{{"accepted", true},
             {"generatedAt", "2024-05-10T09:00:00.000Z"},
             {"plan", {{"doFirst", {item(kT1, "a")}}, {"deepWork", json::array()}, {"rankedAll", {item(kT1, "a"), item(kT2, "b")}}}}};
    return *PlanProposalAcceptance::fromJson(row);
}

DailyPlan readBack()
{
    DailyPlan plan;
    plan.userId = QUuid(QString::fromLatin1(kUser));
    plan.planDate = QStringLiteral("2024-05-10");
    plan.generatedAt = QStringLiteral("2024-05-10T09:00:00Z");
    plan.doFirst = {*PlanItem::fromJson(item(kT1, "a"))};
    plan.rankedAll = {*PlanItem::fromJson(item(kT1, "a")), *PlanItem::fromJson(item(kT2, "b"))};
    return plan;
}

DailyPlanProposal reviewed()
{
    return *DailyPlanProposal::fromJson(json{{"userId", kUser}, {"planDate", "2024-05-10"},
                                             {"doFirst", {item(kT1, "other reason")}}});
}
} // namespace

class TstRecordsPlanProposal : public QObject
{
    Q_OBJECT

private slots:
    void minimalProposal()
    {
        auto proposal = DailyPlanProposal::fromJson(json{{"userId", kUser}, {"planDate", "2024-05-10"}});
        QVERIFY(proposal);
        QVERIFY(!proposal->repaired && proposal->excludedTaskIds.empty() && !proposal->identityLine);
        const auto out = proposal->toOrderedJson();
        std::vector<std::string> keys;
        for (auto it = out.begin(); it != out.end(); ++it)
            keys.push_back(it.key());
        QCOMPARE(keys, (std::vector<std::string>{"userId", "planDate", "doFirst", "deepWork", "rankedAll",
                                                 "repaired", "excludedTaskIds"}));
        QVERIFY(out["repaired"] == false);
    }

    void proposalRules()
    {
        json row{{"userId", kUser}, {"planDate", "2024-05-10"}, {"repaired", nullptr}};
        QVERIFY(!DailyPlanProposal::fromJson(row)->repaired);
        row["repaired"] = "yes";
        QVERIFY(!DailyPlanProposal::fromJson(row));
        QVERIFY(!DailyPlanProposal::fromJson(json{{"user_id", kUser}, {"plan_date", "2024-05-10"}}));
        json withItems{{"userId", kUser}, {"planDate", "2024-05-10"}, {"rankedAll", {item(kT1, "a")}},
                       {"proposalContextRevision", 12}, {"excludedTaskIds", {kT2}}};
        auto proposal = DailyPlanProposal::fromJson(withItems);
        QCOMPARE(*DailyPlanProposal::fromJson(proposal->toJson()), *proposal);
        withItems["rankedAll"] = json{json{{"reason", "no id"}}};
        QVERIFY(!DailyPlanProposal::fromJson(withItems));
    }

    void acceptanceCoding()
    {
        const PlanProposalAcceptance a = acceptance();
        QVERIFY(!a.guidanceSaved);
        QVERIFY(!a.toJson().contains("guidanceSaved"));
        QCOMPARE(*PlanProposalAcceptance::fromJson(a.toJson()), a);
        json noPlan = a.toJson();
        noPlan.erase("plan");
        QVERIFY(!PlanProposalAcceptance::fromJson(noPlan));
    }

    void exactlyMatches()
    {
        const auto zone = QTimeZone::utc();
        PlanProposalAcceptance a = acceptance();
        QVERIFY(a.exactlyMatches(readBack(), reviewed(), zone));
        a.accepted = false;
        QVERIFY(!a.exactlyMatches(readBack(), reviewed(), zone));

        DailyPlan noTime = readBack();
        noTime.generatedAt.reset();
        QVERIFY(!acceptance().exactlyMatches(noTime, reviewed(), zone));
        DailyPlan otherTime = readBack();
        otherTime.generatedAt = QStringLiteral("2024-05-10T09:00:01Z");
        QVERIFY(!acceptance().exactlyMatches(otherTime, reviewed(), zone));
        otherTime.generatedAt = QStringLiteral("garbage");
        QVERIFY(!acceptance().exactlyMatches(otherTime, reviewed(), zone));

        DailyPlan otherReason = readBack();
        otherReason.doFirst[0].reason = QStringLiteral("changed");
        QVERIFY(!acceptance().exactlyMatches(otherReason, reviewed(), zone));

        DailyPlanProposal otherChoice = reviewed();
        otherChoice.doFirst.push_back(otherChoice.doFirst[0]);
        QVERIFY(!acceptance().exactlyMatches(readBack(), otherChoice, zone));
    }
};

QTEST_GUILESS_MAIN(TstRecordsPlanProposal)
#include "tst_records_planproposal.moc"
