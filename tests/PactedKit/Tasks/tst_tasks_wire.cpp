#include "PactedKit/Records/Task.h"
#include "PactedKit/Records/TaskAgentLink.h"
#include "PactedKit/Records/TaskAsk.h"
#include "PactedKit/Records/TaskAssigneeKinds.h"
#include "PactedKit/Tasks/TaskAttachment.h"
#include "PactedKit/Tasks/TaskIdentityNames.h"

#include <QtTest/QTest>

using namespace pacted;
using nlohmann::json;

namespace {

const char *kId = "6f1c2a9e-3b4d-4e5f-8a9b-0c1d2e3f4a5b";
const char *kIdUpper = "6F1C2A9E-3B4D-4E5F-8A9B-0C1D2E3F4A5B";
const char *kOther = "11111111-2222-4333-8444-555555555555";

json attachmentJson()
{
    return json{{"id", kId},          {"task_id", kOther},   {"filename", "a.pdf"},
                {"content_type", "application/pdf"}, {"byte_size", 12},
                {"created_at", "2024-05-01T09:30:00.123456+00:00"}, {"extra", true}};
}

json askJson()
{
    return json{{"id", kId},
                {"owner_user_id", kOther},
                {"task_id", kOther},
                {"asked_by_kind", "agent"},
                {"asked_by_id", kOther},
                {"asked_by_name", "Scout"},
                {"schema", "pacted.ask/7"},
                {"ask", "Review"},
                {"done_looks_like", "Reviewed"},
                {"est_minutes", nullptr},
                {"placement_granted", "quick_win"},
                {"resource_note_ids", json::array({kOther})},
                {"resource_urls", json::array()},
                {"state", "sent_back"},
                {"reask_count", -1},
                {"idempotency_key", ""},
                {"created_at", "2024-05-01T09:30:00Z"},
                {"updated_at", "2024-05-01T09:30:00Z"}};
}

json linkJson()
{
    return json{{"id", kId},           {"owner_user_id", kOther},       {"task_id", kOther},
                {"job_id", kOther},    {"link_kind", "suggested"},      {"created_via", "mcp"},
                {"created_by_user_id", kOther}, {"created_at", "t1"},   {"updated_at", "t2"},
                {"organization_id", nullptr}};
}

} // namespace

class TestTasksWire : public QObject
{
    Q_OBJECT
private slots:
    void attachmentRoundTrip()
    {
        auto a = TaskAttachment::fromJson(attachmentJson());
        QVERIFY(a);
        QCOMPARE(a->byteSize, 12);
        const json out = a->toJson();
        QCOMPARE(out.size(), size_t(6));
        QCOMPARE(out["id"].get<std::string>(), std::string(kIdUpper));
        QCOMPARE(out["created_at"].get<std::string>(),
                 std::string("2024-05-01T09:30:00.123456+00:00"));
        auto again = TaskAttachment::fromJson(out);
        QVERIFY(again && *again == *a);
        auto other = *a;
        other.contentType = "text/plain";
        QVERIFY(!(other == *a));
        QCOMPARE(other.id, a->id);
    }
    void attachmentFailures_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("null size") << "byte_size" << "null";
        QTest::newRow("missing created") << "created_at" << "";
        QTest::newRow("fractional size") << "byte_size" << "1.5";
        QTest::newRow("braced id") << "id" << "\"{6f1c2a9e-3b4d-4e5f-8a9b-0c1d2e3f4a5b}\"";
        QTest::newRow("size too big") << "byte_size" << "18446744073709551615";
    }
    void attachmentFailures()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        json j = attachmentJson();
        if (value.isEmpty())
            j.erase(key.toStdString());
        else
            j[key.toStdString()] = json::parse(value.toStdString());
        QVERIFY(!TaskAttachment::fromJson(j));
    }
    void grants()
    {
        json up{{"attachment_id", kId}, {"upload_url", "https://x.test/u?sig=1"},
                {"expires_at", "2024-05-01 09:30:00"}, {"max_bytes", 0}};
        auto u = TaskAttachmentUpload::fromJson(up);
        QVERIFY(u);
        QCOMPARE(u->maxBytes, 0);
        QCOMPARE(u->toJson()["upload_url"].get<std::string>(), std::string("https://x.test/u?sig=1"));
        up["upload_url"] = "not a url";
        QVERIFY(!TaskAttachmentUpload::fromJson(up));
        QVERIFY(TaskAttachmentDownload::fromJson(json{{"url", "https://x.test/d"}, {"expires_at", "e"}}));
        QVERIFY(!TaskAttachmentDownload::fromJson(json{{"url", "https://x.test/d"}}));
    }

    void assigneeCoding()
    {
        auto self = taskAssigneeFromJson(json{{"kind", "self"}, {"id", kId}, {"name", "x"}});
        QVERIFY(self);
        QCOMPARE(self->kind, TaskAssignee::Kind::self);
        QCOMPARE(taskAssigneeToJson(*self).dump(), std::string(R"({"kind":"self"})"));

        QVERIFY(!taskAssigneeFromJson(json{{"kind", "agent"}}));
        QVERIFY(!taskAssigneeFromJson(json{{"kind", "Agent"}, {"id", kId}}));
        auto agent = taskAssigneeFromJson(json{{"kind", "agent"}, {"id", kId}, {"name", nullptr}});
        QVERIFY(agent);
        QVERIFY(!agent->name);
        QCOMPARE(taskAssigneeToJson(*agent).dump(),
                 std::string(R"({"kind":"agent","id":")") + kIdUpper + "\"}");
        const QUuid id = *wire::parseUuid(QString::fromLatin1(kId));
        QVERIFY(TaskAssignee::agent(id, QStringLiteral("n")) != TaskAssignee::connection(id, QStringLiteral("n")));
        QVERIFY(TaskAssignee::agent(id) != TaskAssignee::agent(id, QString()));
        QVERIFY(qHash(TaskAssignee::agent(id)) == qHash(TaskAssignee::agent(id)));
    }
    void kindVocabularies()
    {
        QVERIFY(enumFromWire<TaskCreatedByKind>(QStringLiteral("person")));
        QVERIFY(!enumFromWire<TaskAssigneeKind>(QStringLiteral("person")));
        QVERIFY(enumFromWire<TaskAssigneeKind>(QStringLiteral("self")));
        QVERIFY(!enumFromWire<TaskCreatedByKind>(QStringLiteral("self")));
        QVERIFY(!enumFromWire<TaskAssigneeKind>(QStringLiteral(" agent")));
        QCOMPARE(allWireCases<CreatorRole>().size(), size_t(2));
        QVERIFY(isAssignedToSelf(std::nullopt));
        QVERIFY(isAssignedToSelf(QStringLiteral("self")));
        QVERIFY(!isAssignedToSelf(QStringLiteral("Self")));
    }

    void askCoding()
    {
        auto ask = TaskAsk::fromJson(askJson());
        QVERIFY2(ask, ask ? "" : qPrintable(ask.error().description()));
        QCOMPARE(ask->state, AskState::sentBack);
        QVERIFY(!ask->sentBackReason);
        QVERIFY(!ask->estMinutes);
        QCOMPARE(ask->placementGranted, AskPlacement::quickWin);
        const auto out = ask->toOrderedJson();
        QVERIFY(!out.contains("sent_back_reason"));
        QVERIFY(!out.contains("est_minutes"));
        QCOMPARE(out["schema"].get<std::string>(), std::string("pacted.ask/7"));
        QCOMPARE(out["resource_urls"].dump(), std::string("[]"));
        QCOMPARE(out.begin().key(), std::string("id"));
        QCOMPARE((--out.end()).key(), std::string("updated_at"));
        auto again = TaskAsk::fromJson(json::parse(out.dump()));
        QVERIFY(again && *again == *ask);
        auto changed = *ask;
        changed.updatedAt = "later";
        QVERIFY(!(changed == *ask));
    }
    void askFailures_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("case name placement") << "placement_granted" << "\"quickWin\"";
        QTest::newRow("fractional minutes") << "est_minutes" << "25.5";
        QTest::newRow("missing urls") << "resource_urls" << "";
        QTest::newRow("bad state") << "state" << "\"closed\"";
        QTest::newRow("bad reason") << "withdrawn_reason" << "\"gone\"";
        QTest::newRow("null required") << "ask" << "null";
        QTest::newRow("bad note id") << "resource_note_ids" << "[\"x\"]";
    }
    void askFailures()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        json j = askJson();
        if (value.isEmpty())
            j.erase(key.toStdString());
        else
            j[key.toStdString()] = json::parse(value.toStdString());
        QVERIFY(!TaskAsk::fromJson(j));
    }

    void agentLinkCoding()
    {
        auto link = TaskAgentLink::fromJson(linkJson());
        QVERIFY(link);
        QCOMPARE(link->linkKind, TaskAgentLinkKind::suggested);
        QVERIFY(!link->organizationId);
        const auto out = link->toOrderedJson();
        std::vector<std::string> keys;
        for (auto it = out.begin(); it != out.end(); ++it)
            keys.push_back(it.key());
        QCOMPARE(keys, (std::vector<std::string>{"id", "owner_user_id", "task_id", "job_id",
                                                 "link_kind", "created_via", "created_by_user_id",
                                                 "created_at", "updated_at"}));
        json j = linkJson();
        j["latest_run_status"] = "brand_new_status";
        auto unknown = TaskAgentLink::fromJson(j);
        QVERIFY(unknown);
        QCOMPARE(unknown->toJson()["latest_run_status"].get<std::string>(),
                 std::string("brand_new_status"));
        j["link_kind"] = "Suggested";
        QVERIFY(!TaskAgentLink::fromJson(j));
        auto changed = *link;
        changed.statusUpdatedAt = QStringLiteral("t");
        QVERIFY(!(changed == *link));
    }

    void connectionNames_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain") << "  Linear  " << "Linear";
        QTest::newRow("product") << "PACTED" << "An application";
        QTest::newRow("accented product") << QStringLiteral("Pāctéd") << "An application";
        QTest::newRow("you") << "You" << "An application";
        QTest::newRow("product prefix") << QStringLiteral("pacted \u00B7 Scout") << "An application";
        QTest::newRow("blank") << "   " << "Connected app";
        QTest::newRow("controls") << QStringLiteral("\u0007\u200B") << "Connected app";
        QTest::newRow("override") << QStringLiteral("Evil\u202Eppa") << "Evilppa";
    }
    void connectionNames()
    {
        QFETCH(QString, raw);
        QFETCH(QString, shown);
        QCOMPARE(TaskAgentLink::agentDisplayName(raw), shown);
    }
    void identityLabels()
    {
        const QUuid agentId = QUuid::createUuid();
        const QUuid connId = QUuid::createUuid();
        const QUuid me = QUuid::createUuid();
        TaskIdentityNames names;
        names.agents.insert(agentId, QStringLiteral("  Scout "));
        const auto agent = QStringLiteral("agent");
        const auto conn = QStringLiteral("connection");
        QCOMPARE(names.assigneeLabel(agent, agentId, QStringLiteral("Other")),
                 QStringLiteral("Pacted \u00B7 Scout"));
        QCOMPARE(names.assigneeLabel(agent, QUuid::createUuid(), std::nullopt),
                 QStringLiteral("Pacted \u00B7 Agent"));
        names.agents.insert(agentId, QStringLiteral("  "));
        QCOMPARE(names.assigneeLabel(agent, agentId, QStringLiteral("Other")),
                 QStringLiteral("Pacted \u00B7 Other"));
        QCOMPARE(names.assigneeLabel(QStringLiteral("self"), std::nullopt, std::nullopt),
                 QStringLiteral("You"));
        QCOMPARE(names.assigneeLabel(QStringLiteral("robot"), agentId, QStringLiteral("x")),
                 QStringLiteral("You"));
        QCOMPARE(names.assigneeLabel(std::nullopt, std::nullopt, std::nullopt), QStringLiteral("You"));

        const auto person = QStringLiteral("person");
        QCOMPARE(names.creatorLabel(person, std::nullopt, {}, {}, {}, me).value_or("-"),
                 QStringLiteral("you"));
        QVERIFY(!names.creatorLabel(person, std::nullopt, {}, {}, {}, std::nullopt));
        QVERIFY(!names.creatorLabel(person, QUuid::createUuid(), {}, {}, {}, me));
        const QUuid bot = QUuid::createUuid();
        QCOMPARE(names.creatorLabel(agent, bot, agent, bot, QStringLiteral("Helper"), me).value_or("-"),
                 QStringLiteral("Pacted \u00B7 Helper"));
        QCOMPARE(names.creatorLabel(conn, connId, conn, QUuid::createUuid(), QStringLiteral("Zap"), me)
                     .value_or("-"),
                 QStringLiteral("Connected app"));

        TaskItem task;
        task.assigneeKind = agent;
        task.assigneeId = bot;
        task.assigneeName = QStringLiteral("Helper");
        task.createdByKind = agent;
        task.createdById = bot;
        QCOMPARE(names.assigneeLabel(task), QStringLiteral("Pacted \u00B7 Helper"));
        QCOMPARE(names.creatorLabel(task, me).value_or("-"), QStringLiteral("Pacted \u00B7 Helper"));
        QVERIFY(!isAssignedToSelf(task));
    }
};

QTEST_GUILESS_MAIN(TestTasksWire)
#include "tst_tasks_wire.moc"
