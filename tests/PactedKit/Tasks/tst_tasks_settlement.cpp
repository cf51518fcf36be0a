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
        QCOMPARE(out->write.payload.size(), size_t(1));
        QVERIFY(out->write.payload.at(QStringLiteral("enrichment_suggestion")).isNull());
        QCOMPARE(out->write.expectedMatch.size(), size_t(1));
        QCOMPARE(out->write.expectedMatch.at(QStringLiteral("enrichment_suggestion->>id")),
                 JSONValue(wire::uuidText(s.id).toLower()));
        QCOMPARE(out->write.match.at(QStringLiteral("id")), wire::uuidText(task.id));
        QCOMPARE(out->write.match.at(QStringLiteral("user_id")), wire::uuidText(task.userId));
        QCOMPARE(out->write.table, QStringLiteral("tasks"));
        QCOMPARE(out->write.queuedAt, clock.now());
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
        QCOMPARE(out->write.payload.at(QStringLiteral("description")), JSONValue(QStringLiteral("Outline first")));
        QCOMPARE(out->write.payload.at(QStringLiteral("est_minutes")).toJson().dump(), std::string("25"));
        QCOMPARE(out->write.payload.at(QStringLiteral("labels")).toJson().dump(), std::string(R"(["writing"])"));
        QCOMPARE(out->write.expectedMatch.at(QStringLiteral("labels")), JSONValue(QStringLiteral("{}")));
        QVERIFY(out->write.expectedMatch.at(QStringLiteral("description_content")).isNull());
        QCOMPARE(out->task.taskDescription.value_or(""), QStringLiteral("Outline first"));
        QCOMPARE(out->task.labels, s.labels);
        task.labels.reset();
        QVERIFY(S::settlementWrite(s, task, true, clock)->write.expectedMatch.at(QStringLiteral("labels")).isNull());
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
        QVERIFY(!S::settlementWrite(noLabels, taskWith(noLabels), true, clock)->write.payload.count(QStringLiteral("labels")));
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
        auto enqueue = [&](TaskRowUpdate) -> QCoro::Task<bool> {
            ++enqueued;
            co_return true;
        };
        auto commit = [&](const TaskItem &, const EnrichmentSettlement &prepared, const TaskRowUpdate &) {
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
        auto commit = [&](const TaskItem &, const EnrichmentSettlement &, const TaskRowUpdate &) {
            ++committed;
            return true;
        };
        auto setEstimate = [&](TaskRowUpdate) -> QCoro::Task<bool> {
            stored->estMinutes = 10; // the person sets an estimate meanwhile
            co_return true;
        };
        QVERIFY(!QCoro::waitFor(S::settle(s, true, current, setEstimate, commit, clock)));
        auto deleteTask = [&](TaskRowUpdate) -> QCoro::Task<bool> {
            stored.reset();
            co_return true;
        };
        stored = taskWith(s);
        QVERIFY(!QCoro::waitFor(S::settle(s, true, current, deleteTask, commit, clock)));
        auto refuse = [&](TaskRowUpdate) -> QCoro::Task<bool> { co_return false; };
        stored = taskWith(s);
        QVERIFY(!QCoro::waitFor(S::settle(s, false, current, refuse, commit, clock)));
        QCOMPARE(committed, 0);
    }
};

QTEST_GUILESS_MAIN(TestTasksSettlement)
#include "tst_tasks_settlement.moc"
