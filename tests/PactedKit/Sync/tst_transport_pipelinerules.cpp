// The write pipeline's narrowing and merge rules.

#include "PactedKit/Sync/WritePipelineRules.h"
#include "PactedKit/WriteQueue/WriteTransport.h"

#include <QtTest/QTest>

using namespace pacted;
using namespace pacted::WritePipelineRules;

class TransportPipelineRulesTest : public QObject
{
    Q_OBJECT

private slots:
    void nullStrippingKeepsEveryOtherValue()
    {
        const nlohmann::json payload = {{"title", "A"}, {"due", nullptr}, {"tags", nlohmann::json::array()},
                                        {"done", false}, {"n", 0}, {"s", ""}, {"nested", {{"x", nullptr}}}};
        const auto out = strippingNulls(payload);
        QCOMPARE(out.size(), payload.size() - 1);
        QVERIFY(!out.contains("due"));
        QVERIFY(out["nested"] == nlohmann::json({{"x", nullptr}}));
    }

    void streaksAndStuck()
    {
        const QUuid a = QUuid::createUuid(), b = QUuid::createUuid(), c = QUuid::createUuid();
        QCOMPARE(stuckIDs({{a, 4}, {b, 5}, {c, 7}}), (QSet<QUuid>{b, c}));
        QCOMPARE(retainStreaks({{a, 4}, {b, 5}}, {a}, {}), (QHash<QUuid, int>{{a, 4}}));
        QVERIFY(retainStreaks({{a, 4}}, {}, {}).isEmpty());
        // Four failures, one flush in neither set, one failure more: a count of 1.
        StuckWriteEscalation escalation;
        for (int i = 0; i < 4; ++i)
            escalation.record({a}, {});
        escalation.record({}, {});
        QVERIFY(escalation.record({a}, {}).isEmpty());
        QCOMPARE(escalation.streaks.value(a), 1);
        escalation.record({}, {a}); // held back: unchanged
        QCOMPARE(escalation.streaks.value(a), 1);
    }

    void groupsSplitExactly()
    {
        WritePlan plan;
        plan[QStringLiteral("tasks")] = {};
        plan[QStringLiteral("subtasks")] = {PlannedOp::single(PendingWrite::make(QUuid::createUuid(), "subtasks", WriteOp::insert))};
        plan[QStringLiteral("Subtasks")] = {};
        const auto children = childTableGroups(plan);
        const auto parents = parentTableGroups(plan);
        QCOMPARE(children.size() + parents.size(), plan.size());
        QVERIFY(children.count(QStringLiteral("subtasks")) && parents.count(QStringLiteral("Subtasks")));
        QCOMPARE(nonEmptyGroups(plan).size(), 1u);
        QVERIFY(childTableGroups({}).empty());
    }

    void theFirstDropReasonWins()
    {
        const QUuid w1 = QUuid::createUuid(), w2 = QUuid::createUuid();
        std::map<QUuid, QString> outcome;
        mergeDropped(outcome, {{w1, QStringLiteral("R1")}});
        mergeDropped(outcome, {{w1, QStringLiteral("R2")}, {w2, QStringLiteral("R3")}});
        QCOMPARE(outcome.at(w1), QStringLiteral("R1"));
        QCOMPARE(outcome.at(w2), QStringLiteral("R3"));
    }

    void deadlinesAndHolds()
    {
        const auto now = QDateTime::currentDateTimeUtc();
        const auto picked = selectDeadlines({{QStringLiteral("notes"), now}, {QStringLiteral("tasks"), now}},
                                            {QStringLiteral("notes")});
        QCOMPARE(picked.size(), 1u);
        QVERIFY(selectDeadlines({{QStringLiteral("notes"), now}}, {}).empty());
        const QUuid a = QUuid::createUuid();
        QCOMPARE(selectHolds({{a, {}}, {QUuid::createUuid(), {}}}, {a}).size(), 1u);
    }
};

QTEST_GUILESS_MAIN(TransportPipelineRulesTest)
#include "tst_transport_pipelinerules.moc"
