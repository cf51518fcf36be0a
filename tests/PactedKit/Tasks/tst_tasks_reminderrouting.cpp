#include "PactedKit/Records/Task.h"
#include "PactedKit/Support/Json.h"
#include "PactedKit/Tasks/LocalTaskReminderRouting.h"
#include "PactedKit/Tasks/TaskReminderScheduler.h"

#include <QtTest/QTest>

using namespace pacted;
using Landing = LocalTaskReminderRouting::Landing;

class TestTasksReminderRouting : public QObject
{
    Q_OBJECT

    QUuid me = QUuid::createUuid();
    QUuid taskId = QUuid::createUuid();
    std::vector<TaskItem> tasks;

    TaskReminderRequest request(QUuid owner, QUuid task) const
    {
        TaskReminderRequest r;
        r.identifier = TaskReminderScheduler::requestIdentifier(task);
        r.userInfo.insert(TaskReminderScheduler::ownerUserInfoKey, wire::uuidText(owner));
        r.userInfo.insert(TaskReminderScheduler::taskUserInfoKey, wire::uuidText(task));
        return r;
    }
    LocalTaskReminderRouting settledRouting() const
    {
        LocalTaskReminderRouting routing;
        routing.settle(me, me, tasks);
        return routing;
    }

private slots:
    void init()
    {
        TaskItem t;
        t.id = taskId;
        t.userId = me;
        tasks = {t};
    }
    void opensTheTaskWhenEverythingAgrees()
    {
        auto routing = settledRouting();
        QCOMPARE(routing.route(request(me, taskId), tasks, me, me, false), Landing::task(taskId));
    }
    void doubtLeadsToToday_data()
    {
        QTest::addColumn<int>("fault");
        QTest::newRow("other owner") << 0;
        QTest::newRow("done task") << 1;
        QTest::newRow("missing task") << 2;
        QTest::newRow("task of another user") << 3;
        QTest::newRow("lower-case identifier") << 4;
        QTest::newRow("braced id") << 5;
        QTest::newRow("spaced id") << 6;
        QTest::newRow("number id") << 7;
        QTest::newRow("other trigger") << 8;
    }
    void doubtLeadsToToday()
    {
        QFETCH(int, fault);
        auto routing = settledRouting();
        auto r = request(me, taskId);
        auto list = tasks;
        switch (fault) {
        case 0: r = request(QUuid::createUuid(), taskId); break;
        case 1: list[0].done = true; break;
        case 2: list.clear(); break;
        case 3: list[0].userId = QUuid::createUuid(); break;
        case 4: r.identifier = r.identifier.toLower(); break;
        case 5: r.userInfo.insert(TaskReminderScheduler::taskUserInfoKey, taskId.toString()); break;
        case 6: r.userInfo.insert(TaskReminderScheduler::taskUserInfoKey, QLatin1Char(' ') + wire::uuidText(taskId)); break;
        case 7: r.userInfo.insert(TaskReminderScheduler::ownerUserInfoKey, 7); break;
        case 8: r.trigger = TaskReminderRequest::Trigger::other; break;
        }
        QCOMPARE(routing.route(r, list, me, me, false), Landing::today());
    }
    void acceptsLowerCaseUserInfo()
    {
        auto routing = settledRouting();
        auto r = request(me, taskId);
        r.userInfo.insert(TaskReminderScheduler::taskUserInfoKey, wire::uuidText(taskId).toLower());
        r.userInfo.insert(TaskReminderScheduler::ownerUserInfoKey, wire::uuidText(me).toLower());
        r.trigger = TaskReminderRequest::Trigger::calendar;
        QCOMPARE(routing.route(r, tasks, me, me, false), Landing::task(taskId));
    }
    void holdsATapUntilSettled()
    {
        LocalTaskReminderRouting routing;
        QVERIFY(!routing.route(request(me, taskId), tasks, std::nullopt, std::nullopt, true));
        QCOMPARE(routing.settle(me, me, tasks), Landing::task(taskId));
        QVERIFY(!routing.settle(me, me, tasks));
    }
    void onlyTheLastHeldTapCounts()
    {
        LocalTaskReminderRouting routing;
        const QUuid missing = QUuid::createUuid();
        routing.route(request(me, missing), tasks, me, me, true);
        routing.route(request(me, taskId), tasks, me, me, true);
        QCOMPARE(routing.settle(me, me, tasks), Landing::task(taskId));
    }
    void settleWithDisagreeingIdsGoesToToday()
    {
        LocalTaskReminderRouting routing;
        routing.route(request(me, taskId), tasks, me, me, true);
        QCOMPARE(routing.settle(me, QUuid::createUuid(), tasks), Landing::today());
        routing.reset();
        routing.route(request(me, taskId), tasks, me, me, true);
        QCOMPARE(routing.settle(std::nullopt, std::nullopt, tasks), Landing::today());
    }
    void nobodySignedInSettlesWithoutOwner()
    {
        LocalTaskReminderRouting routing;
        QCOMPARE(routing.route(request(me, taskId), tasks, std::nullopt, std::nullopt, false),
                 Landing::today());
        QVERIFY(routing.isSettled());
        QVERIFY(!routing.owner());
        QVERIFY(!routing.hasPending());
    }
    void resetDropsAHeldTap()
    {
        LocalTaskReminderRouting routing;
        routing.route(request(me, taskId), tasks, me, me, true);
        routing.reset();
        QVERIFY(!routing.settle(me, me, tasks));
    }
    void agreeingIdsOnANeverSettledRoutingHold()
    {
        LocalTaskReminderRouting routing;
        QVERIFY(!routing.route(request(me, taskId), tasks, me, me, false));
        QCOMPARE(routing.settle(me, me, tasks), Landing::task(taskId));
    }
    void resettlesForANewOwner()
    {
        auto routing = settledRouting();
        const QUuid other = QUuid::createUuid();
        TaskItem theirs;
        theirs.id = QUuid::createUuid();
        theirs.userId = other;
        QCOMPARE(routing.route(request(other, theirs.id), {theirs}, other, other, false),
                 Landing::task(theirs.id));
        QCOMPARE(*routing.owner(), other);
    }
    void unsettlesWhenTheOwnerChangesUnderAnUnsettledContext()
    {
        auto routing = settledRouting();
        const QUuid other = QUuid::createUuid();
        QVERIFY(!routing.route(request(me, taskId), tasks, other, other, true));
        QVERIFY(!routing.isSettled());
        QCOMPARE(routing.settle(me, me, tasks), Landing::task(taskId));
    }
};

QTEST_GUILESS_MAIN(TestTasksReminderRouting)
#include "tst_tasks_reminderrouting.moc"
