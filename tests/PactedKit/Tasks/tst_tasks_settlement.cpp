#include "PactedKit/Support/Json.h"
#include "PactedKit/Tasks/EnrichmentSettlement.h"

#include <QCoro/QCoroTask>
#include <QtTest/QTest>

using namespace pacted;
namespace S = pacted::TaskEnrichmentSettlement;

namespace {

TaskEnrichmentSuggestion suggestion()
{
    TaskEnrichmentSuggestion s;
    s.id = QUuid::createUuid();
    s.description = QStringLiteral("Outline first");
    s.estMinutes = 25;
    s.labels = QStringList{QStringLiteral("writing")};
    return s;
}

TaskItem taskWith(const TaskEnrichmentSuggestion &s)
{
    TaskItem t;
    t.id = QUuid::createUuid();
    t.userId = QUuid::createUuid();
    t.title = QStringLiteral("Report");
    t.enrichmentSuggestion = s;
    return t;
}

} // namespace

class TestTasksSettlement : public QObject
{
    Q_OBJECT
    ManualClock clock;

private slots:
    void dismiss()
    {
        const auto s = suggestion();
        const auto task = taskWith(s);
        const auto out = S::settlementWrite(s, task, false, clock);
        QVERIFY(out);
        QCOMPARE(out->write.payload->dump(), std::string(R"({"enrichment_suggestion":null})"));
        const nlohmann::json expectedMatch{{"enrichment_suggestion->>id", wire::toUtf8(wire::uuidText(s.id).toLower())}};
        QVERIFY(*out->write.expectedMatch == expectedMatch);
        QCOMPARE(out->write.match->at(QStringLiteral("id")), wire::uuidText(task.id));
        QCOMPARE(out->write.match->at(QStringLiteral("user_id")), wire::uuidText(task.userId));
        QCOMPARE(out->write.table, QStringLiteral("tasks"));
        QCOMPARE(out->write.op, WriteOp::update);
        QVERIFY(!out->write.onConflict && !out->write.heldForUndo && !out->write.supersededTaskFields);
        QCOMPARE(*out->write.queuedAt, clock.now());
        auto expected = task;
        expected.enrichmentSuggestion.reset();
        QVERIFY(out->task == expected);
    }
    void keepFillsWhatIsMissing()
    {
        const auto s = suggestion();
        auto task = taskWith(s);
        task.labels = QStringList{};
        const auto out = S::settlementWrite(s, task, true, clock);
        QVERIFY(out);
        const auto &payload = *out->write.payload;
        QCOMPARE(payload["description"].get<std::string>(), std::string("Outline first"));
        QCOMPARE(payload["est_minutes"].dump(), std::string("25"));
        QCOMPARE(payload["labels"].dump(), std::string(R"(["writing"])"));
        QVERIFY((*out->write.expectedMatch)["labels"] == nlohmann::json("{}"));
        QVERIFY((*out->write.expectedMatch)["description_content"].is_null());
        QCOMPARE(out->task.taskDescription.value_or(""), QStringLiteral("Outline first"));
        QCOMPARE(out->task.labels, s.labels);
        task.labels.reset();
        QVERIFY((*S::settlementWrite(s, task, true, clock)->write.expectedMatch)["labels"].is_null());
        // A task that already has it all: the same as dismissing.
        auto full = taskWith(s);
        full.taskDescription = QString();
        full.estMinutes = 5;
        full.labels = QStringList{QStringLiteral("x")};
        const auto kept = S::settlementWrite(s, full, true, clock);
        const auto dismissed = S::settlementWrite(s, full, false, clock);
        QVERIFY(kept->write.payload == dismissed->write.payload);
        QVERIFY(kept->write.expectedMatch == dismissed->write.expectedMatch);
        // Empty suggested labels never write "labels".
        auto noLabels = s;
        noLabels.labels = QStringList{};
        QVERIFY(!S::settlementWrite(noLabels, taskWith(noLabels), true, clock)->write.payload->contains("labels"));
    }
    void staleSuggestionPreparesNothing()
    {
        const auto s = suggestion();
        auto other = s;
        other.labels = QStringList{QStringLiteral("changed")};
        QVERIFY(!S::settlementWrite(other, taskWith(s), true, clock));
        TaskItem none = taskWith(s);
        none.enrichmentSuggestion.reset();
        QVERIFY(!S::settlementWrite(s, none, false, clock));
    }
    void settleOrder()
    {
        const auto s = suggestion();
        std::optional<TaskItem> stored = taskWith(s);
        int enqueued = 0;
        int committed = 0;
        auto current = [&] { return stored; };
        auto enqueue = [&](PendingWrite) -> QCoro::Task<bool> {
            ++enqueued;
            co_return true;
        };
        auto commit = [&](const TaskItem &, const EnrichmentSettlement &prepared, const PendingWrite &) {
            ++committed;
            stored = prepared.task;
            return true;
        };
        QVERIFY(QCoro::waitFor(S::settle(s, true, current, enqueue, commit, clock)));
        QCOMPARE(enqueued, 1);
        QCOMPARE(committed, 1);
        QVERIFY(!stored->enrichmentSuggestion);
        // Not the current suggestion: false without enqueuing.
        QVERIFY(!QCoro::waitFor(S::settle(s, true, current, enqueue, commit, clock)));
        QCOMPARE(enqueued, 1);
    }
    void changedWhileEnqueuing()
    {
        const auto s = suggestion();
        std::optional<TaskItem> stored = taskWith(s);
        int committed = 0;
        auto current = [&] { return stored; };
        auto commit = [&](const TaskItem &, const EnrichmentSettlement &, const PendingWrite &) {
            ++committed;
            return true;
        };
        auto setEstimate = [&](PendingWrite) -> QCoro::Task<bool> {
            stored->estMinutes = 10; // the person sets an estimate meanwhile
            co_return true;
        };
        QVERIFY(!QCoro::waitFor(S::settle(s, true, current, setEstimate, commit, clock)));
        auto deleteTask = [&](PendingWrite) -> QCoro::Task<bool> {
            stored.reset();
            co_return true;
        };
        stored = taskWith(s);
        QVERIFY(!QCoro::waitFor(S::settle(s, true, current, deleteTask, commit, clock)));
        auto refuse = [&](PendingWrite) -> QCoro::Task<bool> { co_return false; };
        stored = taskWith(s);
        QVERIFY(!QCoro::waitFor(S::settle(s, false, current, refuse, commit, clock)));
        QCOMPARE(committed, 0);
    }
};

QTEST_GUILESS_MAIN(TestTasksSettlement)
#include "tst_tasks_settlement.moc"
