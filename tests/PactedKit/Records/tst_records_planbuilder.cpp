#include "PactedKit/Today/DailyPlanBuilder.h"
#include "PactedKit/Today/NameBasedUUID.h"

#include <QtTest/QTest>

using namespace pacted;
namespace B = DeterministicDailyPlanBuilder;

namespace {

const QString kDay = QStringLiteral("2024-05-10");
const QUuid kUser(QStringLiteral("5e4d3c2b-1a09-4f8e-8d7c-6b5a49382716"));

QUuid uuid(int n)
{
    return QUuid(uint(n), 0, 0x4000, 0x80, 0, 0, 0, 0, 0, 0, 0);
}

PlanEnvironment environment()
{
    PlanEnvironment env;
    env.timeZone = QTimeZone::utc();
    env.locale = QLocale(QLocale::English, QLocale::UnitedStates);
    env.now = QDateTime(QDate(2024, 5, 10), QTime(9, 0), QTimeZone::utc());
    return env;
}

// An open manual task of the person, due on the plan day (so it stands).
TaskItem task(int n, const QString &title, const QString &priority = QStringLiteral("low"))
{
    TaskItem t;
    t.id = uuid(n);
    t.userId = kUser;
    t.title = title;
    t.priority = priority;
    t.source = QStringLiteral("manual");
    t.due = kDay;
    return t;
}

B::Input input(std::vector<TaskItem> tasks)
{
    B::Input in;
    in.userID = kUser;
    in.planDate = kDay;
    in.tasks = std::move(tasks);
    in.generatedAt = QStringLiteral("2024-05-10T09:00:00Z");
    in.modelClaim = B::model;
    return in;
}

std::vector<QUuid> ids(const std::vector<PlanItem> &items)
{
    std::vector<QUuid> out;
    for (const auto &item : items)
        out.push_back(item.taskId);
    return out;
}

DailyPlan build(const B::Input &in)
{
    auto plan = B::make(in, environment());
    if (!plan)
        qFatal("no plan");
    return *plan;
}

} // namespace

class TstRecordsPlanBuilder : public QObject
{
    Q_OBJECT

private slots:
    void noCandidateGivesNoPlan()
    {
        QVERIFY(!B::make(input({}), environment()));
        TaskItem done = task(1, "a");
        done.done = true;
        TaskItem other = task(2, "b");
        other.userId = uuid(99);
        TaskItem assigned = task(3, "c");
        assigned.assigneeKind = QStringLiteral("agent");
        TaskItem agentMade = task(4, "d");
        agentMade.createdByRole = QStringLiteral("agent");
        TaskItem capitalSelf = task(5, "e");
        capitalSelf.assigneeKind = QStringLiteral("Self");
        QVERIFY(!B::make(input({done, other, assigned, agentMade, capitalSelf}), environment()));
        TaskItem self = task(6, "f");
        self.assigneeKind = QStringLiteral("self");
        QVERIFY(B::make(input({self}), environment()));
    }

    void leadingTasksRankFirstInTheirOrder()
    {
        TaskItem a = task(1, "a", "low");
        TaskItem b = task(2, "b", "low");
        TaskItem c = task(3, "c", "critical");
        c.why = QStringLiteral("matters");
        auto in = input({c, a, b});
        in.leadingTaskIDs = {uuid(2), uuid(1), uuid(2), uuid(50)};
        in.preferredTaskID = uuid(3);
        const DailyPlan plan = build(in);
        QCOMPARE(ids(plan.rankedAll), (std::vector<QUuid>{uuid(2), uuid(1), uuid(3)}));
        QCOMPARE(ids(plan.doFirst), (std::vector<QUuid>{uuid(2), uuid(1), uuid(3)}));
        QVERIFY(!plan.heldCloudSeats);
        QCOMPARE(plan.model, std::optional<QString>(B::model));
        QCOMPARE(*plan.generatedAt, QStringLiteral("2024-05-10T09:00:00Z"));
    }

    void scoresAndTieBreaks()
    {
        TaskItem criticalLate = task(1, "late critical", "critical");
        criticalLate.due = QStringLiteral("2024-05-09"); // 8500 + 600 + 60 = 9160
        TaskItem highToday = task(2, "high today", "high");  // 9000 + 500 = 9500
        TaskItem mediumLate = task(3, "medium late", "medium");
        mediumLate.due = QStringLiteral("2024-05-09"); // 360
        TaskItem noDue = task(4, "no due", "medium");
        noDue.due.reset();
        noDue.goalId = uuid(77); // 300 + 100 = 400, no goal match needed
        TaskItem bravo = task(5, "bravo", "medium");
        bravo.due.reset();
        TaskItem alpha = task(6, "Alpha", "medium");
        alpha.due.reset();
        TaskItem dueLater = task(7, "due later", "medium");
        dueLater.due = QStringLiteral("2024-06-01"); // 300, has a due date
        const DailyPlan plan = build(input({bravo, mediumLate, alpha, noDue, criticalLate, dueLater, highToday}));
        QCOMPARE(ids(plan.rankedAll), (std::vector<QUuid>{uuid(2), uuid(1), uuid(4), uuid(3), uuid(7),
                                                          uuid(6), uuid(5)}));
    }

    void rankedListHoldsSixty()
    {
        std::vector<TaskItem> tasks;
        for (int i = 1; i <= 75; ++i)
            tasks.push_back(task(i, QStringLiteral("task %1").arg(i, 3, 10, QLatin1Char('0'))));
        const DailyPlan plan = build(input(tasks));
        QCOMPARE(plan.rankedAll.size(), size_t(60));
        QCOMPARE(plan.doFirst.size(), size_t(3));
        QCOMPARE(plan.rankedAll.back().taskId, uuid(60));
    }

    void heldTaskBelowTheCutStillSeatsAndLeads()
    {
        std::vector<TaskItem> tasks;
        for (int i = 1; i <= 75; ++i)
            tasks.push_back(task(i, QStringLiteral("task %1").arg(i, 3, 10, QLatin1Char('0'))));
        auto in = input(tasks);
        in.acceptance = TopThreeAcceptance{kUser, kDay, {uuid(70)}, std::nullopt, std::nullopt, std::nullopt};
        const DailyPlan plan = build(in);
        QCOMPARE(ids(plan.doFirst), (std::vector<QUuid>{uuid(70), uuid(1), uuid(2)}));
        QCOMPARE(plan.doFirst[0].reason, QString());
        QCOMPARE(plan.rankedAll.size(), size_t(60));
        QCOMPARE(plan.rankedAll[0].taskId, uuid(70));
        QCOMPARE(plan.rankedAll[1].taskId, uuid(1));
        QCOMPARE(plan.rankedAll[3].taskId, uuid(3));
    }

    void standingPlanItemIsCarriedForACompletedSeat()
    {
        TaskItem p = task(1, "p"), q = task(2, "q");
        p.done = true;
        p.completedDay = kDay;
        DailyPlan standing;
        standing.userId = kUser;
        standing.planDate = kDay;
        standing.model = B::model;
        standing.doFirst = {PlanItem{uuid(1), QStringLiteral("kept reason"), std::nullopt}};
        auto in = input({p, q});
        in.standingPlan = standing;
        in.acceptance = TopThreeAcceptance{kUser, kDay, {uuid(1)}, std::nullopt, std::nullopt, std::nullopt};
        const DailyPlan plan = build(in);
        QCOMPARE(ids(plan.doFirst), (std::vector<QUuid>{uuid(1), uuid(2)}));
        QCOMPARE(plan.doFirst[0].reason, QStringLiteral("kept reason"));
        QCOMPARE(ids(plan.rankedAll), std::vector<QUuid>{uuid(2)});
    }

    void snoozedAndStandingTasksStayOffTheSeats()
    {
        TaskItem snoozed = task(1, "snoozed", "critical");
        snoozed.planSnoozeUntil = QStringLiteral("2024-05-12");
        TaskItem noStanding = task(2, "nothing stands");
        noStanding.due.reset();
        TaskItem ok = task(3, "fine");
        const DailyPlan plan = build(input({snoozed, noStanding, ok}));
        QCOMPARE(ids(plan.doFirst), (std::vector<QUuid>{uuid(3)}));
        QCOMPARE(plan.rankedAll.size(), size_t(3));

        auto in = input({snoozed, noStanding, ok});
        in.leadingTaskIDs = {uuid(1)};
        QCOMPARE(ids(build(in).doFirst), (std::vector<QUuid>{uuid(1), uuid(3)}));
    }

    void deepWorkNeedsFortyFiveMinutes()
    {
        TaskItem a = task(1, "a");
        a.estMinutes = 45;
        TaskItem b = task(2, "b");
        b.estMinutes = 44;
        TaskItem c = task(3, "c");
        const DailyPlan plan = build(input({a, b, c}));
        QCOMPARE(ids(plan.deepWork), (std::vector<QUuid>{uuid(1)}));
    }

    void starterSeat()
    {
        TaskItem r1 = task(1, "a1"), r2 = task(2, "a2"), r3 = task(3, "a3");
        TaskItem capture = task(4, "capture ONE todo \n");
        capture.createdAt = QStringLiteral("2024-05-10T08:00:00Z");
        TaskItem minutes = task(5, "Your first five minutes");
        minutes.createdAt = QStringLiteral("2024-05-10T08:00:00Z");

        QCOMPARE(ids(build(input({r1, r2, capture})).doFirst), (std::vector<QUuid>{uuid(1), uuid(2), uuid(4)}));
        QCOMPARE(ids(build(input({r1, r2, r3, capture})).doFirst), (std::vector<QUuid>{uuid(1), uuid(2), uuid(3)}));
        // Only the first starter in rank order shows.
        QCOMPARE(ids(build(input({r1, capture, minutes})).doFirst), (std::vector<QUuid>{uuid(1), uuid(4)}));

        TaskItem yesterday = capture;
        yesterday.createdAt = QStringLiteral("2024-05-09T08:00:00Z");
        QCOMPARE(ids(build(input({r1, yesterday})).doFirst), (std::vector<QUuid>{uuid(1)}));
        auto open = input({r1, yesterday});
        open.starterWindowOpen = true;
        QCOMPARE(ids(build(open).doFirst), (std::vector<QUuid>{uuid(1), uuid(4)}));
        // No creation time counts as the plan day.
        TaskItem undated = capture;
        undated.createdAt.reset();
        QCOMPARE(ids(build(input({r1, undated})).doFirst), (std::vector<QUuid>{uuid(1), uuid(4)}));
    }

    void acceptanceHoldsSeats()
    {
        TaskItem p = task(1, "p"), q = task(2, "q"), x = task(3, "x", "critical"), y = task(4, "y", "high");
        auto in = input({p, q, x, y});
        in.acceptance = TopThreeAcceptance{kUser, kDay, {uuid(2), uuid(1)}, std::nullopt, std::nullopt, std::nullopt};
        DailyPlan plan = build(in);
        QCOMPARE(ids(plan.doFirst), (std::vector<QUuid>{uuid(2), uuid(1), uuid(3)}));
        QVERIFY(!plan.heldCloudSeats);
        QCOMPARE(plan.rankedAll.front().taskId, uuid(2));

        // A held task completed today keeps its seat with a new empty-reason item.
        in.tasks[0].done = true;
        in.tasks[0].completedDay = kDay;
        plan = build(in);
        QCOMPARE(ids(plan.doFirst), (std::vector<QUuid>{uuid(2), uuid(1), uuid(3)}));
        QCOMPARE(plan.doFirst[1].reason, QString());
        const auto ranked = ids(plan.rankedAll);
        QVERIFY(std::find(ranked.begin(), ranked.end(), uuid(1)) == ranked.end());
        // Completed on an earlier day: the seat goes to the next filler.
        in.tasks[0].completedDay = QStringLiteral("2024-05-09");
        plan = build(in);
        QCOMPARE(ids(plan.doFirst), (std::vector<QUuid>{uuid(2), uuid(3), uuid(4)}));
        // Leading ids override the acceptance.
        in.leadingTaskIDs = {uuid(4)};
        QCOMPARE(build(in).doFirst.front().taskId, uuid(4));
    }

    void serverPlanSeatsAreHeldAndRecorded()
    {
        TaskItem a = task(1, "a"), b = task(2, "b"), c = task(3, "c", "critical"), d = task(4, "d", "critical");
        DailyPlan server;
        server.userId = kUser;
        server.planDate = kDay;
        server.model = QStringLiteral("gpt-plan");
        server.doFirst = {PlanItem{uuid(1), QStringLiteral("server reason"), std::nullopt},
                          PlanItem{uuid(2), QStringLiteral("b"), std::nullopt}};
        server.deepWork = {PlanItem{uuid(1), QStringLiteral("x"), std::nullopt},
                           PlanItem{uuid(3), QStringLiteral("c"), std::nullopt}};
        auto in = input({a, b, c, d});
        in.standingPlan = server;
        in.keepsServerSeats = true;
        const DailyPlan local = build(in);
        QCOMPARE(ids(local.doFirst), (std::vector<QUuid>{uuid(1), uuid(2), uuid(3)}));
        QCOMPARE(local.doFirst[0].reason, QStringLiteral("server reason"));
        QCOMPARE(*local.heldCloudSeats, (std::vector<QUuid>{uuid(1), uuid(2), uuid(3)}));

        // A rebuild over the local result holds the same seats again.
        in.standingPlan = local;
        QCOMPARE(ids(build(in).doFirst), (std::vector<QUuid>{uuid(1), uuid(2), uuid(3)}));
        QCOMPARE(*build(in).heldCloudSeats, (std::vector<QUuid>{uuid(1), uuid(2), uuid(3)}));

        in.standingPlan = server;
        in.keepsServerSeats = false;
        QCOMPARE(ids(build(in).doFirst), (std::vector<QUuid>{uuid(3), uuid(4), uuid(1)}));
    }

    void planWordsAndLeadingWords()
    {
        const auto words = B::planWords(QStringLiteral("Ship the Q3 report, today!"), B::stopWords());
        QCOMPARE(words, (std::set<QString>{QStringLiteral("ship"), QStringLiteral("report")}));
        QVERIFY(B::planWords(std::nullopt, B::stopWords()).empty());
        QCOMPARE(B::planWords(QStringLiteral("e-mail"), B::stopWords()), (std::set<QString>{QStringLiteral("mail")}));
        QCOMPARE(B::leadingWords(QStringLiteral("one two three\nfour  five six seven")),
                 QStringLiteral("one two three four five six"));
        TaskItem mum = task(1, "Call mum");
        QVERIFY(B::matchesGuidance(mum, B::planWords(QStringLiteral("call my mother"), B::stopWords()),
                                   B::stopWords(), {}));
    }

    void reasonCandidatesOrder()
    {
        TaskItem t = task(1, "Write", "medium");
        t.why = QStringLiteral("because it matters");
        t.goalId = uuid(40);
        const std::map<QUuid, QString> titles{{uuid(40), QStringLiteral("Get fit")}};
        const auto env = environment();
        QCOMPARE(B::reasonCandidates(t, false, titles, uuid(1), kDay, {}, B::stopWords(), std::nullopt, env),
                 (QStringList{"Your first action", "Due today", QStringLiteral("You said · because it matters"),
                              "Moves Get fit"}));
        QCOMPARE(B::reasonCandidates(t, true, titles, uuid(1), kDay, {}, B::stopWords(), std::nullopt, env).first(),
                 QStringLiteral("Moves Get fit"));
        TaskItem late = task(2, "Late", "critical");
        late.due = QStringLiteral("2024-05-09");
        QCOMPARE(B::reasonCandidates(late, false, {}, std::nullopt, kDay, {}, B::stopWords(), std::nullopt, env),
                 (QStringList{"Critical priority", QStringLiteral("Was due May 9 · choose or reschedule")}));
        TaskItem blankWhy = task(3, "x");
        blankWhy.why = QStringLiteral("   ");
        blankWhy.due = QStringLiteral("2024-05-11");
        QVERIFY(B::reasonCandidates(blankWhy, false, {}, std::nullopt, kDay, {}, B::stopWords(), std::nullopt, env)
                    .isEmpty());
    }

    void reasonsAreDistinctAcrossTasks()
    {
        TaskItem a = task(1, "a"), b = task(2, "b");
        const DailyPlan plan = build(input({a, b}));
        QCOMPARE(plan.rankedAll[0].reason, QStringLiteral("Due today"));
        QCOMPARE(plan.rankedAll[1].reason, QStringLiteral("Due today · everything without a date can wait."));
    }

    void welcomeStarterFromAnEarlierDayGetsTheDayTwoReason()
    {
        TaskItem starter = task(0, "Welcome");
        starter.id = TodayNoteEmbed::uuidV5(QStringLiteral("lhdwzg.lwibacj.cpbuhhf/3"), kUser);
        starter.due = QStringLiteral("2024-05-09");
        auto items = B::planItems({starter}, {QStringLiteral("chosen")}, kDay);
        QCOMPARE(items[0].reason, GuidedStarterSeat::dayTwoReason);
        starter.due = kDay;
        items = B::planItems({starter}, {QStringLiteral("chosen")}, kDay);
        QCOMPARE(items[0].reason, QStringLiteral("chosen"));
    }

    void serverAuthorship()
    {
        DailyPlan plan;
        QVERIFY(!B::isServerAuthored(plan));
        plan.model = QString();
        QVERIFY(!B::isServerAuthored(plan));
        plan.model = B::model;
        QVERIFY(!B::isServerAuthored(plan));
        plan.model = QStringLiteral("service");
        QVERIFY(B::isServerAuthored(plan));
    }

    void starterWindow()
    {
        const QDateTime now(QDate(2024, 5, 10), QTime(12, 0), QTimeZone::utc());
        int asked = 0;
        auto nothing = [&]() -> std::optional<bool> { ++asked; return false; };
        QVERIFY(GuidedStarterSeat::windowOpen(now.addSecs(-(71 * 3600 + 59 * 60)), nothing, now));
        QCOMPARE(asked, 1);
        QVERIFY(!GuidedStarterSeat::windowOpen(now.addSecs(-72 * 3600), nothing, now));
        QCOMPARE(asked, 1);
        QVERIFY(!GuidedStarterSeat::windowOpen(now.addSecs(-10 * 3600), [] { return std::optional<bool>(true); }, now));
        QVERIFY(!GuidedStarterSeat::windowOpen(std::nullopt, nothing, now));
        QVERIFY(!GuidedStarterSeat::windowOpen(now.addSecs(-3600), [] { return std::optional<bool>(); }, now));
    }
};

QTEST_GUILESS_MAIN(TstRecordsPlanBuilder)
#include "tst_records_planbuilder.moc"
