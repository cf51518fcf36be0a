#include "PactedKit/Records/Task.h"
#include "PactedKit/Tasks/TaskSnooze.h"

#include <QtTest/QTest>

using namespace pacted;
using json = nlohmann::json;

namespace {

const char *kId = "0b3c5a8e-1f2d-4c6b-9a7e-3d2f1e0c9b8a";
const char *kUser = "5e4d3c2b-1a09-4f8e-8d7c-6b5a49382716";

json minimalRow()
{
    return json{{"id", kId}, {"user_id", kUser}, {"title", "Write report"},
                {"priority", "high"}, {"done", false}, {"source", "manual"}};
}

json docContent()
{
    return json::parse(R"({"schema":"pacted.doc/1","doc":{"type":"doc","blocks":[
        {"id":"b1","type":"paragraph","text":[{"t":"hello"}]}]}})");
}

TaskItem decoded(const json &row)
{
    auto task = TaskItem::fromJson(row);
    if (!task)
        qFatal("row did not decode: %s", qPrintable(task.error().description()));
    return *task;
}

} // namespace

class TstRecordsTask : public QObject
{
    Q_OBJECT

private slots:
    void minimalRowDecodes()
    {
        const TaskItem task = decoded(minimalRow());
        QCOMPARE(task.id, QUuid::fromString(QLatin1String(kId)));
        QCOMPARE(task.title, QStringLiteral("Write report"));
        QVERIFY(!task.area && !task.due && !task.estMinutes && !task.recurrence);
        QVERIFY(!task.assigneeIsAuthored);
        json expected = minimalRow();
        expected["id"] = QString::fromLatin1(kId).toUpper().toStdString();
        expected["user_id"] = QString::fromLatin1(kUser).toUpper().toStdString();
        QVERIFY2(task.toJson() == expected, task.toJson().dump().c_str());
    }

    void ruleViolationsFailTheRow_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value"); // JSON text, or empty to remove the key
        QTest::newRow("priority missing") << "priority" << "";
        QTest::newRow("done null") << "done" << "null";
        QTest::newRow("done as number") << "done" << "0";
        QTest::newRow("id not a uuid") << "id" << "\"abc\"";
        QTest::newRow("title as number") << "title" << "3";
        QTest::newRow("fractional estimate") << "est_minutes" << "25.5";
        QTest::newRow("estimate as bool") << "est_minutes" << "true";
        QTest::newRow("labels with a number") << "labels" << "[\"a\", 1]";
        QTest::newRow("goal id not a uuid") << "goal_id" << "\"goal\"";
        QTest::newRow("promotion without todo_id")
            << "workplace_promotion"
            << R"({"organization_id":"5e4d3c2b-1a09-4f8e-8d7c-6b5a49382716","promoted_at":"2024-01-01T00:00:00Z"})";
        QTest::newRow("area as number") << "area" << "1";
    }
    void ruleViolationsFailTheRow()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        json row = minimalRow();
        if (value.isEmpty())
            row.erase(key.toStdString());
        else
            row[key.toStdString()] = json::parse(value.toStdString());
        auto task = TaskItem::fromJson(row);
        QVERIFY(!task);
        QVERIFY2(task.error().path.startsWith(key), qPrintable(task.error().description()));
    }

    void optionalAndTolerantFields_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("estimate null") << "est_minutes" << "null";
        QTest::newRow("description content as string") << "description_content" << "\"text\"";
        QTest::newRow("description content with unknown schema")
            << "description_content" << R"({"schema":"other/1","doc":{"type":"doc","blocks":[]}})";
        QTest::newRow("recurrence with version 2")
            << "recurrence" << R"({"v":2,"freq":"daily","interval":1})";
        QTest::newRow("recurrence unknown freq")
            << "recurrence" << R"({"v":1,"freq":"hourly","interval":1})";
        QTest::newRow("enrichment without id") << "enrichment_suggestion" << R"({"description":"x"})";
        QTest::newRow("enrichment garbage") << "enrichment_suggestion" << "[1,2]";
        QTest::newRow("unknown key") << "collab_id" << "17";
    }
    void optionalAndTolerantFields()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        json row = minimalRow();
        row[key.toStdString()] = json::parse(value.toStdString());
        auto task = TaskItem::fromJson(row);
        QVERIFY2(task.has_value(), task ? "" : qPrintable(task.error().description()));
        QCOMPARE(*task, decoded(minimalRow()));
    }

    void estimateReadsWholeNumbers()
    {
        json row = minimalRow();
        row["est_minutes"] = 25;
        QCOMPARE(*decoded(row).estMinutes, 25);
        row["est_minutes"] = 25.0;
        QCOMPARE(*decoded(row).estMinutes, 25);
    }

    void nestedValuesDecode()
    {
        json row = minimalRow();
        row["description_content"] = docContent();
        row["recurrence"] = json::parse(R"({"v":1,"freq":"weekly","interval":120,"weekdays":[5,1,9,1]})");
        row["enrichment_suggestion"] =
            json::parse(R"({"id":"5e4d3c2b-1a09-4f8e-8d7c-6b5a49382716","est_minutes":10,"labels":["a"]})");
        row["workplace_promotion"] = json::parse(
            R"({"organization_id":"5e4d3c2b-1a09-4f8e-8d7c-6b5a49382716","todo_id":"0b3c5a8e-1f2d-4c6b-9a7e-3d2f1e0c9b8a","promoted_at":"2024-01-01T00:00:00Z"})");
        const TaskItem task = decoded(row);
        QVERIFY(task.taskDescriptionContent);
        QVERIFY(task.recurrence);
        QCOMPARE(task.recurrence->interval(), 99);
        QCOMPARE(*task.recurrence->weekdays(), (std::vector<qint64>{1, 5}));
        QCOMPARE(*task.enrichmentSuggestion->estMinutes, 10);
        QCOMPARE(task.workplacePromotion->promotedAt, QStringLiteral("2024-01-01T00:00:00Z"));
        // Round trip keeps every field.
        QCOMPARE(decoded(task.toJson()), task);
        QCOMPARE(qHash(decoded(task.toJson())), qHash(task));
    }

    void idsAreWrittenUpperCase()
    {
        const json out = decoded(minimalRow()).toJson();
        QCOMPARE(out["id"].get<std::string>(), QString::fromLatin1(kId).toUpper().toStdString());
        json upper = minimalRow();
        upper["id"] = QString::fromLatin1(kId).toUpper().toStdString();
        QCOMPARE(decoded(upper), decoded(minimalRow()));
    }

    void orderedEncodingFollowsTheTable()
    {
        json row = minimalRow();
        row["area"] = "work";
        row["recurrence_parent_id"] = kUser;
        row["due"] = "2024-05-01";
        const auto out = decoded(row).toOrderedJson();
        std::vector<std::string> keys;
        for (auto it = out.begin(); it != out.end(); ++it)
            keys.push_back(it.key());
        QCOMPARE(keys, (std::vector<std::string>{"id", "user_id", "title", "area", "priority", "due",
                                                 "done", "source", "recurrence_parent_id"}));
    }

    void assigneeView_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("hasId");
        QTest::addColumn<int>("expected"); // -1 absent, else TaskAssignee::Kind
        QTest::newRow("no kind") << QString() << false << int(TaskAssignee::Kind::self);
        QTest::newRow("self") << "self" << false << int(TaskAssignee::Kind::self);
        QTest::newRow("Self other case") << "Self" << false << -1;
        QTest::newRow("agent with id") << "agent" << true << int(TaskAssignee::Kind::agent);
        QTest::newRow("agent without id") << "agent" << false << -1;
        QTest::newRow("connection with id") << "connection" << true << int(TaskAssignee::Kind::connection);
        QTest::newRow("connection without id") << "connection" << false << -1;
        QTest::newRow("unknown") << "team" << true << -1;
    }
    void assigneeView()
    {
        QFETCH(QString, kind);
        QFETCH(bool, hasId);
        QFETCH(int, expected);
        TaskItem task = decoded(minimalRow());
        if (!kind.isNull())
            task.assigneeKind = kind;
        if (hasId)
            task.assigneeId = QUuid::createUuid();
        const auto assignee = task.assignee();
        if (expected < 0)
            QVERIFY(!assignee);
        else
            QCOMPARE(int(assignee->kind), expected);
    }

    void settingAssigneeWritesExplicitNulls()
    {
        TaskItem task = decoded(minimalRow());
        QVERIFY(!task.toJson().contains("assignee_kind"));
        TaskItem copy = task;
        copy.setAssignee(TaskAssignee::self());
        QVERIFY(copy.assigneeIsAuthored);
        QVERIFY(copy != task); // same assignment, but authored
        const json out = copy.toJson();
        QVERIFY(out.at("assignee_kind").is_null());
        QVERIFY(out.at("assignee_id").is_null());
        QVERIFY(out.at("assignee_name").is_null());
        QVERIFY(!out.contains("assigned_at"));
        // Decoding again starts unauthored.
        QVERIFY(!decoded(out).assigneeIsAuthored);
        QCOMPARE(decoded(out), task);

        const QUuid agent = QUuid::createUuid();
        copy.setAssignee(TaskAssignee::agent(agent));
        const json agentOut = copy.toJson();
        QCOMPARE(agentOut.at("assignee_kind").get<std::string>(), std::string("agent"));
        QCOMPARE(agentOut.at("assignee_id").get<std::string>(), agent.toString(QUuid::WithoutBraces).toUpper().toStdString());
        QVERIFY(agentOut.at("assignee_name").is_null());
        QCOMPARE(*copy.assignee(), TaskAssignee::agent(agent));
    }

    void snoozeHoldsBeforeItsDay()
    {
        TaskItem task = decoded(minimalRow());
        QVERIFY(!TaskSnooze::isHeld(task, "2024-05-01"));
        task.planSnoozeUntil = QStringLiteral("2024-05-03");
        QVERIFY(TaskSnooze::isHeld(task, "2024-05-01"));
        QVERIFY(!TaskSnooze::isHeld(task, "2024-05-03"));
        task.planSnoozeUntil = QString();
        QVERIFY(!TaskSnooze::isHeld(task, "2024-05-01"));
    }
};

QTEST_GUILESS_MAIN(TstRecordsTask)
#include "tst_records_task.moc"
