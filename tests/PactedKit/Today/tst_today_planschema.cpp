#include "PactedKit/Today/TodayPlanSchema.h"

#include <QtTest/QtTest>

using namespace pacted;
using json = nlohmann::json;

namespace {

template <class F>
QString failure(F &&f)
{
    try {
        f();
    } catch (const TodayCodingError &error) {
        return error.message();
    } catch (const json::exception &) {
        return QStringLiteral("<json error>");
    }
    return QStringLiteral("<passed>");
}

json allocation(const char *task)
{
    return {{"task_id", task}, {"minutes", 30}, {"day", "2024-06-01"}, {"start", "2024-06-01T09:00:00Z"},
            {"timezone", "Europe/Berlin"}};
}

json priority(const char *lead, json allocations, json members)
{
    return {{"lead_task_id", lead}, {"member_task_ids", members}, {"suggested_title", "Ship it"},
            {"allocations", allocations}, {"continuations", json::array()}, {"unscheduled", json::array()},
            {"evidence_ids", json::array()}, {"session_ref", nullptr}};
}

} // namespace

class TodayPlanSchemaTest : public QObject
{
    Q_OBJECT

private slots:
    void reading()
    {
        const json ab = json::array({allocation("A"), allocation("B")});
        QCOMPARE(failure([&] { TodayPlanSchemaPriorityWire::decode(priority("A", ab, json::array({"B", ""}))); }),
                 QStringLiteral("member_task_ids must not be empty"));
        QCOMPARE(failure([&] { TodayPlanSchemaPriorityWire::decode(priority("A", ab, json::array({"1", "2", "3", "4", "5"}))); }),
                 QStringLiteral("member_task_ids must hold at most 4, got 5"));
        QCOMPARE(failure([&] { TodayPlanSchemaPriorityWire::decode(priority("A", json::array(), json::array())); }),
                 QStringLiteral("allocations must hold at least one entry"));
        QCOMPARE(failure([&] { TodayPlanSchemaPriorityWire::decode(priority("A", json::array({allocation("")}), json::array())); }),
                 QStringLiteral("task_id must not be empty"));
        json noRef = priority("A", ab, json::array({"B"}));
        noRef.erase("session_ref");
        QCOMPARE(failure([&] { TodayPlanSchemaPriorityWire::decode(noRef); }), QStringLiteral("<json error>"));
        const auto wire = TodayPlanSchemaPriorityWire::decode(priority("A", ab, json::array({"B"})));
        QCOMPARE(TodayPlanSchemaPriorityWire::decode(wire.encode()), wire);
        QVERIFY(wire.encode()["session_ref"].is_null());
    }

    void conversion()
    {
        // Repeated tasks and mismatched members read, and fail only on conversion.
        const auto twice = TodayPlanSchemaWire::decode(json{{"priorities", json::array({priority("A", json::array({allocation("A"), allocation("A")}), json::array())})}});
        QCOMPARE(failure([&] { TodayPlanSchema::toExecutionContract("2024-06-01", twice); }),
                 QStringLiteral("allocations must not name the same taskId twice"));
        const auto mismatch = TodayPlanSchemaWire::decode(json{{"priorities", json::array({priority("A", json::array({allocation("A"), allocation("B")}), json::array())})}});
        QCOMPARE(failure([&] { TodayPlanSchema::toExecutionContract("2024-06-01", mismatch); }),
                 QStringLiteral("memberTaskIds must name exactly the non-lead taskIds present in allocations, no more and no fewer"));
        // The priorities fail before the plan date.
        QCOMPARE(failure([&] { TodayPlanSchema::toExecutionContract("bad", mismatch); }),
                 QStringLiteral("memberTaskIds must name exactly the non-lead taskIds present in allocations, no more and no fewer"));

        TodayPlanSchemaWire code;
        TodayPlanSchemaPriorityWire p;
        p.leadTaskId = "A";
        p.suggestedTitle = "Ship it";
        p.allocations = {{"", 30, "2024-06-01", "2024-06-01T09:00:00Z", "UTC"}};
        code.priorities = {p};
        QCOMPARE(failure([&] { TodayPlanSchema::toExecutionContract("2024-06-01", code); }),
                 QStringLiteral("taskId must not be empty"));
        p.allocations[0].taskId = "A";
        code.priorities = {p, p};
        QCOMPARE(failure([&] { TodayPlanSchema::toExecutionContract("2024-06-01", code); }),
                 QStringLiteral("priorities must not name the same leadTaskId twice"));
        code.priorities.clear();
        for (const char *lead : {"A", "B", "C", "D"}) {
            p.leadTaskId = lead;
            p.allocations[0].taskId = lead;
            code.priorities.push_back(p);
        }
        QCOMPARE(failure([&] { TodayPlanSchema::toExecutionContract("2024-06-01", code); }),
                 QStringLiteral("ordinal must be 1, 2 or 3, got 4"));
        code.priorities.resize(3);
        const auto contract = TodayPlanSchema::toExecutionContract("2024-06-01", code);
        QCOMPARE(contract.priorities[2].ordinal, qint64(3));
        QVERIFY(!contract.priorities[0].allocations[0].end);
        QCOMPARE(TodayPlanSchema::toExecutionContract("2024-06-01", TodayPlanSchemaWire{}).priorities.size(), std::size_t(0));
        QCOMPARE(failure([] { TodayPlanSchemaWire::decode(json{{"priorities", json::array({1, 2, 3, 4})}}); }),
                 QStringLiteral("<json error>"));
    }
};

QTEST_GUILESS_MAIN(TodayPlanSchemaTest)
#include "tst_today_planschema.moc"
