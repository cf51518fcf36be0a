#include "PactedKit/Support/Json.h"
#include "PactedKit/WriteQueue/WriteTransport.h"
#include "tests/support/ScriptedWriteTransport.h"

#include <QCoro/QCoroTask>

#include <QtTest/QtTest>

using namespace pacted;
using json = nlohmann::json;
using pacted::test::ScriptedWriteTransport;

namespace {

PlannedOp op(const QString &table, WriteOp kind = WriteOp::insert)
{
    const QUuid id = QUuid::createUuid();
    return PlannedOp::single(PendingWrite::make(id, table, kind, {}, {}, {}, json{{"id", wire::toUtf8(wire::uuidText(id))}}));
}

std::set<QString> tablesOf(const WritePlan &plan)
{
    std::set<QString> out;
    for (const auto &[t, ops] : plan)
        out.insert(t);
    return out;
}

} // namespace

class WriteQueueSendPassTest : public QObject
{
    Q_OBJECT

private slots:
    void goalsGoBeforeTasksAndChildrenLast()
    {
        ScriptedWriteTransport t;
        WritePlan plan;
        plan[QStringLiteral("goals")] = {op(QStringLiteral("goals"))};
        plan[QStringLiteral("tasks")] = {op(QStringLiteral("tasks"))};
        plan[QStringLiteral("notes")] = {op(QStringLiteral("notes"))};
        plan[QStringLiteral("subtasks")] = {op(QStringLiteral("subtasks"))};
        const auto outcome = QCoro::waitFor(t.sendPass(plan, {}, {}));
        QCOMPARE(t.sends.size(), size_t(3));
        QCOMPARE(tablesOf(t.sends[0]), std::set<QString>{QStringLiteral("goals")});
        QCOMPARE(tablesOf(t.sends[1]), (std::set<QString>{QStringLiteral("notes"), QStringLiteral("tasks")}));
        QCOMPARE(tablesOf(t.sends[2]), std::set<QString>{QStringLiteral("subtasks")});
        QCOMPARE(outcome.completed.size(), 4);
    }

    void goalsWithoutTasksGoTogether()
    {
        ScriptedWriteTransport t;
        WritePlan plan;
        plan[QStringLiteral("goals")] = {op(QStringLiteral("goals"))};
        plan[QStringLiteral("notes")] = {op(QStringLiteral("notes"))};
        QCoro::waitFor(t.sendPass(plan, {}, {}));
        QCOMPARE(t.sends.size(), size_t(1));
    }

    void failedTasksWithholdChildren()
    {
        ScriptedWriteTransport t;
        t.script = [](const WritePlan &g, WriteTransport::Outcome &o, const QSet<QUuid> &) {
            if (!g.count(QStringLiteral("tasks")))
                return ScriptedWriteTransport::deliverAll(g, o);
            o.failed = true;
            o.failedTables.insert(QStringLiteral("tasks"));
            return true;
        };
        WritePlan plan;
        plan[QStringLiteral("tasks")] = {op(QStringLiteral("tasks"))};
        plan[QStringLiteral("task_comments")] = {op(QStringLiteral("task_comments"))};
        const auto outcome = QCoro::waitFor(t.sendPass(plan, {}, {}));
        QCOMPARE(t.sends.size(), size_t(1));
        QVERIFY(outcome.failed);
        QVERIFY(outcome.failedTables.contains(QStringLiteral("task_comments")));
    }

    void deferredTasksDeferChildren()
    {
        ScriptedWriteTransport t;
        WritePlan plan;
        plan[QStringLiteral("tasks")] = {op(QStringLiteral("tasks"))};
        plan[QStringLiteral("subtasks")] = {op(QStringLiteral("subtasks"))};
        plan[QStringLiteral("notes")] = {op(QStringLiteral("notes"))};
        const auto outcome = QCoro::waitFor(t.sendPass(plan, {QStringLiteral("tasks")}, {}));
        QCOMPARE(outcome.schemaDeferredTables,
                 (QSet<QString>{QStringLiteral("tasks"), QStringLiteral("subtasks")}));
        QCOMPARE(t.sends.size(), size_t(1));
        QCOMPARE(tablesOf(t.sends[0]), std::set<QString>{QStringLiteral("notes")});
    }

    void stuckAfterFivePermanentRefusals()
    {
        ScriptedWriteTransport t;
        t.script = [](const WritePlan &g, WriteTransport::Outcome &o, const QSet<QUuid> &) {
            for (const auto &[table, ops] : g)
                for (const auto &p : ops)
                    o.permanentFailures.push_back({p.write.id, table, writeOpRawValue(p.write.op), QStringLiteral("x")});
            return false;
        };
        WritePlan plan;
        plan[QStringLiteral("notes")] = {op(QStringLiteral("notes"))};
        for (int pass = 1; pass <= 4; ++pass)
            QVERIFY(QCoro::waitFor(t.sendPass(plan, {}, {})).stuck.isEmpty());
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^STUCK \\(pacted, not dropped\\) · table=notes op=insert attempts=5 · x$")));
        QCOMPARE(QCoro::waitFor(t.sendPass(plan, {}, {})).stuck.size(), 1);
        QCOMPARE(QCoro::waitFor(t.sendPass(plan, {}, {})).stuck.size(), 1); // no second line
    }

    void refusedBatchIsResentRowByRow()
    {
        ScriptedWriteTransport t;
        const QUuid bad = QUuid::createUuid();
        // The service refuses a whole batch for one bad row; alone, the others go through.
        t.script = [bad](const WritePlan &g, WriteTransport::Outcome &o, const QSet<QUuid> &) {
            for (const auto &[table, ops] : g)
                for (const auto &p : ops) {
                    const bool hasBad = std::find(p.covers.begin(), p.covers.end(), bad) != p.covers.end();
                    for (const auto &id : p.covers) {
                        if (hasBad)
                            o.dropped[id] = QStringLiteral("PostgrestError · code=22P02");
                        else
                            o.completed.insert(id);
                    }
                }
            return false;
        };
        std::vector<PendingWrite> rows;
        for (int i = 0; i < 3; ++i) {
            const QUuid id = i == 1 ? bad : QUuid::createUuid();
            rows.push_back(PendingWrite::make(id, QStringLiteral("subtasks"), WriteOp::insert, {}, {}, {},
                                              json{{"id", wire::toUtf8(wire::uuidText(id))}}));
        }
        const auto plan = planSendPass(rows, {}).plan;
        QCOMPARE(plan.at(QStringLiteral("subtasks")).size(), size_t(1));
        const auto outcome = QCoro::waitFor(t.sendPass(plan, {}, {}));
        QCOMPARE(outcome.dropped.size(), size_t(1));
        QVERIFY(outcome.dropped.count(bad));
        QCOMPARE(outcome.completed, (QSet<QUuid>{rows[0].id, rows[2].id}));
    }
};

QTEST_GUILESS_MAIN(WriteQueueSendPassTest)
#include "tst_writequeue_sendpass.moc"
