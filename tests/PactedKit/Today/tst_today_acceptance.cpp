#include "PactedKit/Today/TopThreeAcceptance.h"

#include "PactedKit/Support/Settings.h"
#include "tests/support/TempHome.h"

#include <QtTest/QtTest>

#include <nlohmann/json.hpp>

using namespace pacted;

namespace {

const QUuid owner = QUuid::fromString(QStringLiteral("11111111-2222-3333-4444-555555555555"));
const QString today = QStringLiteral("2025-03-14");

QUuid uuid(int n)
{
    return QUuid::fromString(QStringLiteral("00000000-0000-0000-0000-%1").arg(n, 12, 10, QLatin1Char('0')));
}

DailyPlan plan(std::vector<int> doFirst, std::vector<int> deepWork = {},
               std::optional<qint64> revision = std::nullopt,
               std::optional<QString> generatedAt = std::nullopt)
{
    DailyPlan p;
    p.userId = owner;
    p.planDate = today;
    for (int n : doFirst) {
        PlanItem item;
        item.taskId = uuid(n);
        p.doFirst.push_back(item);
    }
    for (int n : deepWork) {
        PlanItem item;
        item.taskId = uuid(n);
        p.deepWork.push_back(item);
    }
    p.acceptedContextRevision = revision;
    p.generatedAt = generatedAt;
    return p;
}

TaskItem task(int n, bool done = false, std::optional<QString> completedDay = std::nullopt,
              std::optional<QString> snoozeUntil = std::nullopt)
{
    TaskItem t;
    t.id = uuid(n);
    t.userId = owner;
    t.title = QStringLiteral("Task %1").arg(n);
    t.done = done;
    t.completedDay = std::move(completedDay);
    t.planSnoozeUntil = std::move(snoozeUntil);
    return t;
}

std::vector<QUuid> ids(std::initializer_list<int> list)
{
    std::vector<QUuid> out;
    for (int n : list)
        out.push_back(uuid(n));
    return out;
}

} // namespace

class TodayAcceptanceTest : public QObject
{
    Q_OBJECT

private slots:
    void makeNormalises()
    {
        const auto record = TopThreeAcceptance::make(owner, today, ids({1, 2, 1, 3, 4}), std::nullopt,
                                                     std::nullopt, std::map<QUuid, QUuid>{});
        QCOMPARE(record.seatIDs, ids({1, 2, 3}));
        QVERIFY(!record.displaced);
        QVERIFY(!record.toJson().contains("displaced"));
        QCOMPARE(record, TopThreeAcceptance::make(owner, today, ids({1, 2, 3})));
    }

    void fromPlan()
    {
        QVERIFY(!TopThreeAcceptance::fromPlan(plan({})));
        const auto record = TopThreeAcceptance::fromPlan(plan({1, 2}, {2, 3, 4}, 7, "2025-03-14T07:00:00Z"));
        QCOMPARE(record->seatIDs, ids({1, 2, 3}));
        QCOMPARE(record->acceptedRevision, std::optional<qint64>(7));
    }

    void jsonRoundTrip()
    {
        auto record = TopThreeAcceptance::make(owner, today, ids({1, 2}), 9, QStringLiteral("2025-03-14T07:00:00Z"),
                                               std::map<QUuid, QUuid>{{uuid(2), uuid(5)}});
        const auto json = record.toJson();
        QCOMPARE(QString::fromStdString(json["ownerID"].get<std::string>()),
                 QStringLiteral("11111111-2222-3333-4444-555555555555"));
        QCOMPARE(TopThreeAcceptance::fromJson(json), std::optional<TopThreeAcceptance>(record));
        const auto bare = TopThreeAcceptance::make(owner, today, ids({1}));
        const auto bareJson = bare.toJson();
        QVERIFY(!bareJson.contains("acceptedRevision") && !bareJson.contains("acceptedGeneratedAt"));
        QCOMPARE(TopThreeAcceptance::fromJson(bareJson), std::optional<TopThreeAcceptance>(bare));
    }

    void storeLoadAndClear()
    {
        test::TempHome home;
        SettingsStore &store = SettingsStore::standard();
        const auto record = TopThreeAcceptance::make(owner, today, ids({1, 2, 3}));
        TopThreeAcceptance::save(record, store);
        QCOMPARE(TopThreeAcceptance::load(owner, today, store), std::optional<TopThreeAcceptance>(record));
        QVERIFY(!TopThreeAcceptance::load(owner, QStringLiteral("2025-03-15"), store));
        QVERIFY(TopThreeAcceptance::load(owner, today, store));

        const QUuid other = uuid(99);
        TopThreeAcceptance::save(TopThreeAcceptance::make(other, today, ids({4})), store);
        QVERIFY(TopThreeAcceptance::load(owner, today, store));
        QVERIFY(TopThreeAcceptance::load(other, today, store));
        QVERIFY(TopThreeAcceptance::settingsKey(owner).endsWith(QStringLiteral("11111111-2222-3333-4444-555555555555")));

        store.set(TopThreeAcceptance::settingsKey(other), QByteArray("not json"));
        QVERIFY(!TopThreeAcceptance::load(other, today, store));
        store.set(TopThreeAcceptance::settingsKey(other), QByteArray(R"({"ownerID":"00000000-0000-0000-0000-000000000099","planDate":"2025-03-14"})"));
        QVERIFY(!TopThreeAcceptance::load(other, today, store));

        TopThreeAcceptance::clear(owner, store);
        QVERIFY(!TopThreeAcceptance::load(owner, today, store));
    }

    void newerPlanRules()
    {
        const auto held = TopThreeAcceptance::make(owner, today, ids({1}), 7, QStringLiteral("2025-03-14T07:00:00Z"));
        QVERIFY(TopThreeAcceptance::isNewerPlan(7, QStringLiteral("x"), std::nullopt));
        QVERIFY(TopThreeAcceptance::isNewerPlan(8, std::nullopt, held));
        QVERIFY(!TopThreeAcceptance::isNewerPlan(6, QStringLiteral("2025-03-14T09:00:00Z"), held));
        QVERIFY(!TopThreeAcceptance::isNewerPlan(7, QStringLiteral("2025-03-14T07:00:00Z"), held));
        QVERIFY(TopThreeAcceptance::isNewerPlan(7, QStringLiteral("2025-03-14T08:00:00.5Z"), held));
        QVERIFY(!TopThreeAcceptance::isNewerPlan(7, QStringLiteral("2025-03-14T06:00:00Z"), held));
        QVERIFY(!TopThreeAcceptance::isNewerPlan(7, std::nullopt, held));
        auto odd = held;
        odd.acceptedGeneratedAt = QStringLiteral("morning");
        QVERIFY(TopThreeAcceptance::isNewerPlan(7, QStringLiteral("evening"), odd));
        QVERIFY(!TopThreeAcceptance::isNewerPlan(7, QStringLiteral("morning"), odd));
    }

    void reconcileFollowsRevisions()
    {
        const std::vector<TaskItem> tasks{task(1), task(2), task(3), task(4)};
        auto record = TopThreeAcceptance::reconcile(std::nullopt, plan({1, 2, 3}, {}, 7), owner, today, tasks);
        QCOMPARE(record->seatIDs, ids({1, 2, 3}));
        QCOMPARE(record->acceptedRevision, std::optional<qint64>(7));
        auto same = TopThreeAcceptance::reconcile(record, plan({4, 3, 2}, {}, 7), owner, today, tasks);
        QCOMPARE(same->seatIDs, ids({1, 2, 3}));
        auto older = TopThreeAcceptance::reconcile(record, plan({4, 3, 2}, {}, 6), owner, today, tasks);
        QCOMPARE(older->seatIDs, ids({1, 2, 3}));
        auto newer = TopThreeAcceptance::reconcile(record, plan({4, 3, 2}, {}, 8), owner, today, tasks);
        QCOMPARE(newer->seatIDs, ids({4, 3, 2}));
        QVERIFY(!newer->displaced);
        // Yesterday's record counts as absent; a foreign plan leaves things be.
        auto yesterday = *record;
        yesterday.planDate = QStringLiteral("2025-03-13");
        QVERIFY(!TopThreeAcceptance::reconcile(yesterday, plan({1}), owner, today, tasks));
        DailyPlan foreign = plan({1}, {}, 9);
        foreign.userId = uuid(77);
        QCOMPARE(TopThreeAcceptance::reconcile(record, foreign, owner, today, tasks), record);
    }

    void reconcileWithoutRevisionWaitsForProgress()
    {
        std::vector<TaskItem> tasks{task(1), task(2), task(3)};
        QVERIFY(!TopThreeAcceptance::reconcile(std::nullopt, plan({1, 2, 3}), owner, today, tasks));
        tasks[1] = task(2, false, std::nullopt, QStringLiteral("2025-03-15"));
        auto record = TopThreeAcceptance::reconcile(std::nullopt, plan({1, 2, 3}), owner, today, tasks);
        QVERIFY(record);
        QCOMPARE(record->seatIDs, ids({1, 2, 3}));
        QVERIFY(!record->acceptedRevision && !record->acceptedGeneratedAt);
    }

    void completedTaskTakesSeatAndGivesItBack()
    {
        const auto held = TopThreeAcceptance::make(owner, today, ids({1, 2, 3}), 7);
        std::vector<TaskItem> tasks{task(1, false, std::nullopt, QStringLiteral("2025-03-15")), task(2),
                                    task(3), task(4, true, today)};
        auto record = TopThreeAcceptance::reconcile(held, plan({4, 2, 3}, {}, 7), owner, today, tasks);
        QCOMPARE(record->seatIDs, ids({4, 2, 3}));
        QCOMPARE(*record->displaced, (std::map<QUuid, QUuid>{{uuid(4), uuid(1)}}));
        // Idempotent.
        QCOMPARE(TopThreeAcceptance::reconcile(record, plan({4, 2, 3}, {}, 7), owner, today, tasks), record);
        // Reopened: the seat goes back.
        tasks[3] = task(4);
        record = TopThreeAcceptance::reconcile(record, plan({4, 2, 3}, {}, 7), owner, today, tasks);
        QCOMPARE(record->seatIDs, ids({1, 2, 3}));
        QVERIFY(!record->displaced);
    }

    void completedTaskAppendsOrWaits()
    {
        const auto two = TopThreeAcceptance::make(owner, today, ids({1, 2}), 7);
        const std::vector<TaskItem> tasks{task(1), task(2), task(3), task(4, true, today)};
        auto record = TopThreeAcceptance::reconcile(two, plan({4}, {}, 7), owner, today, tasks);
        QCOMPARE(record->seatIDs, ids({1, 2, 4}));
        QVERIFY(!record->displaced);
        const auto three = TopThreeAcceptance::make(owner, today, ids({1, 2, 3}), 7);
        record = TopThreeAcceptance::reconcile(three, plan({4}, {}, 7), owner, today, tasks);
        QCOMPARE(record->seatIDs, ids({1, 2, 3}));
    }

    void handedOffSeatsCanBeDisplaced()
    {
        const auto held = TopThreeAcceptance::make(owner, today, ids({1, 2, 3}), 7);
        TaskItem handed = task(2);
        handed.assigneeKind = QStringLiteral("person");
        TaskItem agent = task(3);
        agent.createdByRole = QStringLiteral("agent");
        const std::vector<TaskItem> tasks{task(1), handed, agent, task(4, true, today), task(5, true)};
        auto record = TopThreeAcceptance::reconcile(held, plan({1, 4, 5}, {}, 7), owner, today, tasks);
        QCOMPARE(record->seatIDs, ids({1, 4, 5}));
        QCOMPARE(record->displaced->size(), std::size_t(2));
    }
};

QTEST_GUILESS_MAIN(TodayAcceptanceTest)
#include "tst_today_acceptance.moc"
