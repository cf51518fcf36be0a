#include "Pacted/Store/MacAssignedWork.h"
#include "PactedKit/Support/UuidText.h"

#include <QtTest/QtTest>

using namespace pacted;
namespace AW = pacted::MacAssignedWork;

namespace {

const QUuid T1 = QUuid::fromString(QStringLiteral("11111111-1111-4111-8111-111111111111"));
const QUuid T2 = QUuid::fromString(QStringLiteral("22222222-2222-4222-8222-222222222222"));

AW::Connection connection(const QString &client, std::optional<QUuid> consent, std::optional<CreatorRole> role)
{
    AW::Connection c;
    c.clientId = client;
    c.clientName = client + QStringLiteral(" app");
    c.consentId = consent;
    c.role = role;
    c.createdAt = QStringLiteral("2026-01-01T00:00:00Z");
    return c;
}

TaskAsk ask(const QUuid &task, AskState state, const QString &updatedAt)
{
    TaskAsk a;
    a.id = QUuid::createUuid();
    a.taskId = task;
    a.state = state;
    a.updatedAt = updatedAt;
    return a;
}

PendingWrite write(const QString &table, WriteOp op, const QString &id, const nlohmann::json &payload)
{
    return PendingWrite::make(QUuid::createUuid(), table, op, WriteMatch{{QStringLiteral("id"), id}}, std::nullopt,
                              std::nullopt, payload, QDateTime::currentDateTimeUtc());
}

} // namespace

class AssignedWorkTest : public QObject {
    Q_OBJECT
private slots:
    void connectionsAndRoles()
    {
        const QUuid consent = QUuid::createUuid();
        AW::RoleMap roles{{QStringLiteral("kept"), CreatorRole::agent}};
        const QList<AW::Connection> list{connection("noConsent", std::nullopt, CreatorRole::proxy),
                                         connection("kept", consent, std::nullopt)};
        const auto identities = AW::connectionIdentities(list);
        QCOMPARE(identities.size(), size_t(1)); // no consent id: no identity
        QCOMPARE(identities[0].id, consent);
        QCOMPARE(identities[0].grantedAt, list[1].createdAt); // created time stands in
        roles = AW::mergedConnectionRoles(roles, list);
        QCOMPARE(roles.at("noConsent"), CreatorRole::proxy); // its role is still recorded
        QCOMPARE(roles.at("kept"), CreatorRole::agent);      // no reported role: unchanged
        QVERIFY(AW::identityNames({}, identities).connections.contains(consent));
        QVERIFY(!AW::identityNames({}, identities).connections.contains(QUuid()));

        auto reported = identities;
        reported[0].role = CreatorRole::proxy;
        QCOMPARE(AW::connectionRole("kept", roles, reported), std::optional<CreatorRole>(CreatorRole::agent));
        QCOMPARE(AW::connectionRole("kept", {}, reported), std::optional<CreatorRole>(CreatorRole::proxy));
        QCOMPARE(AW::connectionRole("unknown", roles, reported), std::nullopt);
    }

    void openAsksPerTask()
    {
        const std::vector<TaskAsk> asks{ask(T1, AskState::open, "2026-01-01T10:00:00Z"),
                                        ask(T1, AskState::open, "2026-01-01T10:00:00Z"),
                                        ask(T2, AskState::open, "2026-01-01T09:00:00Z"),
                                        ask(T2, AskState::open, "2026-01-01T11:00:00Z"),
                                        ask(T1, AskState::answered, "2026-01-02T00:00:00Z"),
                                        ask(T1, AskState::sentBack, "2026-01-02T00:00:00Z"),
                                        ask(T2, AskState::withdrawn, "2026-01-02T00:00:00Z")};
        const auto open = AW::openAsks(asks);
        QCOMPARE(open.size(), size_t(4));
        const auto byTask = AW::openAskByTaskID(open);
        QCOMPARE(byTask.at(T1).id, asks[0].id); // equal times: the first remains
        QCOMPARE(byTask.at(T2).id, asks[3].id); // strictly later replaces
    }

    void assignmentWrites_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<int>("op");
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("withKind");
        QTest::addColumn<bool>("matches");
        QTest::newRow("upper-case id") << "tasks" << int(WriteOp::update) << uuidUpper(T1) << true << true;
        QTest::newRow("lower-case id names the same task") << "tasks" << int(WriteOp::update) << uuidLower(T1) << true << true;
        QTest::newRow("another task") << "tasks" << int(WriteOp::update) << uuidUpper(T2) << true << false;
        QTest::newRow("not an assignment") << "tasks" << int(WriteOp::update) << uuidUpper(T1) << false << false;
        QTest::newRow("an insert") << "tasks" << int(WriteOp::insert) << uuidUpper(T1) << true << false;
        QTest::newRow("another table") << "notes" << int(WriteOp::update) << uuidUpper(T1) << true << false;
        QTest::newRow("id not a UUID") << "tasks" << int(WriteOp::update) << "t1" << true << false;
    }
    void assignmentWrites()
    {
        QFETCH(QString, table);
        QFETCH(int, op);
        QFETCH(QString, id);
        QFETCH(bool, withKind);
        QFETCH(bool, matches);
        const nlohmann::json payload = withKind ? nlohmann::json{{"assignee_kind", nullptr}} : nlohmann::json{{"title", "x"}};
        const auto w = write(table, WriteOp(op), id, payload);
        QCOMPARE(AW::isAssignmentWrite(w, T1), matches);
        QCOMPARE(AW::hasPendingAssignmentWrite({w}, T1), matches);
    }

    void aRefusedAssignmentBeingRetriedIsNotReported()
    {
        const auto first = write("tasks", WriteOp::update, uuidUpper(T1), {{"assignee_kind", "agent"}});
        const auto second = write("tasks", WriteOp::update, uuidUpper(T1), {{"assignee_kind", nullptr}});
        auto retried = RejectedWrite::make(first, "refused", QDateTime::currentDateTimeUtc());
        const auto retry = write("tasks", WriteOp::update, uuidUpper(T1), {{"assignee_kind", "agent"}});
        retried.retryWriteID = retry.id;
        const auto plain = RejectedWrite::make(second, "refused", QDateTime::currentDateTimeUtc());
        QCOMPARE(AW::rejectedAssignmentWriteID({retried, plain}, {retry}, T1), std::optional<QUuid>(second.id));
        QCOMPARE(AW::rejectedAssignmentWriteID({retried}, {retry}, T1), std::nullopt);
        QCOMPARE(AW::rejectedAssignmentWriteID({retried}, {}, T1), std::optional<QUuid>(first.id)); // retry gone
    }

    void payloadAndTexts()
    {
        TaskItem task;
        task.id = T1;
        task.setAssignee(TaskAssignee::agent(T2, QStringLiteral("Scout")));
        const auto payload = AW::assignmentPayload(task, QStringLiteral("2026-03-02T14:05:09Z"));
        QCOMPARE(payload["assignee_kind"], "agent");
        QCOMPARE(payload["assignee_id"], uuidUpper(T2).toStdString());
        QCOMPARE(payload["assignee_name"], "Scout");
        task.setAssignee(TaskAssignee::self());
        const auto back = AW::assignmentPayload(task, QStringLiteral("2026-03-02T14:05:09Z"));
        QVERIFY(back["assignee_kind"].is_null() && back["assignee_id"].is_null() && back["assignee_name"].is_null());
        const auto w = AW::assignmentWrite(task, QStringLiteral("2026-03-02T14:05:09Z"), QDateTime::currentDateTimeUtc());
        QVERIFY(AW::isAssignmentWrite(w, T1));

        QCOMPARE(AW::handOffToastText(TaskAssignee::self()), QStringLiteral("Yours again"));
        QVERIFY(AW::handOffToastText(TaskAssignee::agent(T2, QStringLiteral("Scout"))).startsWith("Handed to "));
        QCOMPARE(AW::sendBackToastText(SendBackReason::notClear), QStringLiteral("Sent back · Not clear"));
        QCOMPARE(AW::sendBackToastText(SendBackReason::notNow), QStringLiteral("Sent back · Not now"));
        TaskAsk a = ask(T1, AskState::open, "x");
        a.askedByKind = TaskAskActorKind::connection;
        a.askedById = T2;
        a.askedByName = QStringLiteral("Linear");
        QCOMPARE(AW::asker(a), TaskAssignee::connection(T2, QStringLiteral("Linear")));
    }
};

QTEST_GUILESS_MAIN(AssignedWorkTest)
#include "tst_store_assignedwork.moc"
