#include "Pacted/Store/MacStore.h"
#include "PactedKit/Config/PactedConfig.h"
#include "PactedKit/Tasks/TaskReminderCenter.h"
#include "PactedKit/Support/Json.h"
#include "PactedKit/WriteQueue/WriteQueue.h"
#include "tests/support/ScriptedWriteTransport.h"
#include "tests/support/TempHome.h"

#include <QtCore/QRegularExpression>
#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>

#include <QCoro/QCoroTask>

#include <cmath>

using namespace pacted;
using nlohmann::json;

namespace {

const QUuid userA = QUuid::fromString(QStringLiteral("aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa"));
const QUuid userB = QUuid::fromString(QStringLiteral("bbbbbbbb-bbbb-4bbb-8bbb-bbbbbbbbbbbb"));
// 09:05 UTC on a Wednesday.
const QDateTime morning = QDateTime(QDate(2026, 3, 4), QTime(9, 5), QTimeZone::utc());

void spin(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

template <class T>
QCoro::Task<ReadResult<std::vector<T>>> nothing()
{
    co_return std::vector<T>{};
}

QCoro::Task<ReadResult<std::optional<Profile>>> profileOf(Profile profile)
{
    co_return std::optional<Profile>(profile);
}

TaskItem task(const QString &title, const QUuid &owner = userA)
{
    TaskItem t;
    t.id = QUuid::createUuid();
    t.userId = owner;
    t.title = title;
    t.priority = QStringLiteral("medium");
    t.source = QStringLiteral("manual");
    return t;
}

Habit habit(const QString &label, const QUuid &owner = userA)
{
    Habit h;
    h.id = QUuid::createUuid();
    h.userId = owner;
    h.label = label;
    h.category = QStringLiteral("Morning");
    h.active = true;
    return h;
}

Goal goal(const QString &title, const QUuid &owner = userA)
{
    Goal g;
    g.id = QUuid::createUuid();
    g.userId = owner;
    g.title = title;
    return g;
}

Note note(const QString &title, const QUuid &owner = userA)
{
    Note n;
    n.id = QUuid::createUuid();
    n.userId = owner;
    n.title = title;
    n.source = QStringLiteral("manual");
    return n;
}

PactedDocContent paragraphs(const QStringList &texts)
{
    PactedDocBlocks blocks;
    for (const QString &text : texts)
        blocks.emplace_back(QStringLiteral("blk_") + QUuid::createUuid().toString(QUuid::WithoutBraces),
                            QStringLiteral("paragraph"), PactedDocTextRuns{PactedDocTextRun(text)});
    return PactedDocContent::fromBlocks(std::move(blocks));
}

json idMatchOf(const QUuid &id)
{
    return json{{"id", wire::toUtf8(wire::uuidText(id))}};
}

json matchJson(const PendingWrite &w)
{
    if (!w.match)
        return nullptr;
    json m = json::object();
    for (const auto &[k, v] : *w.match)
        m[wire::toUtf8(k)] = wire::toUtf8(v);
    return m;
}

// A signed-in store whose writes stay in its queue (sends wait until released).
struct Fixture
{
    test::TempHome home;
    ManualClock clock{morning};
    std::shared_ptr<test::ScriptedWriteTransport> transport = std::make_shared<test::ScriptedWriteTransport>();
    std::unique_ptr<MacStore> store;
    Profile profile;

    explicit Fixture(std::optional<QString> timezone = QStringLiteral("UTC"))
    {
        transport->holdSends = true;
        profile.id = userA;
        profile.timezone = timezone;
        makeStore();
    }
    ~Fixture()
    {
        transport->holdSends = false;
        transport->release();
        store.reset();
        spin(20);
    }

    void makeStore()
    {
        MacStore::Reads reads;
        const Profile p = profile;
        reads.profile = [p](QUuid) { return profileOf(p); };
        reads.tasks = [](QUuid) { return nothing<TaskItem>(); };
        reads.subtasks = [](QUuid) { return nothing<Subtask>(); };
        reads.goals = [](QUuid) { return nothing<Goal>(); };
        reads.events = [](QUuid) { return nothing<Event>(); };
        reads.habits = [](QUuid) { return nothing<Habit>(); };
        reads.habitLogs = [](QUuid) { return nothing<HabitLog>(); };
        reads.notes = [](QUuid) { return nothing<Note>(); };
        reads.cache = [](QUuid) { return MacCacheSnapshot{}; };
        auto queue = std::make_unique<WriteQueue>(transport, clock);
        store = std::make_unique<MacStore>(std::move(queue), reads, clock);
    }

    bool signIn(const QUuid &user = userA)
    {
        auto activating = store->activateAccount(user);
        QElapsedTimer t;
        t.start();
        while ((store->syncing() || !store->profile()) && t.elapsed() < 3000)
            spin(5);
        return store->loaded() && !store->syncing();
    }

    const std::vector<PendingWrite> &pending() const { return store->queue().pending(); }
    const PendingWrite &last() const { return pending().back(); }
    MacAccountScope scope() const { return *store->accountScope(); }
};

} // namespace

class StoreMutationsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { AppConfig::configure(PactedConfig(QUrl("http://127.0.0.1:9"), "anon-key", std::nullopt)); }

    // ---- the frame ---------------------------------------------------------------------

    void rowEncodingRefusesWhatItCannotWriteWhole()
    {
        Workout w;
        w.id = QUuid::createUuid();
        w.userId = userA;
        w.name = QStringLiteral("Run");
        w.durationMin = 30;
        const auto fine = encodeRowObject(w);
        QVERIFY(fine);
        QCOMPARE(fine->at("name"), json("Run"));
        QCOMPARE(fine->at("duration_min"), json(30));
        w.activeEnergyKcal = std::nan("");
        const auto refused = encodeRowObject(w);
        QVERIFY(!refused);
        QVERIFY(refused.error().contains(QStringLiteral("not finite")));
        w.activeEnergyKcal = INFINITY;
        QVERIFY(!encodeRowObject(w));
    }

    void timestampsAreWholeSecondsInUtc()
    {
        const QDateTime moment(QDate(2026, 3, 4), QTime(1, 5, 7, 450), QTimeZone(QByteArrayLiteral("Asia/Tokyo")));
        QCOMPARE(rowTimestampText(moment), QStringLiteral("2026-03-03T16:05:07Z"));
    }

    void dayKeysFollowTheProfilesTimeZone()
    {
        Fixture f(QStringLiteral("America/Los_Angeles"));
        QVERIFY(f.signIn());
        // 03:00 UTC is still the evening before in Los Angeles.
        f.clock.setNow(QDateTime(QDate(2026, 3, 4), QTime(3, 0), QTimeZone::utc()));
        auto t = task("Late");
        f.store->setTasks({t});
        f.store->setTaskDone(t.id, true, false);
        QCOMPARE(f.last().payload->at("completed_day"), json("2026-03-03"));
        QCOMPARE(f.last().payload->at("completed_at"), json("2026-03-04T03:00:00Z"));
        QCOMPARE(f.store->localDateKey(f.clock.now()), QStringLiteral("2026-03-03"));
    }

    void dayKeysOfTheProfilesZone_data()
    {
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QString>("key");
        QTest::newRow("Tokyo") << QStringLiteral("Asia/Tokyo") << QStringLiteral("2024-03-10");
        QTest::newRow("New York") << QStringLiteral("America/New_York") << QStringLiteral("2024-03-09");
        QTest::newRow("unknown zone: the system's") << QStringLiteral("Mars/Olympus")
                                                    << QDateTime(QDate(2024, 3, 9), QTime(23, 30), QTimeZone::utc())
                                                           .toTimeZone(QTimeZone::systemTimeZone())
                                                           .date()
                                                           .toString(Qt::ISODate);
    }
    void dayKeysOfTheProfilesZone()
    {
        QFETCH(QString, zone);
        QFETCH(QString, key);
        Fixture f(zone);
        QVERIFY(f.signIn());
        QCOMPARE(f.store->localDateKey(QDateTime(QDate(2024, 3, 9), QTime(23, 30), QTimeZone::utc())), key);
        QCOMPARE(f.store->localDateKey(QDateTime(QDate(2025, 1, 5), QTime(12, 0), QTimeZone::utc())),
                 QStringLiteral("2025-01-05"));
    }

    void remindersFollowTheTasks()
    {
        Fixture f;
        QVERIFY(f.signIn());
        InMemoryTaskReminderCenter center;
        f.store->setTaskReminderCenter(&center);
        auto t = task("Call the bank");
        t.remindAt = QStringLiteral("2026-03-04T15:00:00Z");
        f.store->setTasks({t});
        const quint64 before = f.store->taskReminderRevision();
        QVERIFY(f.store->scheduleTaskReminderSync(userA));
        QVERIFY(!f.store->scheduleTaskReminderSync(userB));
        QCOMPARE(f.store->taskReminderRevision(), before + 1);
        const QString id = QStringLiteral("pacted.task.remind.") + wire::uuidText(t.id);
        QTRY_VERIFY(center.pendingRequest(id));
        f.store->setTaskDone(t.id, true, false);
        QTRY_VERIFY(!center.pendingRequest(id));

        f.store->suspendTaskReminders();
        const quint64 suspended = f.store->taskReminderRevision();
        QVERIFY(!f.store->scheduleTaskReminderSync(userA));
        QCOMPARE(f.store->taskReminderRevision(), suspended);
    }

    void aBurstOfMutationsPersistsOnce()
    {
        Fixture f;
        QVERIFY(f.signIn());
        auto a = task("a");
        auto b = task("b");
        f.store->setTasks({a, b});
        QSignalSpy persisted(f.store.get(), &MacStore::persisted);
        f.clock.advance(2000);
        spin(50);
        persisted.clear();
        f.store->setTaskDone(a.id, true, false);
        f.clock.advance(300);
        f.store->setTaskDone(b.id, true, false);
        f.clock.advance(799);
        spin(30);
        QCOMPARE(persisted.count(), 0);
        f.clock.advance(1);
        QTRY_COMPARE(persisted.count(), 1);
    }

    // ---- exact writes --------------------------------------------------------------------

    void taskCompletionWritesItsSevenColumns_data()
    {
        QTest::addColumn<bool>("done");
        QTest::addColumn<QByteArray>("payload");
        QTest::newRow("done") << true
                              << QByteArray(R"({"done":true,"completed_at":"2026-03-04T09:05:00Z","completed_day":"2026-03-04",)"
                                            R"("completed_via":"client","completed_by_kind":null,"completed_by_label":null,)"
                                            R"("completion_accepted_at":null})");
        QTest::newRow("reopened") << false
                                  << QByteArray(R"({"done":false,"completed_at":null,"completed_day":null,"completed_via":null,)"
                                                R"("completed_by_kind":null,"completed_by_label":null,"completion_accepted_at":null})");
    }
    void taskCompletionWritesItsSevenColumns()
    {
        QFETCH(bool, done);
        QFETCH(QByteArray, payload);
        Fixture f;
        QVERIFY(f.signIn());
        auto t = task("Renew passport");
        t.done = !done;
        t.completedByKind = QStringLiteral("agent");
        t.completedByLabel = QStringLiteral("Otto");
        t.completionAcceptedAt = QStringLiteral("2026-03-01T10:00:00Z");
        f.store->setTasks({t});
        QSignalSpy changes(f.store.get(), &MacStore::tasksChanged);
        f.store->setTaskDone(t.id, done, true);

        QCOMPARE(f.pending().size(), size_t(1));
        const PendingWrite &w = f.last();
        QCOMPARE(w.table, QStringLiteral("tasks"));
        QCOMPARE(w.op, WriteOp::update);
        QCOMPARE(matchJson(w), idMatchOf(t.id));
        QVERIFY(!w.onConflict && !w.expectedMatch);
        QVERIFY(w.id != t.id);
        QCOMPARE(*w.payload, json::parse(payload.toStdString()));
        QCOMPARE(changes.count(), 7); // one change per column
        const TaskItem &local = f.store->tasks().front();
        QCOMPARE(local.done, done);
        QCOMPARE(local.completedAt.has_value(), done);
        QVERIFY(!local.completedByKind && !local.completedByLabel && !local.completionAcceptedAt);
        QCOMPARE(f.store->toast(), done ? std::optional<QString>(QStringLiteral("Task completed")) : std::nullopt);
        QVERIFY(f.store->isPersistScheduled());
    }

    void completingATaskTheStoreDoesNotHoldDoesNothing()
    {
        Fixture f;
        QVERIFY(f.signIn());
        f.store->setTasks({task("a")});
        f.clock.advance(2000);
        f.store->setTaskDone(QUuid::createUuid(), true, true);
        QVERIFY(f.pending().empty());
        QVERIFY(!f.store->isPersistScheduled());
        QVERIFY(!f.store->toast());
    }

    void aReadingTaskAsksForTheGoalsReadingFirst()
    {
        Fixture f;
        QVERIFY(f.signIn());
        auto g = goal("Weigh 80 kg");
        auto t = task("Log weight");
        t.goalId = g.id;
        f.store->setGoals({g});
        f.store->setTasks({t});
        f.store->goalAwaitingReading = [](const TaskItem &task, const std::vector<Goal> &goals) -> std::optional<Goal> {
            for (const Goal &g : goals)
                if (task.goalId == g.id)
                    return g;
            return std::nullopt;
        };
        f.store->setTaskDone(t.id, true, true, true);
        QVERIFY(f.pending().empty());
        QCOMPARE(f.store->pendingGoalReading()->id, g.id);
        QVERIFY(!f.store->tasks().front().done);
        f.store->setTaskDone(t.id, true, true, false);
        QVERIFY(f.store->tasks().front().done);
    }

    void habitCheckInUpsertsAndTheSecondTapDeletes()
    {
        Fixture f;
        QVERIFY(f.signIn());
        auto h = habit("Stretch");
        f.store->setHabits({h});
        f.store->setHabitLogged(h);
        QCOMPARE(f.pending().size(), size_t(1));
        const PendingWrite upsert = f.last();
        QCOMPARE(upsert.table, QStringLiteral("habit_logs"));
        QCOMPARE(upsert.op, WriteOp::upsert);
        QCOMPARE(upsert.onConflict, std::optional<QString>(QStringLiteral("habit_id,date")));
        QVERIFY(!upsert.match);
        const json expected{{"user_id", wire::toUtf8(wire::uuidText(userA))},
                            {"habit_id", wire::toUtf8(wire::uuidText(h.id))},
                            {"date", "2026-03-04"},
                            {"done", true},
                            {"marked_at", "2026-03-04T09:05:00Z"},
                            {"marked_via", "client"},
                            {"marked_by_label", nullptr},
                            {"marked_accepted_at", nullptr}};
        QCOMPARE(*upsert.payload, expected);
        QVERIFY(f.store->isHabitLoggedToday(h));
        QCOMPARE(f.store->toast(), std::optional<QString>(QStringLiteral("All 1 habits logged today")));

        f.store->setHabitLogged(h);
        QCOMPARE(f.pending().size(), size_t(2));
        const PendingWrite &remove = f.last();
        QCOMPARE(remove.op, WriteOp::remove);
        QCOMPARE(matchJson(remove), (json{{"habit_id", wire::toUtf8(wire::uuidText(h.id))}, {"date", "2026-03-04"}}));
        QVERIFY(!remove.payload);
        QVERIFY(f.store->habitLogs().empty());
        QVERIFY(!f.store->isHabitLoggedToday(h));
    }

    void aCheckInUpdatesTheDaysUndoneLogInPlace()
    {
        Fixture f;
        QVERIFY(f.signIn());
        auto h = habit("Read");
        auto other = habit("Walk");
        HabitLog log;
        log.id = QUuid::createUuid();
        log.userId = userA;
        log.habitId = h.id;
        log.date = QStringLiteral("2026-03-04");
        log.done = false;
        log.markedByLabel = QStringLiteral("Otto");
        log.markedAcceptedAt = QStringLiteral("2026-03-04T08:00:00Z");
        log.healthReceiptId = QUuid::createUuid();
        f.store->setHabits({h, other});
        f.store->setHabitLogs({log});
        f.store->setHabitLogged(h);
        QCOMPARE(f.store->habitLogs().size(), size_t(1));
        const HabitLog &updated = f.store->habitLogs().front();
        QCOMPARE(updated.id, log.id);
        QVERIFY(updated.done);
        QCOMPARE(updated.markedVia, std::optional<QString>(QStringLiteral("client")));
        QVERIFY(!updated.markedByLabel && !updated.markedAcceptedAt && !updated.healthReceiptId);
        // One of two due habits logged: no toast yet; the second completes the day.
        QVERIFY(!f.store->toast());
        f.store->setHabitLogged(other);
        QCOMPARE(f.store->toast(), std::optional<QString>(QStringLiteral("All 2 habits logged today")));
    }

    void signedOutCheckInsDoNothing()
    {
        Fixture f;
        f.store->setHabitLogged(habit("Stretch"));
        QVERIFY(f.store->habitLogs().empty());
        QVERIFY(f.pending().empty());
    }

    void snoozingPushesADayThenAWeekAndUndoPutsItBack()
    {
        Fixture f;
        QVERIFY(f.signIn());
        f.clock.setNow(QDateTime(QDate(2026, 3, 2), QTime(12, 0), QTimeZone::systemTimeZone()));
        auto t = task("Call the bank");
        t.due = QStringLiteral("2026-03-05");
        f.store->setTasks({t});
        QCOMPARE(f.store->snoozeTaskNotToday(t.id), std::optional<QString>(QStringLiteral("2026-03-03")));
        QCOMPARE(f.last().payload, std::optional<json>(json{{"plan_snooze_until", "2026-03-03"}}));
        QCOMPARE(matchJson(f.last()), idMatchOf(t.id));
        QVERIFY(f.store->toast()->startsWith(QStringLiteral("Not today · back ")));
        QCOMPARE(f.store->latestToastWindowSeconds(), 8.0);
        f.store->performToastUndo();
        QCOMPARE(f.last().payload, std::optional<json>(json{{"plan_snooze_until", nullptr}}));
        QVERIFY(!f.store->tasks().front().planSnoozeUntil);

        f.store->snoozeTaskNotToday(t.id, false);
        f.clock.setNow(QDateTime(QDate(2026, 3, 3), QTime(12, 0), QTimeZone::systemTimeZone()));
        QCOMPARE(f.store->snoozeTaskNotToday(t.id, false), std::optional<QString>(QStringLiteral("2026-03-10")));
        QCOMPARE(f.store->tasks().front().due, std::optional<QString>(QStringLiteral("2026-03-05")));
        QCOMPARE(f.pending().size(), size_t(4));
    }

    void goalTasksAreAppendedAndInserted()
    {
        Fixture f;
        QVERIFY(f.signIn());
        auto g = goal("Run a 10k");
        auto archived = goal("Old");
        archived.archived = true;
        auto foreign = goal("Theirs", userB);
        f.store->setGoals({g, archived, foreign});
        f.store->setTasks({task("first")});
        const auto added = f.store->addGoalTask(QStringLiteral("  Buy shoes "), g.id, f.scope());
        QVERIFY(added);
        QCOMPARE(f.store->tasks().back().title, QStringLiteral("Buy shoes"));
        const PendingWrite &w = f.last();
        QCOMPARE(w.table, QStringLiteral("tasks"));
        QCOMPARE(w.op, WriteOp::insert);
        QVERIFY(!w.match);
        QCOMPARE(w.payload->at("title"), json("Buy shoes"));
        QCOMPARE(w.payload->at("goal_id"), json(wire::toUtf8(wire::uuidText(g.id))));
        QCOMPARE(w.payload->at("priority"), json("medium"));
        QCOMPARE(w.payload->at("done"), json(false));
        QVERIFY(!f.store->toast());

        QVERIFY(!f.store->addGoalTask(QStringLiteral("x"), archived.id, f.scope()));
        QVERIFY(!f.store->addGoalTask(QStringLiteral("x"), foreign.id, f.scope()));
        QVERIFY(!f.store->addGoalTask(QStringLiteral("   "), g.id, f.scope()));
        QCOMPARE(f.pending().size(), size_t(1));
    }

    void archivingAGoal()
    {
        Fixture f;
        QVERIFY(f.signIn());
        auto plain = goal("Read more");
        auto shaped = goal("Marathon");
        shaped.shape = QStringLiteral("target");
        f.store->setGoals({plain, shaped});
        QVERIFY(f.store->archiveGoal(plain.id, f.scope()));
        QCOMPARE(f.last().payload, std::optional<json>(json{{"archived", true}}));
        QCOMPARE(matchJson(f.last()), idMatchOf(plain.id));
        QVERIFY(f.store->goals().front().archived);
        QVERIFY(!f.store->archiveGoal(plain.id, f.scope()));
        QVERIFY(!f.store->archiveGoal(shaped.id, f.scope()));
        QCOMPARE(f.store->toast(), std::optional<QString>(QStringLiteral("Pacted is still loading this goal’s work. Try again in a moment.")));
        QCOMPARE(f.store->latestToastWindowSeconds(), 8.0);
        QCOMPARE(f.pending().size(), size_t(1));
    }

    void removingACoachPlanTouchesOnlyHeldRows()
    {
        Fixture f;
        QVERIFY(f.signIn());
        auto g = goal("Sleep better");
        auto h1 = habit("Lights out");
        auto h2 = habit("No screens");
        auto keep = habit("Keep");
        auto t1 = task("Buy blinds");
        f.store->setGoals({g});
        f.store->setHabits({h1, keep, h2});
        f.store->setTasks({t1});
        const QUuid stranger = QUuid::createUuid();
        QVERIFY(f.store->removeCoachPlan(g.id, {h1.id, h2.id, stranger}, {t1.id, stranger}, f.scope()));
        QVERIFY(f.store->goals().empty());
        QCOMPARE(f.store->habits().size(), size_t(1));
        QVERIFY(f.store->tasks().empty());
        QCOMPARE(f.pending().size(), size_t(4));
        QCOMPARE(f.pending()[0].table, QStringLiteral("goals"));
        QCOMPARE(f.pending()[0].payload, std::optional<json>(json{{"archived", true}}));
        QCOMPARE(matchJson(f.pending()[1]), idMatchOf(h1.id));
        QCOMPARE(matchJson(f.pending()[2]), idMatchOf(h2.id));
        QCOMPARE(f.pending()[3].table, QStringLiteral("tasks"));
        QCOMPARE(f.pending()[3].op, WriteOp::remove);
        QCOMPARE(f.store->toast(), std::optional<QString>(QStringLiteral("Removed the plan.")));
    }

    void workouts()
    {
        Fixture f;
        QVERIFY(f.signIn());
        QVERIFY(!f.store->logWorkout(QStringLiteral("   "), {}, {}, {}, {}, f.scope()));
        QVERIFY(!f.store->logWorkout(QStringLiteral("Run"), {}, {}, 0.0, {}, f.scope()));
        QVERIFY(!f.store->logWorkout(QStringLiteral("Run"), {}, {}, -5.0, {}, f.scope()));
        QVERIFY(!f.store->logWorkout(QStringLiteral("Run"), {}, {}, std::nan(""), {}, f.scope()));
        QVERIFY(!f.store->logWorkout(QStringLiteral("Run"), {}, {}, {}, {}, std::nullopt));
        QVERIFY(f.pending().empty());
        const auto run = f.store->logWorkout(QStringLiteral(" Run "), QStringLiteral("  "), QStringLiteral("5 km"), 31.5,
                                             {}, f.scope());
        QVERIFY(run);
        QCOMPARE(f.store->workouts().front().id, run->id);
        const json &row = *f.last().payload;
        QCOMPARE(f.last().op, WriteOp::insert);
        QCOMPARE(row.at("name"), json("Run"));
        QCOMPARE(row.at("status"), json("done"));
        QCOMPARE(row.at("duration_min"), json(31.5));
        QCOMPARE(row.at("logged_at"), json("2026-03-04T09:05:00Z"));
        QCOMPARE(row.at("load"), json("5 km"));
        QVERIFY(!row.contains("subtitle") || row.at("subtitle").is_null());
        QCOMPARE(f.store->toast(), std::optional<QString>(QStringLiteral("Logged Run.")));

        Workout planned;
        planned.id = QUuid::createUuid();
        planned.userId = userA;
        planned.name = QStringLiteral("Swim");
        planned.status = QStringLiteral("planned");
        f.store->setWorkouts({planned});
        f.store->setWorkoutDone(planned.id, true);
        QCOMPARE(*f.last().payload, (json{{"status", "done"}, {"logged_at", "2026-03-04T09:05:00Z"}}));
        QCOMPARE(f.store->toast(), std::optional<QString>(QStringLiteral("Marked Swim done.")));
        f.store->setWorkoutDone(planned.id, true);
        QCOMPARE(*f.last().payload, (json{{"status", "done"}}));
        f.store->setWorkoutDone(planned.id, false);
        QCOMPARE(*f.last().payload, (json{{"status", "planned"}}));
        QCOMPARE(f.store->workouts().front().loggedAt, std::optional<QString>(QStringLiteral("2026-03-04T09:05:00Z")));
        QCOMPARE(f.store->toast(), std::optional<QString>(QStringLiteral("Reopened Swim.")));
    }

    void focusSessionsWaitForTheQueueAndMaySaveAgain()
    {
        Fixture f;
        QVERIFY(f.signIn());
        const QUuid session = QUuid::createUuid();
        const QDateTime end(QDate(2026, 3, 4), QTime(10, 0), QTimeZone::utc());
        auto saving = f.store->saveFocusSession(session, f.scope(), end, 25, QStringLiteral("focus"), {}, {},
                                                QStringLiteral("Draft"), false);
        QVERIFY(f.store->focusSessions().empty()); // nothing changes before the queue holds it
        QVERIFY(QCoro::waitFor(std::move(saving)));
        QCOMPARE(f.pending().size(), size_t(1));
        QCOMPARE(f.last().id, session);
        QCOMPARE(f.last().onConflict, std::optional<QString>(QStringLiteral("id")));
        QCOMPARE(f.last().payload->at("started_at"), json("2026-03-04T09:35:00Z"));
        QVERIFY(!f.last().payload->contains("day") || f.last().payload->at("day").is_null());

        // The timer saves the finished session again under the same id.
        auto again = f.store->saveFocusSession(session, f.scope(), end, 25, QStringLiteral("focus"), {}, {},
                                               QStringLiteral("Draft"), true);
        QVERIFY(QCoro::waitFor(std::move(again)));
        QCOMPARE(f.pending().size(), size_t(1));
        QCOMPARE(f.last().payload->at("completed"), json(true));
        QCOMPARE(f.last().payload->at("day"), json("2026-03-04"));
        QCOMPARE(f.store->focusSessions().size(), size_t(1));
        QCOMPARE(f.store->completedFocusMinutes(), qint64(25));
        QCOMPARE(f.store->todayFocusMinutes(), qint64(25));
    }

    void aReSaveWhileTheFirstIsSentStillGoesOut()
    {
        Fixture f;
        QVERIFY(f.signIn());
        const QUuid session = QUuid::createUuid();
        const QDateTime end(QDate(2026, 3, 4), QTime(10, 0), QTimeZone::utc());
        QVERIFY(QCoro::waitFor(f.store->saveFocusSession(session, f.scope(), end, 25, QStringLiteral("focus"), {}, {},
                                                          {}, false)));
        auto sending = f.store->queue().flush();
        QTRY_VERIFY(f.transport->waiting() > 0); // the first version is on its way
        QVERIFY(QCoro::waitFor(f.store->saveFocusSession(session, f.scope(), end, 25, QStringLiteral("focus"), {}, {},
                                                          {}, true)));
        f.transport->holdSends = false;
        f.transport->release();
        QTRY_VERIFY(f.pending().empty());
        // The completed version reached the service after the first one.
        bool completedSent = false;
        for (const WritePlan &plan : f.transport->sends)
            for (const auto &[table, ops] : plan)
                for (const auto &op : ops)
                    if (op.write.id == session && op.write.payload->at("completed") == json(true))
                        completedSent = true;
        QVERIFY(completedSent);
    }

    void noteContentUpdatesSendOnlyTheirColumns_data()
    {
        QTest::addColumn<bool>("withContext");
        QTest::newRow("content and body") << false;
        QTest::newRow("with context") << true;
    }
    void noteContentUpdatesSendOnlyTheirColumns()
    {
        QFETCH(bool, withContext);
        Fixture f;
        QVERIFY(f.signIn());
        auto n = note("Trip");
        n.context = QStringLiteral("kept");
        f.store->setNotes({n});
        const auto doc = paragraphs({QStringLiteral("Pack")});
        const std::optional<QString> context = withContext ? std::optional<QString>(QStringLiteral("travel")) : std::nullopt;
        QVERIFY(f.store->updateNote(n.id, doc, QStringLiteral("<p>Pack</p>"), context, f.scope()));
        std::set<std::string> keys;
        for (const auto &[k, v] : f.last().payload->items())
            keys.insert(k);
        const std::set<std::string> expected = withContext ? std::set<std::string>{"content", "body", "context"}
                                                           : std::set<std::string>{"content", "body"};
        QCOMPARE(keys, expected);
        QCOMPARE(f.last().payload->at("body"), json("<p>Pack</p>"));
        QCOMPARE(f.store->notes().front().context, withContext ? context : n.context);
        QCOMPARE(f.store->notes().front().structuralContentEmpty, std::optional<bool>(false));

        QVERIFY(f.store->updateNote(n.id, paragraphs({QStringLiteral("  ")}), QString(), {}, f.scope(), false));
        QCOMPARE(f.store->notes().front().structuralContentEmpty, std::optional<bool>(true));
        QCOMPARE(f.pending().size(), size_t(1));
    }

    void documentSyncedNotesGoToTheirSync()
    {
        Fixture f;
        QVERIFY(f.signIn());
        auto n = note("Imported");
        n.importSourceKind = QStringLiteral("docir");
        f.store->setNotes({n});
        int handed = 0;
        f.store->syncNoteDocument = [&](const QUuid &, const std::optional<PactedDocContent> &,
                                        const std::optional<QString> &) { ++handed; };
        QVERIFY(!f.store->updateNote(n.id, paragraphs({QStringLiteral("x")}), QStringLiteral("<p>x</p>"), {}, f.scope()));
        QCOMPARE(handed, 1);
        QVERIFY(f.pending().empty());
    }

    // ---- daily notes ---------------------------------------------------------------------

    void aDailyNoteSaveQueuesTheDraftProcedure()
    {
        Fixture f;
        QVERIFY(f.signIn());
        auto day = note("");
        day.title.reset();
        day.dailyKey = QStringLiteral("2026-03-04");
        auto otherDay = day;
        otherDay.id = QUuid::createUuid();
        otherDay.dailyKey = QStringLiteral("2026-03-03");
        f.store->setNotes({day, otherDay});
        const auto doc = paragraphs({QStringLiteral("Plan")});
        QVERIFY(!f.store->saveNote(QStringLiteral("<p>Plan</p>"), doc, otherDay.id, QStringLiteral("2026-03-04"),
                                   f.scope(), true));
        QVERIFY(!f.store->saveNote(QStringLiteral("<p>Plan</p>"), doc, day.id, QStringLiteral("2026-03-04"),
                                   MacAccountScope{userA, f.scope().generation + 1}, true));
        QVERIFY(f.pending().empty());
        QVERIFY(f.store->saveNote(QStringLiteral("<p>Plan</p>"), doc, day.id, QStringLiteral("2026-03-04"), f.scope(),
                                  true));
        const PendingWrite &w = f.last();
        QCOMPARE(w.op, WriteOp::dailyNoteUpsert);
        QCOMPARE(w.table, QStringLiteral("notes"));
        QCOMPARE(matchJson(w), (json{{"user_id", wire::toUtf8(wire::uuidText(userA))}, {"daily_key", "2026-03-04"}}));
        QCOMPARE(w.payload->at("p_candidate_id"), json(wire::toUtf8(wire::uuidText(day.id))));
        QCOMPARE(w.payload->at("p_daily_key"), json("2026-03-04"));
        QCOMPARE(w.payload->at("p_body"), json("<p>Plan</p>"));
        QVERIFY(w.payload->at("p_content").is_object());
        QCOMPARE(w.payload->size(), size_t(4));
        QCOMPARE(f.store->notes().front().structuralContentEmpty, std::optional<bool>(false));

        // Without a body and content the procedure gets "" and null.
        Note bare;
        bare.id = QUuid::createUuid();
        bare.userId = userA;
        bare.source = QStringLiteral("manual");
        const PendingWrite draft = f.store->dailyNoteDraftWrite(bare, f.scope(), QUuid::createUuid());
        QCOMPARE(draft.payload->at("p_body"), json(""));
        QVERIFY(draft.payload->at("p_content").is_null());
        QCOMPARE(draft.payload->at("p_daily_key"), json("2026-03-04")); // today's key
    }

    void aDraftForADayWithoutANoteMakesOne()
    {
        Fixture f;
        QVERIFY(f.signIn());
        f.store->setNotes({note("Other")});
        f.store->dailyNoteServerMaterializeOverride = [](QString) -> QCoro::Task<std::optional<Note>> {
            co_return std::nullopt; // the service cannot say
        };
        const QUuid draft = QUuid::createUuid();
        const auto doc = paragraphs({QStringLiteral("Kept on the device")});
        const auto placed = QCoro::waitFor(f.store->commitDailyDraft(QStringLiteral("<p>Kept</p>"), doc,
                                                                      QStringLiteral("2026-03-02"), f.scope(), draft));
        QVERIFY(placed);
        QCOMPARE(placed->id, draft);
        QCOMPARE(f.store->notes().front().id, draft);
        QCOMPARE(f.pending().size(), size_t(1));
        QCOMPARE(f.last().op, WriteOp::dailyNoteUpsert);
        QCOMPARE(f.last().match->at(QStringLiteral("daily_key")), QStringLiteral("2026-03-02"));
    }

    void openingADayTakesTheServicesNote()
    {
        Fixture f;
        QVERIFY(f.signIn());
        Note foreign = note("Theirs", userB);
        foreign.dailyKey = QStringLiteral("2026-03-04");
        f.store->setNotes({foreign});
        Note canonical = note("");
        canonical.dailyKey = QStringLiteral("2026-03-04");
        int reads = 0;
        f.store->dailyNoteFetch = [&reads, canonical](MacAccountScope, QString) {
            ++reads;
            return [](Note n) -> QCoro::Task<ReadResult<std::optional<Note>>> { co_return std::optional<Note>(n); }(
                canonical);
        };
        const auto opened = QCoro::waitFor(f.store->createNote(QStringLiteral("2026-03-04")));
        QVERIFY(opened);
        QCOMPARE(opened->id, canonical.id);
        QCOMPARE(f.store->notes().size(), size_t(1)); // the other account's note of the day is gone
        QCOMPARE(reads, 1);
        QVERIFY(QCoro::waitFor(f.store->resolveCanonicalDailyNote(QStringLiteral("2026-03-04"))));
        QCOMPARE(reads, 1); // held already: no read
        QVERIFY(f.pending().empty());
    }

    void heldNoteContentSurvivesALightRow()
    {
        Fixture f;
        QVERIFY(f.signIn());
        auto n = note("Trip");
        n.body = QStringLiteral("<p>Pack</p>");
        f.store->setNotes({n});
        Note light = n;
        light.body.reset();
        light.title = QStringLiteral("Trip (renamed)");
        const Note kept = f.store->keepingHeldNoteContent(light);
        QCOMPARE(kept.body, n.body);
        QCOMPARE(kept.title, light.title);
        light.importSourceKind = QStringLiteral("docir");
        QVERIFY(!f.store->keepingHeldNoteContent(light).body);
        // Queued words of its own: the incoming row is taken as it is.
        light.importSourceKind.reset();
        QVERIFY(f.store->updateNote(n.id, paragraphs({QStringLiteral("x")}), QStringLiteral("<p>x</p>"), {}, f.scope()));
        QVERIFY(!f.store->keepingHeldNoteContent(light).body);
        QVERIFY(!f.store->adoptCachedNoteDocument(n.id)); // it has content already
    }

    // ---- held deletions ------------------------------------------------------------------

    void undoRestoresTheNoteAndReparentsItsChildren()
    {
        Fixture f;
        QVERIFY(f.signIn());
        auto parent = note("Parent");
        auto a = note("A");
        auto b = note("B");
        a.parentNoteId = parent.id;
        b.parentNoteId = parent.id;
        f.store->setNotes({a, parent, b});
        int afterUndo = 0;
        f.store->deleteNote(parent.id, [&] { ++afterUndo; });
        QCOMPARE(f.store->notes().size(), size_t(2));
        QVERIFY(!f.store->notes()[0].parentNoteId && !f.store->notes()[1].parentNoteId);
        QCOMPARE(f.store->toast(), std::optional<QString>(QStringLiteral("Note deleted.")));
        QCOMPARE(f.store->latestToastWindowSeconds(), 8.0);
        QCOMPARE(f.pending().size(), size_t(1));
        QVERIFY(f.last().isHeldForUndo());
        QCOMPARE(f.last().op, WriteOp::remove);
        QVERIFY(f.store->notesInDeleteHold().contains(parent.id));

        f.store->performToastUndo();
        QVERIFY(f.pending().empty());
        QCOMPARE(f.store->notes().size(), size_t(3));
        QCOMPARE(f.store->notes()[1].id, parent.id);
        QCOMPARE(f.store->notes()[0].parentNoteId, std::optional<QUuid>(parent.id));
        QCOMPARE(f.store->notes()[2].parentNoteId, std::optional<QUuid>(parent.id));
        QCOMPARE(afterUndo, 1);
        f.store->performToastUndo(); // a second press finds nothing live
        QCOMPARE(afterUndo, 1);
    }

    void theToastsEndCommitsTheDelete_data()
    {
        QTest::addColumn<bool>("replaced");
        QTest::newRow("expired") << false;
        QTest::newRow("replaced by another toast") << true;
    }
    void theToastsEndCommitsTheDelete()
    {
        QFETCH(bool, replaced);
        Fixture f;
        QVERIFY(f.signIn());
        auto n = note("Old");
        f.store->setNotes({n});
        f.store->deleteNote(n.id);
        QVERIFY(f.last().isHeldForUndo());
        if (replaced) {
            f.store->showToast(QStringLiteral("Something else."));
        } else {
            f.clock.advance(7999);
            QVERIFY(f.last().isHeldForUndo());
            f.clock.advance(1);
        }
        QTRY_VERIFY(!f.pending().empty() && !f.last().isHeldForUndo());
        QCOMPARE(f.last().op, WriteOp::remove);
        QVERIFY(!f.store->notesInDeleteHold().contains(n.id));
        QVERIFY(f.store->notes().empty());
        f.store->performToastUndo(); // too late: nothing comes back
        QVERIFY(f.store->notes().empty());
    }

    void aDeleteHeldWhenTheAppQuitsIsSentAfterTheRestart()
    {
        Fixture f;
        QVERIFY(f.signIn());
        auto n = note("Quitting");
        f.store->setNotes({n});
        f.store->deleteNote(n.id);
        const QUuid writeID = f.last().id;
        QVERIFY(f.last().isHeldForUndo());
        spin(50); // the journal line is written

        // The app quits while the toast shows; the next start restores the queue.
        f.store.reset();
        f.transport = std::make_shared<test::ScriptedWriteTransport>();
        f.transport->holdSends = true;
        f.makeStore();
        QVERIFY(f.signIn());
        QCOMPARE(f.pending().size(), size_t(1));
        QCOMPARE(f.last().id, writeID);
        QVERIFY(!f.last().isHeldForUndo());
        QCOMPARE(matchJson(f.last()), idMatchOf(n.id));
        QTRY_VERIFY(!f.transport->sends.empty() || f.transport->waiting() > 0);
    }

    void aRefusedConfirmDropsTheParkedDelete()
    {
        Fixture f;
        QVERIFY(f.signIn());
        auto n = note("Kept on the service");
        const PendingWrite write = PendingWrite::make(QUuid::createUuid(), QStringLiteral("notes"), WriteOp::remove,
                                                      WriteMatch{{QStringLiteral("id"), wire::uuidText(n.id)}});
        int confirms = 0;
        int afters = 0;
        f.store->holdDeletionForUndo(
            QStringLiteral("Note deleted."), write,
            [&confirms]() -> QCoro::Task<bool> {
                ++confirms;
                co_return false;
            },
            [&afters]() -> QCoro::Task<void> {
                ++afters;
                co_return;
            },
            [] {});
        QVERIFY(f.last().isHeldForUndo());
        f.clock.advance(8000);
        QTRY_COMPARE(confirms, 1);
        QTRY_VERIFY(f.pending().empty());
        QCOMPARE(afters, 0);
    }

    void anAccountChangeDuringTheToastSendsNothing()
    {
        Fixture f;
        QVERIFY(f.signIn());
        auto n = note("Mine");
        f.store->setNotes({n});
        f.store->deleteNote(n.id);
        QVERIFY(f.last().isHeldForUndo());
        f.store->signOut();
        f.clock.advance(9000);
        spin(30);
        QVERIFY(!f.store->toast());
    }

    // ---- goal readings and milestones -----------------------------------------------------

    void goalReadingsAreALedger()
    {
        Fixture f;
        QVERIFY(f.signIn());
        auto g = goal("Weigh 80 kg");
        auto weigh = task("Weigh in");
        weigh.goalId = g.id;
        auto other = task("Buy scales");
        other.goalId = g.id;
        f.store->setGoals({g});
        f.store->setTasks({weigh, other});
        QVERIFY(!f.store->logGoalEntry(g.id, INFINITY, {}, "snapshot", "manual", {}, {}, morning));
        QVERIFY(!f.store->logGoalEntry(g.id, std::nan(""), {}, "snapshot", "manual", {}, {}, morning));
        QVERIFY(f.pending().empty());

        const auto row = f.store->logGoalEntry(g.id, 81.5, QStringLiteral("  "), "snapshot", "manual",
                                               QStringLiteral("\n"), {}, morning);
        QVERIFY(row);
        QCOMPARE(row->id, row->id.toLower());
        QVERIFY(row->clientId && *row->clientId != row->id);
        QVERIFY(!row->unit);
        QCOMPARE(row->note, std::optional<QString>(QStringLiteral("\n"))); // a line break is not blank
        // The insert, then the reading task's completion; the other task stays open.
        QCOMPARE(f.pending().size(), size_t(2));
        const json &insert = *f.pending()[0].payload;
        QCOMPARE(f.pending()[0].table, QStringLiteral("goal_entries"));
        QCOMPARE(insert.at("value"), json(81.5));
        QCOMPARE(insert.at("observed_on"), json("2026-03-04"));
        for (const char *absent : {"created_at", "updated_at", "deleted_at", "unit"})
            QVERIFY2(!insert.contains(absent), absent);
        QVERIFY(f.store->task(weigh.id)->done);
        QVERIFY(!f.store->task(other.id)->done);

        const auto corrected = f.store->updateGoalEntry(row->id, 81.0, QStringLiteral(" "));
        QVERIFY(corrected);
        QVERIFY(corrected->id != row->id);
        QCOMPARE(corrected->observedAt, row->observedAt);
        QVERIFY(!corrected->note);
        QCOMPARE(f.pending()[2].payload, std::optional<json>(json{{"deleted_at", "2026-03-04T09:05:00Z"}}));
        QCOMPARE(matchJson(f.pending()[2]), (json{{"id", wire::toUtf8(row->id)}}));
        QCOMPARE(f.pending()[3].op, WriteOp::insert);
        QCOMPARE(f.store->goalEntries().size(), size_t(1));
        // A value that cannot be written refuses the correction; the reading stands.
        QVERIFY(!f.store->updateGoalEntry(corrected->id, std::nan(""), {}));
        QCOMPARE(f.store->goalEntries().front().id, corrected->id);
        QCOMPARE(f.store->latestToastKind(), MacStore::ToastKind::caution);
        QCOMPARE(f.pending().size(), size_t(4));
    }

    void undoingAReadingReopensTheTasksItCompleted()
    {
        Fixture f;
        QVERIFY(f.signIn());
        auto g = goal("Weigh 80 kg");
        auto weigh = task("Weigh in");
        weigh.goalId = g.id;
        f.store->setGoals({g});
        f.store->setTasks({weigh});
        QVERIFY(f.store->taskLogsGoalReading(weigh));
        const auto row = f.store->logGoalEntry(g.id, 81.5, {}, "snapshot", "manual", {}, {}, morning);
        QVERIFY(f.store->task(weigh.id)->done);
        f.store->undoGoalEntry(*row);
        QVERIFY(!f.store->task(weigh.id)->done);
        QVERIFY(f.store->goalEntries().empty());
        const size_t writes = f.pending().size();
        f.store->undoGoalEntry(*row); // twice: nothing left to take back
        QCOMPARE(f.pending().size(), writes);
    }

    void goalEntryDaysFollowTheProfile()
    {
        Fixture f(QStringLiteral("Africa/Cairo"));
        QVERIFY(f.signIn());
        const QDateTime lateEvening(QDate(2026, 3, 1), QTime(23, 30), QTimeZone::utc());
        QCOMPARE(f.store->goalEntryDay(lateEvening), QStringLiteral("2026-03-02"));
    }

    void milestones()
    {
        Fixture f;
        QVERIFY(f.signIn());
        const QUuid g = QUuid::createUuid();
        QVERIFY(!f.store->addGoalMilestone(g, QStringLiteral(" \t ")));
        const auto a = f.store->addGoalMilestone(g, QStringLiteral("First 5k"));
        QCOMPARE(a->position, qint64(0));
        const auto b = f.store->addGoalMilestone(g, QStringLiteral("First 10k"), 3);
        const auto c = f.store->addGoalMilestone(g, QStringLiteral("Half"));
        QCOMPARE(c->position, qint64(4));
        QCOMPARE(f.last().payload->at("position"), json(4));
        QVERIFY(!f.last().payload->contains("created_at"));
        const size_t before = f.pending().size();
        f.store->reorderGoalMilestones({c->id, a->id, b->id});
        QCOMPARE(f.pending().size(), before + 3);
        QCOMPARE(f.store->goalMilestones().front().id, c->id);
        f.store->reorderGoalMilestones({c->id, a->id, b->id});
        QCOMPARE(f.pending().size(), before + 3); // the same order again: nothing
        f.store->setGoalMilestoneDone(a->id, true);
        QCOMPARE(*f.last().payload, (json{{"done_at", "2026-03-04T09:05:00Z"}}));
        f.store->setGoalMilestoneDone(a->id, false);
        QCOMPARE(*f.last().payload, (json{{"done_at", nullptr}}));
        f.store->renameGoalMilestone(a->id, QStringLiteral("   "));
        f.store->renameGoalMilestone(a->id, QStringLiteral(" 5k "));
        QCOMPARE(*f.last().payload, (json{{"title", " 5k "}}));
        f.store->deleteGoalMilestone(a->id);
        QCOMPARE(*f.last().payload, (json{{"deleted_at", "2026-03-04T09:05:00Z"}}));
        QCOMPARE(f.store->goalMilestones().size(), size_t(2));
    }

    // ---- meals ---------------------------------------------------------------------------

    void loggedMealsCanBeTakenBackTwice()
    {
        Fixture f;
        QVERIFY(f.signIn());
        MealAnalysis analysis;
        analysis.title = QStringLiteral("Eggs, toast");
        analysis.macros.kcal = 303.5;
        analysis.macros.proteinG = 15.3;
        const auto id = f.store->logMeal(analysis, MealLogSource::text, f.scope());
        QVERIFY(id);
        QCOMPARE(f.store->meals().front().kcal, std::optional<qint64>(304));
        QCOMPARE(f.last().table, QStringLiteral("meals"));
        QCOMPARE(f.last().payload->at("source"), json("text"));
        QCOMPARE(f.store->toast(), std::optional<QString>(QStringLiteral("Logged Eggs, toast.")));
        QCOMPARE(f.store->todayMealKcal(), qint64(304));

        f.store->performToastUndo(); // the logged meal's Undo deletes it, itself undoably
        QVERIFY(f.store->meals().empty());
        QCOMPARE(f.store->toast(), std::optional<QString>(QStringLiteral("Deleted Eggs, toast.")));
        QCOMPARE(f.pending().size(), size_t(1)); // the delete waits for its toast
        f.store->performToastUndo();
        QCOMPARE(f.store->meals().size(), size_t(1));
        QCOMPARE(f.pending().size(), size_t(1));

        f.store->deleteMeal(f.store->meals().front());
        f.store->showToast(QStringLiteral("Something else.")); // replaced: the delete goes now
        QCOMPARE(f.pending().size(), size_t(2));
        QCOMPARE(f.last().op, WriteOp::remove);
        QCOMPARE(matchJson(f.last()), idMatchOf(*id));
    }

    void mealsThatCannotBeLoggedAreRefused()
    {
        Fixture f;
        QVERIFY(f.signIn());
        MealAnalysis negative;
        negative.title = QStringLiteral("Odd");
        negative.macros.kcal = -5;
        QVERIFY(!f.store->logMeal(negative, MealLogSource::text, f.scope()));
        MealAnalysis nan;
        nan.title = QStringLiteral("Odd");
        nan.macros.fiberG = std::nan("");
        QVERIFY(!f.store->logMeal(nan, MealLogSource::text, f.scope()));
        const auto stale = MacAccountScope{userA, f.scope().generation + 1};
        MealAnalysis fine;
        fine.title = QStringLiteral("Apple");
        QVERIFY(!f.store->logMeal(fine, MealLogSource::text, stale));
        QVERIFY(f.store->meals().empty());
        QVERIFY(f.pending().empty());
    }

    void minutesSinceTheLastMeal()
    {
        Fixture f;
        QVERIFY(f.signIn());
        QVERIFY(!f.store->minutesSinceLastMeal());
        Meal recent;
        recent.id = QUuid::createUuid();
        recent.userId = userA;
        recent.name = QStringLiteral("Apple");
        recent.loggedAt = QStringLiteral("2026-03-04T09:04:01Z"); // 59 s ago
        Meal unreadable = recent;
        unreadable.id = QUuid::createUuid();
        unreadable.loggedAt = QStringLiteral("soon");
        f.store->setMeals({unreadable, recent});
        QCOMPARE(f.store->minutesSinceLastMeal(), std::optional<qint64>(0));
        recent.loggedAt = QStringLiteral("2026-03-04T07:00:30Z");
        f.store->setMeals({recent});
        QCOMPARE(f.store->minutesSinceLastMeal(), std::optional<qint64>(124));
        recent.loggedAt = QStringLiteral("2026-03-05T07:00:30Z");
        f.store->setMeals({recent});
        QCOMPARE(f.store->minutesSinceLastMeal(), std::optional<qint64>(0));
    }

    void calorieTargets_data()
    {
        QTest::addColumn<double>("suggestion"); // NaN: absent
        QTest::addColumn<double>("expenditure");
        QTest::addColumn<qint64>("target"); // -1: none
        QTest::newRow("suggestion") << 1849.5 << 2300.0 << qint64(1850);
        QTest::newRow("no suggestion") << std::nan("") << 2299.4 << qint64(2299);
        QTest::newRow("zero suggestion") << 0.0 << 2100.2 << qint64(2100);
        QTest::newRow("nothing usable") << -50.0 << 0.0 << qint64(-1);
    }
    void calorieTargets()
    {
        QFETCH(double, suggestion);
        QFETCH(double, expenditure);
        QFETCH(qint64, target);
        const auto got = fuelCalorieTarget(std::isnan(suggestion) ? std::nullopt : std::optional(suggestion), expenditure);
        QCOMPARE(got, target < 0 ? std::nullopt : std::optional(target));
    }

    void mealAnalysisNeedsCloudConsent()
    {
        Fixture f;
        QVERIFY(f.signIn());
        auto refused = QCoro::waitFor(f.store->analyzeMealText(QStringLiteral("2 eggs")));
        QVERIFY(!refused);
        QCOMPARE(refused.error().kind, MealAnalyzeError::Kind::service);
        QVERIFY(!f.store->isCaptureRequestAllowed(f.scope(), {ModuleGate::body}));
    }

    // ---- archived goals' work ------------------------------------------------------------

    void archivedGoalsHoldTheirOpenWorkApart()
    {
        Fixture f;
        QVERIFY(f.signIn());
        auto g = goal("Marathon");
        auto open = task("Long run");
        open.goalId = g.id;
        auto done = task("Buy shoes");
        done.goalId = g.id;
        done.done = true;
        auto loose = task("Call mum");
        auto practice = habit("Stretch");
        practice.goalId = g.id;
        f.store->setGoals({g});
        f.store->setTasks({open, done, loose});
        f.store->setHabits({practice});
        QVERIFY(f.store->archiveGoal(g.id, f.scope()));
        QTRY_COMPARE(f.store->tasks().size(), size_t(2));
        QCOMPARE(f.store->goalWorkArchive().tasks.size(), size_t(1));
        QCOMPARE(f.store->goalWorkArchive().tasks.front().id, open.id);
        QVERIFY(f.store->habits().empty());

        auto back = f.store->goals();
        back.front().archived = false;
        f.store->setGoals(back);
        QTRY_COMPARE(f.store->tasks().size(), size_t(3));
        QCOMPARE(f.store->habits().size(), size_t(1));
        QVERIFY(f.store->goalWorkArchive().isEmpty());
    }

    void goalRefreshKeepsLocalChangesAndFencesTheScope()
    {
        Fixture f;
        QVERIFY(f.signIn());
        auto g = goal("Old title");
        f.store->setGoals({g});
        int fetches = 0;
        const auto stale = MacAccountScope{userA, f.scope().generation + 1};
        auto dropped = QCoro::waitFor(f.store->refreshGoals(stale, [&](MacAccountScope) {
            ++fetches;
            return nothing<Goal>();
        }));
        QCOMPARE(dropped, MacStore::GoalsRefresh::dropped);
        QCOMPARE(fetches, 0);

        // A queued local change of the goal wins over the older row read back.
        f.store->archiveGoal(g.id, f.scope());
        auto serviceCopy = g;
        auto refreshed = QCoro::waitFor(f.store->refreshGoals(f.scope(), [serviceCopy](MacAccountScope) {
            return [](Goal row) -> QCoro::Task<ReadResult<std::vector<Goal>>> {
                co_return std::vector<Goal>{row};
            }(serviceCopy);
        }));
        QCOMPARE(refreshed, MacStore::GoalsRefresh::refreshed);
        QVERIFY(f.store->goals().front().archived);
    }

    // ---- account fences ------------------------------------------------------------------

    void oldScopeCallsChangeNothing()
    {
        Fixture f;
        QVERIFY(f.signIn());
        const MacAccountScope old = f.scope();
        f.store->signOut();
        QVERIFY(f.signIn());
        QVERIFY(f.scope() != old);
        auto g = goal("Goal");
        auto h = habit("Habit");
        auto t = task("Task");
        auto n = note("Note");
        f.store->setGoals({g});
        f.store->setHabits({h});
        f.store->setTasks({t});
        f.store->setNotes({n});
        const size_t before = f.pending().size();
        QSignalSpy goals(f.store.get(), &MacStore::goalsChanged);
        QSignalSpy tasks(f.store.get(), &MacStore::tasksChanged);
        QVERIFY(!f.store->addGoalTask(QStringLiteral("x"), g.id, old));
        QVERIFY(!f.store->archiveGoal(g.id, old));
        QVERIFY(!f.store->removeCoachPlan(g.id, {h.id}, {t.id}, old));
        QVERIFY(!f.store->updateNote(n.id, paragraphs({QStringLiteral("x")}), QString(), {}, old));
        QVERIFY(!f.store->logWorkout(QStringLiteral("Run"), {}, {}, {}, {}, old));
        auto saving = f.store->saveFocusSession(QUuid::createUuid(), old, morning, 25, QStringLiteral("focus"), {}, {},
                                                {}, true);
        QVERIFY(!QCoro::waitFor(std::move(saving)));
        QCOMPARE(f.pending().size(), before);
        QCOMPARE(goals.count(), 0);
        QCOMPARE(tasks.count(), 0);
        QCOMPARE(f.store->habits().size(), size_t(1));
        QVERIFY(f.store->workouts().empty());
        QVERIFY(f.store->focusSessions().empty());
    }
};

QTEST_GUILESS_MAIN(StoreMutationsTest)
#include "tst_store_mutations.moc"
