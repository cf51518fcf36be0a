#include "Pacted/App/ReminderNavigation.h"
#include "PactedKit/Records/Task.h"

#include <QtTest/QtTest>

using namespace pacted;

namespace {

const QUuid owner = QUuid::fromString(QStringLiteral("{aaaaaaaa-0000-0000-0000-000000000001}"));
const QUuid other = QUuid::fromString(QStringLiteral("{bbbbbbbb-0000-0000-0000-000000000002}"));
const QUuid openTask = QUuid::fromString(QStringLiteral("{cccccccc-0000-0000-0000-000000000003}"));
const QUuid doneTask = QUuid::fromString(QStringLiteral("{dddddddd-0000-0000-0000-000000000004}"));

TaskReminderRequest reminder(const QUuid &task, const QUuid &taskOwner,
                             TaskReminderRequest::Trigger trigger = TaskReminderRequest::Trigger::timeInterval)
{
    TaskReminderRequest r;
    r.identifier = QStringLiteral("pacted.task.remind.") + task.toString(QUuid::WithoutBraces).toUpper();
    r.userInfo = {{"pacted_task_id", task.toString(QUuid::WithoutBraces)},
                  {"pacted_owner_user_id", taskOwner.toString(QUuid::WithoutBraces)}};
    r.trigger = trigger;
    return r;
}

// A session, a store and a pending route held by hand.
struct World {
    std::optional<QUuid> signedIn = owner;
    std::optional<QUuid> stored = owner;
    bool loading = false;
    std::optional<MacRoute> pending;
    std::vector<TaskItem> tasks;

    World()
    {
        TaskItem a;
        a.id = openTask;
        a.userId = owner;
        TaskItem b;
        b.id = doneTask;
        b.userId = owner;
        b.done = true;
        tasks = {a, b};
    }
    MacLocalTaskReminderNavigation::Context context()
    {
        return {[this] { return signedIn; }, [this] { return stored; }, [this] { return loading; },
                [this] { return tasks; },    [this](const MacRoute &r) { pending = r; },
                [this] { return pending; },  [this] { pending.reset(); }};
    }
};

} // namespace

class RemindersTest : public QObject {
    Q_OBJECT
private slots:
    void notAReminder()
    {
        World w;
        MacLocalTaskReminderNavigation nav;
        nav.configure(w.context());
        TaskReminderRequest push = reminder(openTask, owner, TaskReminderRequest::Trigger::other);
        QVERIFY(!nav.handleReminderResponse(push));
        TaskReminderRequest foreign = reminder(openTask, owner);
        foreign.identifier = "nudge.first-capture";
        QVERIFY(!nav.handleReminderResponse(foreign));
    }

    void heldDuringLaunchThenOpened()
    {
        World w;
        w.loading = true;
        MacLocalTaskReminderNavigation nav;
        nav.configure(w.context());
        QVERIFY(nav.handleReminderResponse(reminder(doneTask, owner)));
        QVERIFY(nav.handleReminderResponse(reminder(openTask, owner))); // the later click wins
        QVERIFY(!w.pending);
        nav.settleContext(std::nullopt); // still loading: nothing
        QVERIFY(!w.pending);
        w.loading = false;
        nav.settleContext(nav.contextGeneration());
        QCOMPARE(w.pending, MacRoute::withID(MacRoute::Kind::task, openTask));
    }

    void landingsWhenSettled_data()
    {
        QTest::addColumn<QUuid>("task");
        QTest::addColumn<QUuid>("taskOwner");
        QTest::addColumn<bool>("opensTask");
        QTest::newRow("open task") << openTask << owner << true;
        QTest::newRow("done task") << doneTask << owner << false;
        QTest::newRow("another account") << openTask << other << false;
        QTest::newRow("gone task") << QUuid::createUuid() << owner << false;
    }
    void landingsWhenSettled()
    {
        QFETCH(QUuid, task);
        QFETCH(QUuid, taskOwner);
        QFETCH(bool, opensTask);
        World w;
        MacLocalTaskReminderNavigation nav;
        nav.configure(w.context());
        nav.settleContext(std::nullopt);
        QVERIFY(nav.handleReminderResponse(reminder(task, taskOwner)));
        QCOMPARE(w.pending, opensTask ? MacRoute::withID(MacRoute::Kind::task, task) : MacRoute::of(MacRoute::Kind::today));
    }

    void resetWithdrawsOnlyItsOwnUnconsumedRoute()
    {
        World w;
        MacLocalTaskReminderNavigation nav;
        nav.configure(w.context());
        nav.settleContext(std::nullopt);
        nav.handleReminderResponse(reminder(openTask, owner));
        const QUuid before = nav.contextGeneration();
        nav.invalidateContext();
        QVERIFY(!w.pending);
        QVERIFY(!nav.lastPublished());
        // A settle that began before the reset is stale.
        nav.settleContext(before);
        QVERIFY(!nav.contextSettled());

        nav.settleContext(std::nullopt);
        nav.handleReminderResponse(reminder(openTask, owner));
        w.pending = MacRoute::of(MacRoute::Kind::notes); // someone else replaced it
        nav.invalidateContext();
        QCOMPARE(w.pending, MacRoute::of(MacRoute::Kind::notes));
    }

    void beforeConfigureEveryClickIsHeld()
    {
        MacLocalTaskReminderNavigation nav;
        QVERIFY(nav.handleReminderResponse(reminder(openTask, owner)));
        QVERIFY(!nav.lastPublished());
    }

    void authorization_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("then");
        QTest::addColumn<bool>("becameAllowed");
        QTest::addColumn<int>("changes");
        // 0 not determined, 1 denied, 2 authorized, 3 provisional, 4 ephemeral
        QTest::newRow("not asked, then authorized") << 0 << 2 << true << 2;
        QTest::newRow("denied, then provisional") << 1 << 3 << true << 2;
        QTest::newRow("never read, authorized") << -1 << 2 << false << 1;
        QTest::newRow("still authorized") << 2 << 2 << false << 1;
        QTest::newRow("revoked") << 2 << 1 << false << 2;
        QTest::newRow("still not asked") << 0 << 0 << false << 1;
    }
    void authorization()
    {
        QFETCH(int, first);
        QFETCH(int, then);
        QFETCH(bool, becameAllowed);
        QFETCH(int, changes);
        MacReminderAuthorization authorization;
        QSignalSpy changed(&authorization, &MacReminderAuthorization::changed);
        if (first >= 0)
            authorization.update(first);
        QCOMPARE(authorization.update(then), becameAllowed);
        QCOMPARE(changed.size(), changes);
    }
};

QTEST_GUILESS_MAIN(RemindersTest)
#include "tst_app_reminders.moc"
