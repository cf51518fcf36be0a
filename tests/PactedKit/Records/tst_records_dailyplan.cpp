#include "PactedKit/Records/DailyPlan.h"

#include <QtTest/QTest>

using namespace pacted;
using json = nlohmann::json;

namespace {

const char *kUser = "5e4d3c2b-1a09-4f8e-8d7c-6b5a49382716";

QUuid uuid(int n)
{
    return QUuid(uint(n), 0, 0x4000, 0x80, 0, 0, 0, 0, 0, 0, 0);
}

std::string text(const QUuid &id)
{
    return wire::toUtf8(wire::uuidText(id));
}

json item(int n, const char *reason = "why")
{
    return json{{"task_id", text(uuid(n))}, {"reason", reason}};
}

json minimalPlan()
{
    return json{{"user_id", kUser}, {"plan_date", "2024-05-01"}};
}

PlanItem planItem(int n)
{
    return PlanItem{uuid(n), QStringLiteral("r"), std::nullopt};
}

DailyPlan emptyPlan()
{
    DailyPlan plan;
    plan.userId = uuid(100);
    plan.planDate = QStringLiteral("2024-05-01");
    return plan;
}

} // namespace

class TstRecordsDailyPlan : public QObject
{
    Q_OBJECT

private slots:
    void outcomeReadsItsLists()
    {
        json row = item(1);
        row["outcome"] = json{{"suggested_title", "Ship"},
                              {"relations", {"suggested_theme", "bogus", "explicit_goal_link"}}};
        auto decoded = PlanItem::fromJson(row);
        QVERIFY(decoded);
        QVERIFY(decoded->outcome);
        QCOMPARE(decoded->outcome->relations,
                 (std::vector<PlanOutcomeRelation>{PlanOutcomeRelation::suggestedTheme,
                                                   PlanOutcomeRelation::explicitGoalLink}));
        QVERIFY(decoded->outcome->memberTaskIds.empty());
        const json out = decoded->toJson();
        QVERIFY(out["outcome"]["member_task_ids"] == json::array());
        QVERIFY(out["outcome"]["supporting_note_ids"] == json::array());
        QVERIFY(!out["outcome"].contains("goal_id"));
        QCOMPARE(*PlanItem::fromJson(out), *decoded);
    }

    void malformedOutcomeIsDropped_data()
    {
        QTest::addColumn<QString>("outcome");
        QTest::newRow("null") << "null";
        QTest::newRow("no title") << R"({"member_task_ids": []})";
        QTest::newRow("bad goal id") << R"({"suggested_title": "x", "goal_id": "nope"})";
        QTest::newRow("members not array") << R"({"suggested_title": "x", "member_task_ids": "a"})";
        QTest::newRow("not an object") << "[1]";
    }
    void malformedOutcomeIsDropped()
    {
        QFETCH(QString, outcome);
        json row = item(1);
        row["outcome"] = json::parse(outcome.toStdString());
        auto decoded = PlanItem::fromJson(row);
        QVERIFY(decoded);
        QVERIFY(!decoded->outcome);
        QVERIFY(!decoded->toJson().contains("outcome"));
    }

    void itemRequiresTaskAndReason()
    {
        QVERIFY(!PlanItem::fromJson(json{{"reason", "x"}}));
        QVERIFY(!PlanItem::fromJson(json{{"task_id", text(uuid(1))}, {"reason", 3}}));
    }

    void reviewedChoiceIgnoresReasonNotesAndRelations()
    {
        PlanItem a{uuid(1), QStringLiteral("one"),
                   PlanItemOutcome{QStringLiteral("T"), uuid(9), {uuid(2)}, {uuid(3)}, {}}};
        PlanItem b = a;
        b.reason = QStringLiteral("two");
        b.outcome->supportingNoteIds.clear();
        b.outcome->relations = {PlanOutcomeRelation::sourceNoteLink};
        QVERIFY(a != b);
        QCOMPARE(a.reviewedChoice(), b.reviewedChoice());
        const ReviewedPlanChoice bare = planItem(4).reviewedChoice();
        QVERIFY(!bare.suggestedTitle && !bare.goalId && bare.memberTaskIds.empty());
    }

    void minimalPlanRoundTrips()
    {
        auto plan = DailyPlan::fromJson(minimalPlan());
        QVERIFY(plan);
        QVERIFY(plan->doFirst.empty() && plan->deepWork.empty() && plan->rankedAll.empty());
        QVERIFY(!plan->model && !plan->acceptedContextRevision && !plan->heldCloudSeats);
        const auto out = plan->toOrderedJson();
        nlohmann::ordered_json expected;
        expected["user_id"] = QString::fromLatin1(kUser).toUpper().toStdString();
        expected["plan_date"] = "2024-05-01";
        expected["do_first"] = json::array();
        expected["deep_work"] = json::array();
        expected["ranked_all"] = json::array();
        QCOMPARE(out.dump(), expected.dump());
    }

    void revisionReading_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<qint64>("expected"); // LLONG_MIN for absent
        const qint64 absent = std::numeric_limits<qint64>::min();
        QTest::newRow("number") << "7" << qint64(7);
        QTest::newRow("whole double") << "7.0" << qint64(7);
        QTest::newRow("string") << "\"7\"" << qint64(7);
        QTest::newRow("plus string") << "\"+7\"" << qint64(7);
        QTest::newRow("minus string") << "\"-7\"" << qint64(-7);
        QTest::newRow("string fraction") << "\"7.0\"" << absent;
        QTest::newRow("leading blank") << "\" 7\"" << absent;
        QTest::newRow("word") << "\"seven\"" << absent;
        QTest::newRow("empty") << "\"\"" << absent;
        QTest::newRow("sign only") << "\"-\"" << absent;
        QTest::newRow("out of range") << "\"9223372036854775808\"" << absent;
        QTest::newRow("fraction") << "7.5" << absent;
        QTest::newRow("array") << "[7]" << absent;
        QTest::newRow("bool") << "true" << absent;
    }
    void revisionReading()
    {
        QFETCH(QString, value);
        QFETCH(qint64, expected);
        json row = minimalPlan();
        row["accepted_context_revision"] = json::parse(value.toStdString());
        auto plan = DailyPlan::fromJson(row);
        QVERIFY(plan);
        if (expected == std::numeric_limits<qint64>::min())
            QVERIFY(!plan->acceptedContextRevision);
        else
            QCOMPARE(*plan->acceptedContextRevision, expected);
    }

    void heldSeatsAreTolerant()
    {
        json row = minimalPlan();
        row["held_cloud_seats"] = json{text(uuid(1)), "nope"};
        QVERIFY(!DailyPlan::fromJson(row)->heldCloudSeats);
        row["held_cloud_seats"] = nullptr;
        QVERIFY(!DailyPlan::fromJson(row)->heldCloudSeats);
        row["held_cloud_seats"] = json::array();
        auto plan = DailyPlan::fromJson(row);
        QVERIFY(plan->heldCloudSeats && plan->heldCloudSeats->empty());
        QVERIFY(*plan != *DailyPlan::fromJson(minimalPlan())); // empty differs from absent
    }

    void badListsFailThePlan()
    {
        json row = minimalPlan();
        row["do_first"] = json{json{{"reason", "x"}}};
        QVERIFY(!DailyPlan::fromJson(row));
        row["do_first"] = "x";
        QVERIFY(!DailyPlan::fromJson(row));
        row["do_first"] = nullptr;
        QVERIFY(DailyPlan::fromJson(row));
    }

    void fullPlanRoundTrips()
    {
        json row = minimalPlan();
        row["do_first"] = json{item(1), item(2)};
        row["deep_work"] = json{item(1)};
        row["ranked_all"] = json{item(1), item(2), item(3)};
        row["model"] = "pacted.local.top3/1";
        row["accepted_context_revision"] = "42";
        row["held_cloud_seats"] = json{text(uuid(1))};
        auto plan = DailyPlan::fromJson(row);
        QVERIFY(plan);
        QVERIFY(plan->toJson()["accepted_context_revision"] == json(42));
        QCOMPARE(*DailyPlan::fromJson(plan->toJson()), *plan);
        QCOMPARE(qHash(*DailyPlan::fromJson(plan->toJson())), qHash(*plan));
    }

    void coverage()
    {
        DailyPlan plan = emptyPlan();
        const QSet<QUuid> available{uuid(1), uuid(2), uuid(3)};
        plan.doFirst = {planItem(1)};
        plan.rankedAll = {planItem(1), planItem(2)};
        QVERIFY(!DailyPlanCoverage::coversAvailableTasks(std::nullopt, "2024-05-01", available, {uuid(1)}));
        QVERIFY(!DailyPlanCoverage::coversAvailableTasks(plan, "2024-05-02", available, {uuid(1)}));
        QVERIFY(!DailyPlanCoverage::coversAvailableTasks(plan, "2024-05-01", available, {}));
        QVERIFY(DailyPlanCoverage::coversAvailableTasks(plan, "2024-05-01", available, {uuid(1), uuid(2)}));
        QVERIFY(!DailyPlanCoverage::coversAvailableTasks(plan, "2024-05-01", available, {uuid(3)}));
        QVERIFY(!DailyPlanCoverage::coversAvailableTasks(plan, "2024-05-01", {uuid(1)}, {uuid(1)}));

        // A full ranked list stands even when an open task is missing from it.
        QSet<QUuid> many;
        DailyPlan full = emptyPlan();
        for (int i = 1; i <= 59; ++i) {
            full.rankedAll.push_back(planItem(i));
            many.insert(uuid(i));
        }
        many.insert(uuid(60));
        many.insert(uuid(61));
        QVERIFY(!DailyPlanCoverage::coversAvailableTasks(full, "2024-05-01", many, {uuid(61)}));
        full.rankedAll.push_back(planItem(60));
        QVERIFY(DailyPlanCoverage::coversAvailableTasks(full, "2024-05-01", many, {uuid(61)}));

        DailyPlan leadOnly = emptyPlan();
        leadOnly.doFirst = {planItem(1)};
        QVERIFY(DailyPlanCoverage::coversAvailableTasks(leadOnly, "2024-05-01", available, {uuid(2)}));
        leadOnly.doFirst.clear();
        QVERIFY(!DailyPlanCoverage::coversAvailableTasks(leadOnly, "2024-05-01", available, {uuid(2)}));
    }
};

QTEST_GUILESS_MAIN(TstRecordsDailyPlan)
#include "tst_records_dailyplan.moc"
