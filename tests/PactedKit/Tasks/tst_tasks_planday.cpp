#include "PactedKit/Tasks/PlanDayOutcome.h"
#include "PactedKit/Tasks/TaskListOrderSettle.h"

#include <QtTest/QTest>

using namespace pacted;
using nlohmann::json;

namespace {

json outcomeJson()
{
    return json{{"user_id", "6f1c2a9e-3b4d-4e5f-8a9b-0c1d2e3f4a5b"}, {"plan_date", "2024-05-01"},
                {"slot", "quick_win"}, {"task_id", "11111111-2222-4333-8444-555555555555"},
                {"rank", 2}, {"snapshot_id", "11111111-2222-4333-8444-555555555556"},
                {"outcome", "let_go"}, {"promoted_days", 0}, {"evaluated_at", "2024-05-02T00:00:00Z"}};
}

json activityJson()
{
    json j{{"user_id", "6f1c2a9e-3b4d-4e5f-8a9b-0c1d2e3f4a5b"}, {"day", "2024-05-01"}, {"tz", "Europe/Berlin"},
           {"closure", "reopened"}, {"active", true}, {"computed_at", "t"}, {"unknown", 1}};
    for (const char *key : {"active_hours", "fg_sessions", "ui_events", "captures", "tasks_created_person",
                            "tasks_created_agent", "tasks_completed_person", "tasks_completed_agent",
                            "comments", "do_turns", "habit_marks", "notes_touched", "mcp_writes"})
        j[key] = 3;
    return j;
}

} // namespace

class TestTasksPlanDay : public QObject
{
    Q_OBJECT
private slots:
    void firstPaintTruthTable()
    {
        using TaskListOrderSettle::FirstPaint;
        int holds = 0;
        for (int bits = 0; bits < 32; ++bits) {
            const auto paint = TaskListOrderSettle::firstPaint(bits & 1, bits & 2, bits & 4, bits & 8, bits & 16);
            if (paint == FirstPaint::holdForRanking) {
                ++holds;
                QCOMPARE(bits, 3);
            }
        }
        QCOMPARE(holds, 1);
        QCOMPARE(TaskListOrderSettle::adoption(true, true), TaskListOrderSettle::Adoption::atNextBoundary);
        QCOMPARE(TaskListOrderSettle::adoption(true, false), TaskListOrderSettle::Adoption::now);
        QCOMPARE(TaskListOrderSettle::adoption(false, true), TaskListOrderSettle::Adoption::now);
        QCOMPARE(TaskListOrderSettle::settleWindow(), std::chrono::milliseconds(1500));
        QVERIFY(TaskListOrderSettle::settleWindow() != std::chrono::seconds(1));
        QVERIFY(TaskListOrderSettle::settleWindow() != std::chrono::seconds(2));
    }
    void outcomeCoding()
    {
        json j = outcomeJson();
        j["completed_by"] = "connection";
        j["closure_outcome"] = "let_go";
        auto full = REM2PlanDayOutcome::fromJson(j);
        QVERIFY(full);
        QCOMPARE(*full->completedBy, REM2CompletedBy::connection);
        j["completed_by"] = "robot";
        QVERIFY(!REM2PlanDayOutcome::fromJson(j));
        auto bare = REM2PlanDayOutcome::fromJson(outcomeJson());
        QVERIFY(bare && !bare->completedAt && !bare->completedBy && !bare->closureOutcome);
        const auto out = bare->toOrderedJson();
        QVERIFY(!out.contains("completed_at") && !out.contains("completed_by") && !out.contains("closure_outcome"));
        QCOMPARE(out.begin().key(), std::string("user_id"));
        auto other = *bare;
        other.evaluatedAt = "later";
        QVERIFY(!(other == *bare));
    }
    void activityCoding()
    {
        auto day = REM2PersonActivityDay::fromJson(activityJson());
        QVERIFY2(day, day ? "" : qPrintable(day.error().description()));
        QVERIFY(!day->firstActiveMin && !day->lastActiveMin);
        QCOMPARE(day->closure, REM2DayClosure::reopened);
        auto back = REM2PersonActivityDay::fromJson(day->toJson());
        QVERIFY(back && *back == *day);
        json missing = activityJson();
        missing.erase("active_hours");
        QVERIFY(!REM2PersonActivityDay::fromJson(missing));
        auto other = *day;
        other.computedAt = "other";
        QVERIFY(!(other == *day));
    }
};

QTEST_GUILESS_MAIN(TestTasksPlanDay)
#include "tst_tasks_planday.moc"
