#include "PactedKit/Today/OnboardingPlan.h"

#include <QtTest/QTest>

using namespace pacted;

namespace {
const QUuid kUser(QStringLiteral("5e4d3c2b-1a09-4f8e-8d7c-6b5a49382716"));
const QString kDay = QStringLiteral("2024-05-10");

QUuid uuid(int n)
{
    return QUuid(uint(n), 0, 0x4000, 0x80, 0, 0, 0, 0, 0, 0, 0);
}

PlanEnvironment environment()
{
    PlanEnvironment env;
    env.timeZone = QTimeZone::utc();
    env.locale = QLocale(QLocale::English, QLocale::UnitedStates);
    return env;
}

TaskItem task(int n, const QString &title)
{
    TaskItem t;
    t.id = uuid(n);
    t.userId = kUser;
    t.title = title;
    t.priority = QStringLiteral("medium");
    t.source = QStringLiteral("manual");
    t.due = kDay;
    return t;
}

Goal goal(int n, const QString &title)
{
    Goal g;
    g.id = uuid(n);
    g.userId = kUser;
    g.title = title;
    return g;
}
} // namespace

class TstRecordsOnboardingPlan : public QObject
{
    Q_OBJECT

private slots:
    void dayOneOrder()
    {
        using OnboardingDailyPlanBuilder::dayOneOrder;
        QVERIFY(dayOneOrder(std::nullopt, std::nullopt, std::nullopt).empty());
        QCOMPARE(dayOneOrder(uuid(1), std::nullopt, uuid(1)), std::vector<QUuid>{uuid(1)});
        QCOMPARE(dayOneOrder(uuid(1), uuid(2), uuid(3)), (std::vector<QUuid>{uuid(1), uuid(2), uuid(3)}));
    }

    void goalReasonsLeadWhenThereAreGoals()
    {
        TaskItem linked = task(1, "Run");
        linked.goalId = uuid(50);
        auto plan = OnboardingDailyPlanBuilder::make(kUser, kDay, std::nullopt, std::nullopt, {linked},
                                                     QStringLiteral("2024-05-10T09:00:00Z"), {goal(50, "Get fit")},
                                                     {}, environment());
        QVERIFY(plan);
        QCOMPARE(plan->rankedAll[0].reason, QStringLiteral("Moves Get fit"));
        QVERIFY(!plan->model && !plan->heldCloudSeats);

        plan = OnboardingDailyPlanBuilder::make(kUser, kDay, std::nullopt, std::nullopt, {linked},
                                                QStringLiteral("2024-05-10T09:00:00Z"), {}, {}, environment());
        QCOMPARE(plan->rankedAll[0].reason, QStringLiteral("Due today"));
    }

    void leadingTasksAndFirstAction()
    {
        const auto plan = OnboardingDailyPlanBuilder::make(
            kUser, kDay, QStringLiteral("I ship"), uuid(3), {task(1, "a"), task(2, "b"), task(3, "c")},
            QStringLiteral("2024-05-10T09:00:00Z"), {}, {uuid(2)}, environment());
        QCOMPARE(plan->doFirst[0].taskId, uuid(2));
        QCOMPARE(plan->doFirst[1].taskId, uuid(3));
        QCOMPARE(plan->doFirst[1].reason, QStringLiteral("Your first action"));
        QCOMPARE(*plan->identityLine, QStringLiteral("I ship"));
    }

    void firstCapture()
    {
        TaskItem t = task(1, "a");
        Note foreign;
        foreign.userId = uuid(99);
        foreign.source = QStringLiteral("capture");
        QVERIFY(!GuidedStarterSeat::hasFirstCapture(kUser, {t}, {foreign}, {}));
        Event e;
        e.userId = kUser;
        e.source = QStringLiteral("capture");
        QVERIFY(GuidedStarterSeat::hasFirstCapture(kUser, {t}, {foreign}, {e}));
        t.source = QStringLiteral("Capture");
        QVERIFY(!GuidedStarterSeat::hasFirstCapture(kUser, {t}, {}, {}));
    }
};

QTEST_GUILESS_MAIN(TstRecordsOnboardingPlan)
#include "tst_records_onboardingplan.moc"
