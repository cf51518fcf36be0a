// Proposals for the open Top 3 seats: plan leads and ranked picks, today's captures
// with their reason lines, and the seat rules shared around them (starters, held ids,
// snoozes, other people's and agents' tasks).

#include "PactedKit/Today/NameBasedUUID.h"
#include "PactedKit/Today/TodaySeatFill.h"

#include <QtTest/QTest>

using namespace pacted;
using namespace pacted::TodaySeatFill;

Q_DECLARE_METATYPE(pacted::TaskItem)

namespace {

const QUuid owner = QUuid::fromString(QStringLiteral("aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa"));
const QUuid stranger = QUuid::fromString(QStringLiteral("bbbbbbbb-bbbb-4bbb-8bbb-bbbbbbbbbbbb"));
const QString day = QStringLiteral("2026-03-04");
const QTimeZone utc = QTimeZone::utc();

QUuid idOf(int n)
{
    return QUuid::fromString(QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')));
}

TaskItem task(int n, const char *title = "Task")
{
    TaskItem t;
    t.id = idOf(n);
    t.userId = owner;
    t.title = QString::fromLatin1(title);
    t.priority = QStringLiteral("normal");
    t.source = QStringLiteral("manual");
    return t;
}

TaskItem captured(int n, const char *createdAt, std::optional<QUuid> goal = std::nullopt)
{
    TaskItem t = task(n);
    t.source = QStringLiteral("capture");
    if (createdAt)
        t.createdAt = QString::fromLatin1(createdAt);
    t.goalId = goal;
    return t;
}

Goal goal(int n, const char *title, bool archived = false, QUuid who = owner)
{
    Goal g;
    g.id = idOf(n);
    g.userId = who;
    g.title = QString::fromLatin1(title);
    g.archived = archived;
    return g;
}

QList<int> numbers(const std::vector<TaskItem> &tasks)
{
    QList<int> out;
    for (const auto &t : tasks)
        out << t.id.toString(QUuid::WithoutBraces).right(12).toInt();
    return out;
}

TaskItem starter()
{
    TaskItem t = task(0, "Capture one todo");
    t.id = TodayNoteEmbed::stableUUID(QStringLiteral("lhdwzg.lwibacj.cpbuhhf/3"), owner);
    return t;
}

} // namespace

class TstTodaySeatFill : public QObject
{
    Q_OBJECT

private slots:
    void planFillCapacityAndOrder()
    {
        std::vector<TaskItem> tasks{task(1), task(2), task(3), task(4)};
        for (auto &t : tasks)
            t.due = day;
        const std::vector<QUuid> leads{idOf(1), idOf(9)};
        const std::vector<QUuid> ranked{idOf(9), idOf(1), idOf(2), idOf(3), idOf(4)};
        QCOMPARE(numbers(planFill({}, 0, leads, ranked, tasks, {}, owner, day)), (QList<int>{1, 2, 3}));
        QCOMPARE(numbers(planFill({}, 2, leads, ranked, tasks, {}, owner, day)), (QList<int>{1}));
        QVERIFY(planFill({}, 3, leads, ranked, tasks, {}, owner, day).empty());
        QVERIFY(planFill({}, 0, leads, ranked, tasks, {}, std::nullopt, day).empty());
        QCOMPARE(numbers(planFill({idOf(1)}, 0, leads, ranked, tasks, {}, owner, day)), (QList<int>{2, 3, 4}));
    }

    void rankedTasksMustEarnASeat_data()
    {
        QTest::addColumn<TaskItem>("candidate");
        QTest::addColumn<bool>("proposed");
        QTest::newRow("plain") << task(1) << false;
        TaskItem due = task(1);
        due.due = day;
        QTest::newRow("due today") << due << true;
        TaskItem overdue = task(1);
        overdue.due = QStringLiteral("2026-03-01");
        QTest::newRow("overdue") << overdue << true;
        TaskItem later = task(1);
        later.due = QStringLiteral("2026-03-05");
        QTest::newRow("due later") << later << false;
        TaskItem critical = task(1);
        critical.priority = QStringLiteral("critical");
        QTest::newRow("critical") << critical << true;
        TaskItem goalLinked = task(1);
        goalLinked.goalId = idOf(50);
        QTest::newRow("active goal") << goalLinked << true;
        TaskItem archivedGoal = task(1);
        archivedGoal.goalId = idOf(51);
        QTest::newRow("archived goal") << archivedGoal << false;
        TaskItem othersGoal = task(1);
        othersGoal.goalId = idOf(52);
        QTest::newRow("someone else's goal") << othersGoal << false;
        TaskItem why = task(1);
        why.why = QStringLiteral(" for the launch ");
        QTest::newRow("manual reason") << why << true;
        TaskItem agentWhy = why;
        agentWhy.createdByRole = QStringLiteral("agent");
        QTest::newRow("agent's reason") << agentWhy << false;
        TaskItem reminder = task(1);
        reminder.remindAt = QStringLiteral("2026-03-04T08:00:00Z");
        QTest::newRow("reminder today") << reminder << true;
        reminder.remindAt = QStringLiteral("2026-03-05T08:00:00Z");
        QTest::newRow("reminder tomorrow") << reminder << false;
        TaskItem noteTodo = critical;
        noteTodo.source = QStringLiteral("note");
        noteTodo.priority = QStringLiteral("normal");
        noteTodo.goalId = idOf(50);
        QTest::newRow("passive note to-do") << noteTodo << false;
        TaskItem done = due;
        done.done = true;
        done.completedDay = day;
        QTest::newRow("done, ranked only") << done << false;
        TaskItem snoozed = due;
        snoozed.planSnoozeUntil = QStringLiteral("2026-03-05");
        QTest::newRow("snoozed past the day") << snoozed << false;
        snoozed.planSnoozeUntil = day;
        QTest::newRow("snoozed until the day") << snoozed << true;
        snoozed.planSnoozeUntil = QString();
        QTest::newRow("empty snooze") << snoozed << true;
        TaskItem theirs = due;
        theirs.userId = stranger;
        QTest::newRow("someone else's task") << theirs << false;
    }
    void rankedTasksMustEarnASeat()
    {
        QFETCH(TaskItem, candidate);
        QFETCH(bool, proposed);
        const std::vector<Goal> goals{goal(50, "Run"), goal(51, "Old", true), goal(52, "Theirs", false, stranger)};
        QCOMPARE(planFill({}, 0, {}, {candidate.id}, {candidate}, goals, owner, day).size(), size_t(proposed ? 1 : 0));
    }

    void leadsAllowTodaysDoneTasks()
    {
        TaskItem done = task(1);
        done.done = true;
        done.completedDay = day;
        QCOMPARE(planFill({}, 0, {idOf(1)}, {}, {done}, {}, owner, day).size(), size_t(1));
        done.completedDay = QStringLiteral("2026-03-03");
        QVERIFY(planFill({}, 0, {idOf(1)}, {}, {done}, {}, owner, day).empty());
        // A missing lead still blocks the same id in the ranked list.
        TaskItem due = task(2);
        due.due = day;
        QVERIFY(planFill({}, 0, {idOf(2)}, {idOf(2)}, {}, {}, owner, day).empty());
        QVERIFY(planFill({}, 0, {starter().id}, {}, {starter()}, {}, owner, day).empty());
    }

    void capturesOfTheDay()
    {
        const std::vector<Goal> goals{goal(50, "Run"), goal(51, "Old", true)};
        std::vector<TaskItem> tasks{
            captured(1, "2026-03-04T10:00:00Z"),
            captured(2, "2026-03-04T09:00:00Z", idOf(50)),
            captured(3, "2026-03-03T23:00:00Z"),             // yesterday
            captured(4, nullptr),                            // pending insert
            captured(5, nullptr),                            // undated, not pending
            captured(6, "2026-03-04T08:00:00Z", idOf(51)),   // archived goal
        };
        TaskItem agentWork = captured(7, "2026-03-04T07:00:00Z");
        agentWork.assigneeKind = QStringLiteral("agent");
        TaskItem agentMade = captured(8, "2026-03-04T07:00:00Z");
        agentMade.createdByRole = QStringLiteral("agent");
        tasks.push_back(agentWork);
        tasks.push_back(agentMade);
        const auto fill = capturedFill({}, 0, {}, tasks, goals, owner, day, {idOf(3), idOf(4)}, utc);
        QCOMPARE(fill.size(), size_t(3));
        QCOMPARE(fill[0].task.id, idOf(1));
        QCOMPARE(fill[0].reason.text(), QStringLiteral("Added today"));
        QCOMPARE(fill[1].task.id, idOf(4));
        QCOMPARE(fill[2].task.id, idOf(6));
        QCOMPARE(fill[2].reason.text(), QStringLiteral("A step toward your goal"));
        const auto twoFilled = capturedFill({idOf(1), idOf(4)}, 1, {}, tasks, goals, owner, day, {idOf(4)}, utc);
        QCOMPARE(twoFilled.size(), size_t(2));
        QCOMPARE(twoFilled[1].reason.text(), QStringLiteral("A step toward Run"));
        TaskItem doneSeated = captured(9, "2026-03-04T11:00:00Z");
        doneSeated.done = true;
        QCOMPARE(capturedFill({}, 0, {idOf(9)}, {doneSeated}, {}, owner, day, {}, utc).size(), size_t(1));
        QVERIFY(capturedFill({}, 0, {}, {doneSeated}, {}, owner, day, {}, utc).empty());
        QCOMPARE((CapturedReason{CapturedReason::Kind::goalStep, QString()}.text()), QStringLiteral("A step toward "));
    }

    void sharedSeatRules()
    {
        TodaySnapshotPriority priority;
        priority.leadTaskId = QStringLiteral("not-a-uuid");
        priority.members = {TodaySnapshotMember{idOf(3).toString(QUuid::WithoutBraces), QStringLiteral("x"), 10, false},
                            TodaySnapshotMember{QStringLiteral("junk"), QStringLiteral("y"), 10, false}};
        QCOMPARE(heldTaskIDs({priority}), QSet<QUuid>{idOf(3)});
        TodaySnapshotPriority starterLed = priority;
        starterLed.leadTaskId = starter().id.toString(QUuid::WithoutBraces);
        QCOMPARE(withoutStarterLeads({priority, starterLed}, {starter()}).size(), size_t(1));
        QVERIFY(isStarterTaskID(starter().id.toString(QUuid::WithoutBraces), {starter()}));
        QVERIFY(!isStarterTaskID(starter().id.toString(), {starter()})); // braces are not the canonical form
        QVERIFY(!isStarterTaskID(starter().id.toString(QUuid::WithoutBraces), {}));
        TaskItem snoozed = task(2);
        snoozed.planSnoozeUntil = QStringLiteral("2026-03-06");
        TaskItem theirs = task(3);
        theirs.userId = stranger;
        TaskItem done = task(4);
        done.done = true;
        QCOMPARE(openSeatableCount({idOf(5)}, {task(1), snoozed, theirs, done, task(5), starter()}, owner, day), 1);
        QCOMPARE(openSeatableCount({}, {task(1)}, std::nullopt, day), 0);
        QVERIFY(wasCaptured(captured(1, nullptr), day, true, utc));
        QVERIFY(!wasCaptured(task(1), day, true, utc));
        QVERIFY(captureOrder(captured(1, "2026-03-04T09:00:00Z"), captured(2, nullptr)));
        QVERIFY(captureOrder(captured(1, "2026-03-04T09:00:00Z"), captured(2, "2026-03-04T09:00:00Z")));
    }
};


QTEST_GUILESS_MAIN(TstTodaySeatFill)
#include "tst_today_seatfill.moc"
