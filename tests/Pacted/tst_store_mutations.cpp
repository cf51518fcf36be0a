#include "Pacted/Store/MacStore.h"
#include "PactedKit/Config/PactedConfig.h"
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
