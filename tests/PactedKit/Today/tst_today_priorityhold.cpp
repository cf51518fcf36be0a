// The held Top 3 seats: the saved record in the settings store (per owner, read only
// for its day), restoring it only against the plan it was chosen for, clearing, and the
// one-task row made for a held task the snapshot no longer carries.

#include "PactedKit/Today/TodayPriorityHold.h"

#include "tests/support/TempHome.h"

#include <QtTest/QTest>

using namespace pacted;

namespace {

QUuid idOf(int n)
{
    return QUuid::fromString(QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')));
}

const QUuid owner = QUuid::fromString(QStringLiteral("aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa"));

TodayPriorityHold heldFor(const QString &day)
{
    TodayPriorityHold hold;
    hold.owner = owner;
    hold.day = day;
    hold.ids = {idOf(1), idOf(2), idOf(3), idOf(4)};
    hold.capturedIDs = {idOf(3)};
    hold.originLeadIDs = {idOf(1), idOf(2)};
    hold.originVersion = QStringLiteral("2025-03-14T06:00:00Z");
    return hold;
}

TaskItem task(const QString &title, std::optional<qint64> minutes = std::nullopt)
{
    TaskItem t;
    t.id = idOf(7);
    t.userId = owner;
    t.title = title;
    t.estMinutes = minutes;
    return t;
}

TaskItem ownTask(int n, const QString &title = QStringLiteral("Task"))
{
    TaskItem t;
    t.id = idOf(n);
    t.userId = owner;
    t.title = title.isEmpty() ? QStringLiteral("Task %1").arg(n) : title;
    return t;
}

// A served priority for task n: the held row, renamed so a published service row is
// told apart from a local one.
TodaySnapshotPriority served(int n)
{
    auto row = *heldPriority(ownTask(n), 1, QStringLiteral("2025-03-14"));
    row.titleText = QStringLiteral("Served %1").arg(n);
    row.members[0].titleText = row.titleText;
    return row;
}

DailyPlan planWith(std::vector<int> doFirst, const char *generatedAt)
{
    DailyPlan plan;
    plan.userId = owner;
    plan.planDate = QStringLiteral("2025-03-14");
    for (int n : doFirst)
        plan.doFirst.push_back(PlanItem{idOf(n), QStringLiteral("r"), std::nullopt});
    plan.generatedAt = QString::fromLatin1(generatedAt);
    return plan;
}

struct Tasks
{
    std::map<QUuid, TaskItem> byId;
    Tasks(std::initializer_list<int> numbers)
    {
        for (int n : numbers)
            byId[idOf(n)] = ownTask(n);
    }
    TodayPriorityHold::TaskLookup lookup() const
    {
        return [this](const QUuid &id) -> std::optional<TaskItem> {
            const auto it = byId.find(id);
            return it == byId.end() ? std::nullopt : std::optional(it->second);
        };
    }
};

QStringList titles(const std::vector<TodaySnapshotPriority> &rows)
{
    QStringList out;
    for (const auto &row : rows)
        out << QStringLiteral("%1:%2").arg(row.rank).arg(row.titleText);
    return out;
}

const QString today = QStringLiteral("2025-03-14");

} // namespace

class TstTodayPriorityHold : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::TempHome> home;

private slots:
    void init() { home = std::make_unique<test::TempHome>(); }
    void cleanup() { home.reset(); }

    void savedRecordRoundTrip()
    {
        SettingsStore &defaults = SettingsStore::standard();
        QVERIFY(!TodayPriorityHold().record());
        TodayPriorityHold().save(defaults);
        QVERIFY(defaults.keys().isEmpty());

        const TodayPriorityHold hold = heldFor(QStringLiteral("2025-03-14"));
        hold.save(defaults);
        const QString key = QStringLiteral("today.selected-seats.v1.AAAAAAAA-AAAA-4AAA-8AAA-AAAAAAAAAAAA");
        QVERIFY(defaults.data(key));
        const auto loaded = TodayPriorityHold::Record::load(owner, QStringLiteral("2025-03-14"), defaults);
        QCOMPARE(loaded, hold.record());
        QVERIFY(!TodayPriorityHold::Record::load(owner, QStringLiteral("2025-03-15"), defaults));
        QVERIFY(defaults.data(key)); // another day's read leaves it stored

        TodayPriorityHold empty;
        empty.owner = owner;
        empty.day = QStringLiteral("2025-03-15");
        const nlohmann::json written = empty.record()->toJson();
        QVERIFY(written["ids"].empty() && written["captured"].empty() && written["originLeadIDs"].empty());
        QVERIFY(!written.contains("review") && !written.contains("originVersion"));
    }

    void unreadableRecords_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::newRow("not JSON") << QByteArray("seats");
        QTest::newRow("no captured") << QByteArray::fromStdString(nlohmann::json({{"owner", "AAAAAAAA-AAAA-4AAA-8AAA-AAAAAAAAAAAA"}, {"day", "2025-03-14"}, {"ids", nlohmann::json::array()}}).dump());
        QTest::newRow("another owner") << QByteArray::fromStdString(nlohmann::json({{"owner", "BBBBBBBB-BBBB-4BBB-8BBB-BBBBBBBBBBBB"}, {"day", "2025-03-14"}, {"ids", nlohmann::json::array()}, {"captured", nlohmann::json::array()}}).dump());
    }
    void unreadableRecords()
    {
        QFETCH(QByteArray, stored);
        SettingsStore &defaults = SettingsStore::standard();
        defaults.set(TodayPriorityHold::Record::settingsKey(owner), stored);
        QVERIFY(!TodayPriorityHold::Record::load(owner, QStringLiteral("2025-03-14"), defaults));
        QCOMPARE(*defaults.data(TodayPriorityHold::Record::settingsKey(owner)), stored);
    }

    void minimalRecordAndLowerCaseKey()
    {
        SettingsStore &defaults = SettingsStore::standard();
        const nlohmann::json minimal = {{"owner", "aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa"}, {"day", "2025-03-14"}, {"ids", {"00000000-0000-4000-8000-000000000001"}},
                                        {"captured", nlohmann::json::array()}, {"extra", 1}};
        defaults.set(QStringLiteral("today.selected-seats.v1.aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa"), QByteArray::fromStdString(minimal.dump()));
        QVERIFY(!TodayPriorityHold::Record::load(owner, QStringLiteral("2025-03-14"), defaults));
        defaults.set(TodayPriorityHold::Record::settingsKey(owner), QByteArray::fromStdString(minimal.dump()));
        const auto record = TodayPriorityHold::Record::load(owner, QStringLiteral("2025-03-14"), defaults);
        QVERIFY(record);
        QVERIFY(!record->review && !record->originLeadIDs && !record->originVersion);
    }

    void restoreFollowsThePlan()
    {
        auto saved = heldFor(QStringLiteral("2025-03-14")).record();
        saved->captured.insert(idOf(9)); // no longer held
        TodayPriorityHold hold;
        hold.restore(saved, owner, QStringLiteral("2025-03-14"), {idOf(1), idOf(2)}, QStringLiteral("2025-03-14T06:00:00Z"));
        QVERIFY(hold.restoredSelection);
        QCOMPARE(hold.ids, saved->ids);
        QCOMPARE(hold.capturedIDs, QSet<QUuid>{idOf(3)});

        TodayPriorityHold reordered;
        reordered.restore(saved, owner, QStringLiteral("2025-03-14"), {idOf(2), idOf(1)}, QStringLiteral("2025-03-14T06:00:00Z"));
        QVERIFY(!reordered.restoredSelection);
        TodayPriorityHold noPlan;
        noPlan.restore(saved, owner, QStringLiteral("2025-03-14"), {}, std::nullopt);
        QVERIFY(noPlan.restoredSelection);
        auto withoutOrigin = saved;
        withoutOrigin->originLeadIDs.reset();
        TodayPriorityHold planned;
        planned.restore(withoutOrigin, owner, QStringLiteral("2025-03-14"), {idOf(1)}, std::nullopt);
        QVERIFY(!planned.restoredSelection);
        TodayPriorityHold otherDay;
        otherDay.restore(saved, owner, QStringLiteral("2025-03-15"), {}, std::nullopt);
        QVERIFY(!otherDay.restoredSelection);
    }

    void clearKeepsTheOrigin()
    {
        TodayPriorityHold hold = heldFor(QStringLiteral("2025-03-14"));
        hold.acceptedReview = TopThreeAcceptance::make(owner, QStringLiteral("2025-03-14"), {idOf(1)});
        hold.clear();
        QVERIFY(hold.ids.empty() && hold.capturedIDs.isEmpty());
        QCOMPARE(hold.record()->review, hold.acceptedReview);
        QCOMPARE(hold.record()->originLeadIDs, std::optional(std::vector<QUuid>{idOf(1), idOf(2)}));
    }

    void publishKeepsSeatsForTheDay()
    {
        Tasks tasks{1, 2, 3, 4};
        TodayPriorityHold hold;
        auto rows = hold.publish(owner, today, {served(1), served(2)}, {}, {}, std::nullopt, std::nullopt, tasks.lookup());
        QCOMPARE(titles(rows), (QStringList{"1:Served 1", "2:Served 2"}));
        QCOMPARE(hold.originLeadIDs, (std::vector<QUuid>{idOf(1), idOf(2)}));
        // The service reorders: the seats stay, the rows follow their seats.
        rows = hold.publish(owner, today, {served(2), served(1)}, {}, {}, std::nullopt, std::nullopt, tasks.lookup());
        QCOMPARE(titles(rows), (QStringList{"1:Served 1", "2:Served 2"}));
        // Completed today: still seated, marked done with its members.
        tasks.byId[idOf(1)].done = true;
        tasks.byId[idOf(1)].completedDay = today;
        rows = hold.publish(owner, today, {}, {idOf(3)}, {}, std::nullopt, std::nullopt, tasks.lookup());
        QVERIFY(rows[0].pacted && rows[0].members[0].pacted);
        QCOMPARE(titles(rows), (QStringList{"1:Served 1", "2:Served 2", "3:Task"}));
        // A deleted task leaves; the next candidate takes the free seat.
        tasks.byId.erase(idOf(2));
        rows = hold.publish(owner, today, {}, {idOf(3), idOf(4)}, {}, std::nullopt, std::nullopt, tasks.lookup());
        QCOMPARE(hold.ids, (std::vector<QUuid>{idOf(1), idOf(3), idOf(4)}));
        QCOMPARE(rows.size(), size_t(3));
    }

    void hiddenSeatsStayHeld()
    {
        Tasks tasks{1, 2, 3, 4};
        tasks.byId[idOf(1)].planSnoozeUntil = QStringLiteral("2025-03-15");
        TodayPriorityHold hold;
        hold.owner = owner;
        hold.day = today;
        hold.ids = {idOf(1), idOf(2), idOf(3), idOf(4)};
        QCOMPARE(hold.visibleIDs(tasks.lookup(), owner, today), (std::vector<QUuid>{idOf(2), idOf(3), idOf(4)}));
        tasks.byId[idOf(1)].planSnoozeUntil = today;
        QCOMPARE(hold.visibleIDs(tasks.lookup(), owner, today), (std::vector<QUuid>{idOf(1), idOf(2), idOf(3)}));
        tasks.byId[idOf(2)].assigneeKind = QStringLiteral("agent");
        QVERIFY(!TodayPriorityHold::isSeatEligible(idOf(2), tasks.lookup(), owner, today));
        QVERIFY(TodayPriorityHold::staysHeld(idOf(2), tasks.lookup(), owner));
        tasks.byId[idOf(3)].done = true;
        tasks.byId[idOf(3)].completedDay = QStringLiteral("2025-03-13");
        QVERIFY(!TodayPriorityHold::isSeatEligible(idOf(3), tasks.lookup(), owner, today));
        tasks.byId[idOf(3)].completedDay.reset();
        QVERIFY(TodayPriorityHold::isSeatEligible(idOf(3), tasks.lookup(), owner, today));
        tasks.byId[idOf(4)].userId = QUuid::createUuid();
        QVERIFY(!TodayPriorityHold::staysHeld(idOf(4), tasks.lookup(), owner));
        const auto rows = hold.publish(owner, today, {}, {}, {}, std::nullopt, std::nullopt, tasks.lookup());
        QCOMPARE(hold.ids, (std::vector<QUuid>{idOf(1), idOf(2), idOf(3)}));
        QCOMPARE(rows.size(), size_t(2)); // 2 is hidden but held
    }

    void acceptedPlansSeedTheSeats()
    {
        Tasks tasks{1, 2, 3, 4, 5};
        DailyPlan plan = planWith({1, 2, 3}, "2025-03-14T07:00:00Z");
        plan.acceptedContextRevision = 4;
        TodayPriorityHold hold;
        hold.publish(owner, today, {served(5)}, {}, {}, plan, std::nullopt, tasks.lookup());
        QCOMPARE(hold.ids, (std::vector<QUuid>{idOf(1), idOf(2), idOf(3)}));
        QVERIFY(hold.openingReview);
        // A newer accepted plan replaces the seats.
        plan = planWith({4, 5}, "2025-03-14T09:00:00Z");
        plan.acceptedContextRevision = 5;
        hold.capturedIDs = {idOf(1)};
        hold.publish(owner, today, {}, {idOf(1)}, {}, plan, std::nullopt, tasks.lookup());
        QCOMPARE(hold.ids, (std::vector<QUuid>{idOf(4), idOf(5)}));
        QVERIFY(hold.capturedIDs.isEmpty());
        // An opening of two seats takes no fills.
        QCOMPARE(hold.ids.size(), size_t(2));
    }

    void acceptedReviewSeedsOnlyWhenNothingIsNewer()
    {
        Tasks tasks{1, 2, 3};
        TodayPriorityHold hold;
        hold.owner = owner;
        hold.day = today;
        hold.acceptedReview = TopThreeAcceptance::make(owner, today, {idOf(1), idOf(2)}, 3, QStringLiteral("2025-03-14T08:00:00Z"));
        TodayPriorityHold later = hold;
        hold.publish(owner, today, {}, {}, {}, std::nullopt, QStringLiteral("2025-03-14T08:00:00Z"), tasks.lookup());
        QCOMPARE(hold.ids, (std::vector<QUuid>{idOf(1), idOf(2)}));
        later.publish(owner, today, {}, {idOf(3)}, {}, std::nullopt, QStringLiteral("2025-03-14T09:00:00Z"), tasks.lookup());
        QCOMPARE(later.ids, (std::vector<QUuid>{idOf(3)}));
    }

    void capturedSeatsAndGaps()
    {
        Tasks tasks{1, 2, 5};
        TodayPriorityHold hold;
        auto rows = hold.publish(owner, today, {served(1), served(2)}, {}, {idOf(5)}, std::nullopt, std::nullopt, tasks.lookup());
        QCOMPARE(hold.capturedIDs, QSet<QUuid>{idOf(5)});
        QCOMPARE(hold.displayOnlyIDs, QSet<QUuid>{idOf(5)});
        QCOMPARE(titles(rows).last(), QStringLiteral("3:Task"));
        // Proposed later by the service: an ordinary seat with its service row.
        rows = hold.publish(owner, today, {served(1), served(2), served(5)}, {}, {}, std::nullopt, std::nullopt, tasks.lookup());
        QVERIFY(hold.capturedIDs.isEmpty());
        QCOMPARE(titles(rows).last(), QStringLiteral("3:Served 5"));
        // A stored row that no longer validates leaves a gap for this publication.
        hold.rows[idOf(2)].totalMinutes = 0;
        rows = hold.publish(owner, today, {}, {}, {}, std::nullopt, std::nullopt, tasks.lookup());
        QCOMPARE(titles(rows), (QStringList{"1:Served 1", "3:Served 5"}));
        QCOMPARE(hold.ids.size(), size_t(3));
    }

    void restorationAcrossRefreshes()
    {
        const DailyPlan plan = planWith({1, 2, 3}, "2025-03-14T06:00:00Z");
        TodayPriorityHold saving;
        saving.owner = owner;
        saving.day = today;
        saving.ids = {idOf(1), idOf(2)};
        saving.originLeadIDs = {idOf(1), idOf(2), idOf(3)};
        saving.originVersion = plan.generatedAt;
        const auto saved = saving.record();

        TodayPriorityHoldInput input{owner, today, plan, {}, std::nullopt, 1, false};
        TodayPriorityHold hold;
        TodayPriorityRestoration restoration;
        QVERIFY(!restoration.advance(hold, saved, input));
        QCOMPARE(restoration, TodayPriorityRestoration{});
        input.planReadSettled = true;
        QVERIFY(restoration.advance(hold, saved, input));
        QVERIFY(hold.restoredSelection && restoration.canSave);
        QCOMPARE(hold.ids, saved->ids);

        // The plan was regenerated: the seats are dropped, saving allowed.
        TodayPriorityRestoration regenerated;
        TodayPriorityHold fresh;
        input.plan = planWith({1, 2, 3}, "2025-03-14T07:00:00Z");
        regenerated.advance(fresh, saved, input);
        QVERIFY(fresh.ids.empty() && regenerated.canSave);

        // No plan yet: seats at once, no saving; the same plan arriving restores again.
        TodayPriorityRestoration waiting;
        TodayPriorityHold early;
        input.plan.reset();
        waiting.advance(early, saved, input);
        QVERIFY(early.restoredSelection && !waiting.canSave && waiting.awaitingFirstPlanComparison);
        input.plan = plan;
        early.ids.push_back(idOf(9));
        waiting.advance(early, saved, input);
        QCOMPARE(early.ids, saved->ids);
        QVERIFY(waiting.canSave && !waiting.awaitingFirstPlanComparison);
        // Once saving, a new plan of the day no longer rebuilds the hold.
        input.plan = planWith({4}, "2025-03-14T10:00:00Z");
        waiting.advance(early, saved, input);
        QCOMPARE(early.ids, saved->ids);
        // Another person's plan counts as none; another owner starts over.
        DailyPlan theirs = plan;
        theirs.userId = QUuid::createUuid();
        input.plan = theirs;
        TodayPriorityRestoration none;
        TodayPriorityHold empty;
        none.advance(empty, std::nullopt, input);
        QVERIFY(!none.canSave && empty.ids.empty());
        input.owner = QUuid::createUuid();
        waiting.advance(early, saved, input);
        QVERIFY(early.ids.empty());
        QCOMPARE(waiting.owner, input.owner);
    }

    void planPicksTakeOneStarter()
    {
        Tasks tasks{1, 2, 3, 4};
        tasks.byId[idOf(1)].title = QStringLiteral("  capture ONE todo ");
        tasks.byId[idOf(2)].title = QStringLiteral("Your first five minutes");
        tasks.byId[idOf(3)].planSnoozeUntil = QStringLiteral("2025-03-15");
        DailyPlan plan = planWith({1, 2, 3, 4}, "x");
        plan.deepWork = {PlanItem{idOf(1), QStringLiteral("again"), std::nullopt}};
        QCOMPARE(planPickIDs(plan, owner, today, {}, tasks.lookup()), (std::vector<QUuid>{idOf(1)}));
        plan.doFirst.erase(plan.doFirst.begin() + 3);
        plan.deepWork = {PlanItem{idOf(4), QStringLiteral("deep"), std::nullopt}};
        QCOMPARE(planPickIDs(plan, owner, today, {}, tasks.lookup()), (std::vector<QUuid>{idOf(1), idOf(4)}));
        QVERIFY(planPickIDs(plan, owner, QStringLiteral("2025-03-15"), {}, tasks.lookup()).empty());
        QVERIFY(planPickIDs(plan, std::nullopt, today, {}, tasks.lookup()).empty());
    }

    void heldPriorityRows()
    {
        const auto row = heldPriority(task(QString(250, QLatin1Char('x'))), 2, QStringLiteral("2025-03-03"));
        QVERIFY(row);
        QCOMPARE(row->titleText.size(), 200);
        QCOMPARE(row->totalMinutes, 20);
        QCOMPARE(row->allocations.at(0).start, QStringLiteral("2025-03-03T12:00:00Z"));
        QCOMPARE(row->allocations.at(0).timezone, QStringLiteral("UTC"));
        QCOMPARE(row->leadTaskId, QStringLiteral("00000000-0000-4000-8000-000000000007"));
        QString emoji;
        for (int i = 0; i < 101; ++i)
            emoji += QString::fromUtf8("\U0001F600");
        QCOMPARE(heldPriority(task(QStringLiteral("a") + emoji), 1, QStringLiteral("2025-03-03"))->titleText.size(), 199);
        QCOMPARE(heldPriority(task(QStringLiteral("t"), 0), 1, QStringLiteral("2025-03-03"))->totalMinutes, 1);
        QVERIFY(!heldPriority(task(QStringLiteral("t")), 4, QStringLiteral("2025-03-03")));
        QVERIFY(!heldPriority(task(QStringLiteral("t")), 1, QStringLiteral("2025-2-3")));
        QVERIFY(!heldPriority(task(QString()), 1, QStringLiteral("2025-03-03")));
        TaskItem done = task(QStringLiteral("t"));
        done.done = true;
        const auto pacted = heldPriority(done, 1, QStringLiteral("2025-03-03"));
        QVERIFY(pacted->pacted && pacted->members.at(0).pacted);
    }
};

QTEST_GUILESS_MAIN(TstTodayPriorityHold)
#include "tst_today_priorityhold.moc"
