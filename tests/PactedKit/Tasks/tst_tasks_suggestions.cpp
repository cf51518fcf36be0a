#include "PactedKit/Support/Json.h"
#include "PactedKit/Records/TaskSuggestions.h"

#include <QtTest/QTest>

using namespace pacted;

namespace {

TaskItem openTask()
{
    TaskItem t;
    t.id = QUuid::createUuid();
    t.userId = QUuid::createUuid();
    t.title = QStringLiteral("Write report");
    return t;
}

CuratedSuggestedStep step(const QString &title, QStringList evidence)
{
    return CuratedSuggestedStep{title, evidence, 10, std::nullopt};
}

} // namespace

class TestTasksSuggestions : public QObject
{
    Q_OBJECT
private slots:
    void acceptsStepsCitingTheTask()
    {
        const TaskItem task = openTask();
        const QString key = QStringLiteral("task:") + wire::uuidText(task.id).toLower() + QStringLiteral(":r7");
        auto s = TaskStepSuggestion::make(task, QStringLiteral("  r7\n"), {step(QStringLiteral(" Outline "), {QStringLiteral("x"), key})});
        QVERIFY(s);
        QCOMPARE(s->taskRevision, QStringLiteral("r7"));
        QCOMPARE(s->steps.front().title, QStringLiteral(" Outline "));
        QCOMPARE(s->steps.front().evidenceIds.size(), 2);
    }
    void rejections_data()
    {
        QTest::addColumn<int>("fault");
        QTest::newRow("done") << 0;
        QTest::newRow("agent assignee") << 1;
        QTest::newRow("agent creator") << 2;
        QTest::newRow("blank revision") << 3;
        QTest::newRow("no steps") << 4;
        QTest::newRow("upper-case key") << 5;
        QTest::newRow("blank title") << 6;
        QTest::newRow("no evidence") << 7;
        QTest::newRow("one bad step of two") << 8;
    }
    void rejections()
    {
        QFETCH(int, fault);
        TaskItem task = openTask();
        QString revision = QStringLiteral("r1");
        const QString key = stepEvidenceKey(task.id, revision);
        std::vector<CuratedSuggestedStep> steps{step(QStringLiteral("A"), {key})};
        switch (fault) {
        case 0: task.done = true; break;
        case 1: task.assigneeKind = QStringLiteral("agent"); break;
        case 2: task.createdByRole = QStringLiteral("agent"); break;
        case 3: revision = QStringLiteral("  "); break;
        case 4: steps.clear(); break;
        case 5: steps[0].evidenceIds = {QStringLiteral("task:") + wire::uuidText(task.id) + QStringLiteral(":r1")}; break;
        case 6: steps[0].title = QStringLiteral("  "); break;
        case 7: steps[0].evidenceIds.clear(); break;
        case 8: steps.push_back(step(QStringLiteral("B"), {QStringLiteral("other")})); break;
        }
        QVERIFY(!TaskStepSuggestion::make(task, revision, steps));
    }
    void ownership()
    {
        TaskItem task = openTask();
        task.assigneeKind = QStringLiteral("self");
        task.createdByRole = QStringLiteral("proxy");
        QVERIFY(isOwnedByPerson(task));
        task.assigneeKind = QStringLiteral("Self");
        QVERIFY(!isOwnedByPerson(task));
    }
    void enrichment()
    {
        TaskEnrichmentSuggestion s;
        s.id = QUuid::createUuid();
        QVERIFY(TaskEnrichment::isEmpty(s));
        s.labels = QStringList{};
        QVERIFY(TaskEnrichment::isEmpty(s));
        s.description = QString();
        QVERIFY(!TaskEnrichment::isEmpty(s));
        QVERIFY(!TaskEnrichment::estimateText(s));
        s.estMinutes = 0;
        QCOMPARE(TaskEnrichment::estimateText(s).value_or("-"), QStringLiteral("~0 min \u00B7 Pacted's guess"));
        s.estMinutes = 25;
        QCOMPARE(TaskEnrichment::estimateText(s).value_or("-"), QStringLiteral("~25 min \u00B7 Pacted's guess"));

        s.labels = QStringList{QStringLiteral("home")};
        TaskItem task = openTask();
        task.labels = QStringList{};
        auto rest = TaskEnrichment::remaining(s, task);
        QCOMPARE(rest.labels, s.labels);
        QCOMPARE(rest.id, s.id);
        task.labels = QStringList{QStringLiteral("work")};
        task.taskDescription = QString();
        task.estMinutes = 5;
        rest = TaskEnrichment::remaining(s, task);
        QVERIFY(!rest.labels && !rest.description && !rest.estMinutes);
    }
};

QTEST_GUILESS_MAIN(TestTasksSuggestions)
#include "tst_tasks_suggestions.moc"
