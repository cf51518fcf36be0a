// Task, goal and profile reads against the local service: owner filters, the 30-day
// task window, changed-since reads, existence checks, the embedded goal builds, and the
// goal entries, milestones and daily reads decoded whole.

#include "PactedKit/Repositories/EventHabitRepositories.h"
#include "PactedKit/Repositories/TaskRepositories.h"
#include "PactedKit/Session/Supa.h"
#include "PactedKit/Records/FetchPolicy.h"
#include "PactedKit/Support/Json.h"
#include "PactedKit/Telemetry/ApiErrorLog.h"
#include "tests/support/LocalServiceFixture.h"
#include "tests/support/SignedInKit.h"

#include <QtTest/QTest>

#include <qcoro/qcorotask.h>

using namespace pacted;
using pacted::test::LocalServiceFixture;

class TransportRepositoriesTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::SignedInKit> kit;
    LocalServiceFixture *service = nullptr;
    QUuid user;

    static std::string ago(qint64 seconds)
    {
        return FetchPolicy::timestamp(QDateTime::currentDateTimeUtc().addSecs(-seconds)).toStdString();
    }
    std::string uid() const { return wire::uuidText(user).toStdString(); }
    static std::string text(const QUuid &id) { return wire::uuidText(id).toStdString(); }

    nlohmann::json goal(const QUuid &id, const std::string &owner)
    {
        return {{"id", text(id)}, {"user_id", owner}, {"title", "g"}};
    }

    // A goal entry with every column its row requires.
    nlohmann::json entry(const QUuid &id, const QUuid &goalID, const std::string &observedAt,
                         const std::string &updatedAt, const nlohmann::json &deletedAt = nullptr)
    {
        return {{"id", text(id)},        {"user_id", uid()},          {"goal_id", text(goalID)},
                {"value", 2.5},          {"unit", "km"},              {"observed_at", observedAt},
                {"observed_on", observedAt.substr(0, 10)},            {"kind", "measurement"},
                {"source", "manual"},    {"deleted_at", deletedAt},   {"created_at", observedAt},
                {"updated_at", updatedAt}};
    }

    nlohmann::json milestone(const QUuid &id, const QUuid &goalID, qint64 position, const std::string &updatedAt,
                             const nlohmann::json &deletedAt = nullptr)
    {
        return {{"id", text(id)},         {"user_id", uid()},    {"goal_id", text(goalID)},
                {"title", "m"},           {"position", position}, {"deleted_at", deletedAt},
                {"created_at", updatedAt}, {"updated_at", updatedAt}};
    }

    nlohmann::json dailyRead(const QUuid &id, const std::string &dayKey, const std::string &generatedAt)
    {
        return {{"id", text(id)},
                {"user_id", uid()},
                {"goal_id", text(QUuid::createUuid())},
                {"day_key", dayKey},
                {"domain_signature", "fitness"},
                {"text", "On pace."},
                {"generated_at", generatedAt},
                {"source", "cloud_ai"},
                {"created_at", generatedAt},
                {"updated_at", generatedAt},
                {"context_version", 3},
                {"citations", nlohmann::json::array({{{"kind", "tasks"}, {"id", text(id)}, {"label", "Run"}}})},
                {"sources", nlohmann::json::array({{{"kind", "tasks"}, {"status", "ok"}, {"count", 1}}})}};
    }

    // The query parameters of the last request to `table`, in the order sent.
    std::vector<std::pair<std::string, std::string>> lastQuery(const QString &table)
    {
        std::vector<std::pair<std::string, std::string>> out;
        const auto journal = service->control().journal(QStringLiteral("/rest/v1/") + table);
        for (const auto &pair : journal.back()["query"])
            out.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
        return out;
    }

    template <class Row> static QList<QUuid> idsOf(const std::vector<Row> &rows)
    {
        QList<QUuid> out;
        for (const auto &row : rows)
            out << *wire::parseUuid(row.id);
        return out;
    }

    nlohmann::json task(const QUuid &id, const char *title, bool done, const std::string &updatedAt)
    {
        return {{"id", wire::uuidText(id).toStdString()}, {"user_id", uid()}, {"title", title}, {"done", done},
                {"updated_at", updatedAt}, {"created_at", updatedAt}};
    }

private slots:
    void init()
    {
        kit = std::make_unique<test::SignedInKit>();
        QVERIFY2(kit->ok(), qPrintable(kit->error()));
        service = &kit->service;
        user = kit->user;
    }

    void cleanup()
    {
        service = nullptr;
        kit.reset();
    }

    void taskReadsKeepOpenTasksAndRecentlyFinishedOnes()
    {
        const QUuid open = QUuid::createUuid(), oldDone = QUuid::createUuid(), recentDone = QUuid::createUuid();
        const auto stranger = service->control().signIn(QStringLiteral("bea@example.com"));
        const QUuid foreign = QUuid::createUuid();
        auto foreignRow = task(foreign, "not mine", false, ago(10));
        foreignRow["user_id"] = stranger.userId.toStdString();
        service->control().seed({{"tasks",
                                  {task(open, "open", false, ago(90 * 86400)), task(oldDone, "old", true, ago(31 * 86400)),
                                   task(recentDone, "recent", true, ago(86400)), foreignRow}}});

        const auto all = QCoro::waitFor(TaskRepository::fetchAll(user));
        QVERIFY(all);
        QSet<QUuid> ids;
        for (const auto &t : *all)
            ids.insert(t.id);
        QCOMPARE(ids, (QSet<QUuid>{open, recentDone}));
        QCOMPARE(all->front().id, open); // oldest created first

        const auto recentIDs = QCoro::waitFor(TaskRepository::fetchRecentIDs(user));
        QVERIFY(recentIDs);
        QCOMPARE(recentIDs->size(), 2u);

        const auto updated = QCoro::waitFor(TaskRepository::fetchUpdated(user, QString::fromStdString(ago(2 * 86400))));
        QVERIFY(updated);
        QCOMPARE(updated->size(), 1u);
        QCOMPARE(updated->front().id, recentDone);

        QCOMPARE(QCoro::waitFor(TaskRepository::exists(user, open)).value_or(false), true);
        QCOMPARE(QCoro::waitFor(TaskRepository::exists(user, foreign)).value_or(true), false);
    }

    void aProfileThatIsNotThereIsNoneAndNotAFailure()
    {
        PactedApiErrorLog::shared().clear();
        const auto profile = QCoro::waitFor(ProfileRepository::fetch(user));
        QVERIFY(profile);
        QVERIFY(!profile->has_value());
        QCOMPARE(PactedApiErrorLog::shared().count(), 0);
    }

    void goalsCarryTheirBuiltWork()
    {
        const QUuid goal = QUuid::createUuid();
        service->control().seed(
            {{"goals", {{{"id", wire::uuidText(goal).toStdString()}, {"user_id", uid()}, {"title", "Run a 10k"}}}}});
        const auto goals = QCoro::waitFor(GoalRepository::fetchAll(user));
        QVERIFY2(goals, goals ? "" : qPrintable(describe(goals.error())));
        QCOMPARE(goals->size(), 1u);
        QCOMPARE(goals->front().id, goal);
        const auto query = service->control().journal(QStringLiteral("/rest/v1/goals")).back()["query"].dump();
        QVERIFY2(query.find("goal_builds!goal_builds_goal_owner_fkey") != std::string::npos, query.c_str());
    }

    void aFailedCommentReadIsRecordedUnderTheTableRoute()
    {
        PactedApiErrorLog::shared().clear();
        service->control().failNth("GET", QStringLiteral("/rest/v1/task_comments"), 1, 500, {{"message", "boom"}});
        const auto comments = QCoro::waitFor(TaskCommentRepository::fetchForTask(user, QUuid::createUuid()));
        QVERIFY(!comments);
        const auto entries = PactedApiErrorLog::shared().entries();
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries[0].path, QStringLiteral("/rest/v1/task_comments"));
    }

    void eventsAreReadWithinTheirDayWindowUnrecorded()
    {
        const auto day = [](qint64 seconds) {
            return FetchPolicy::dayKey(QDateTime::currentDateTimeUtc().addSecs(seconds)).toStdString();
        };
        const auto event = [&](const std::string &date) {
            return nlohmann::json{{"id", wire::uuidText(QUuid::createUuid()).toStdString()}, {"user_id", uid()},
                                  {"title", "e"}, {"date", date}};
        };
        service->control().seed({{"events",
                                   {event(day(-70 * 86400)), event(day(300 * 86400)), event(day(-10 * 86400)),
                                    event(day(500 * 86400))}}});
        const auto events = QCoro::waitFor(EventRepository::fetchRange(user));
        QVERIFY2(events, events ? "" : qPrintable(describe(events.error())));
        QCOMPARE(events->size(), 2u);
        QCOMPARE(events->front().date.toStdString(), day(-10 * 86400)); // by date
        QCOMPARE(QCoro::waitFor(EventRepository::fetchRecentIDs(user))->size(), 2u);

        PactedApiErrorLog::shared().clear();
        service->control().failNth("GET", QStringLiteral("/rest/v1/events"), 1, 500, {{"message", "boom"}});
        QVERIFY(!QCoro::waitFor(EventRepository::fetchRange(user)));
        QCOMPARE(PactedApiErrorLog::shared().count(), 0);
    }

    void goalEntriesSkipDeletedOnesAndKeepAYearNewestFirst()
    {
        const QUuid goalA = QUuid::createUuid(), goalB = QUuid::createUuid(), foreignGoal = QUuid::createUuid();
        const auto stranger = service->control().signIn(QStringLiteral("bea@example.com"));
        service->control().seed({{"goals", {goal(goalA, uid()), goal(goalB, uid()),
                                            goal(foreignGoal, stranger.userId.toStdString())}}});
        const std::string since = ago(86400);
        const QUuid recent = QUuid::createUuid(), older = QUuid::createUuid(), yearOld = QUuid::createUuid(),
                    deleted = QUuid::createUuid(), otherGoal = QUuid::createUuid(), foreign = QUuid::createUuid();
        auto foreignRow = entry(foreign, foreignGoal, ago(3600), ago(60));
        foreignRow["user_id"] = stranger.userId.toStdString();
        service->control().seed({{"goal_entries",
                                  {entry(recent, goalA, ago(2 * 86400), ago(30 * 86400)),
                                   entry(older, goalA, ago(10 * 86400), ago(30 * 86400)),
                                   entry(yearOld, goalA, ago(400 * 86400), ago(400 * 86400)),
                                   entry(deleted, goalA, ago(86400), ago(3600), ago(3600)),
                                   entry(otherGoal, goalB, ago(5 * 86400), since), foreignRow}}});

        const auto all = QCoro::waitFor(GoalEntryRepository::fetchAll(user));
        QVERIFY2(all, all ? "" : qPrintable(describe(all.error())));
        QCOMPARE(idsOf(*all), (QList<QUuid>{recent, otherGoal, older}));
        QCOMPARE(all->front().value, 2.5);
        QCOMPARE(all->front().unit, std::optional<QString>(QStringLiteral("km")));
        QVERIFY(!all->front().deletedAt);
        const auto query = lastQuery(GoalEntryRepository::table);
        QVERIFY(query.size() >= 5);
        QCOMPARE(query[0], std::make_pair(std::string("select"), std::string("*")));
        QCOMPARE(query[1], std::make_pair(std::string("user_id"), "eq." + uid()));
        QCOMPARE(query[2], std::make_pair(std::string("deleted_at"), std::string("is.null")));
        QCOMPARE(query[3].first, std::string("observed_at"));
        QVERIFY2(query[3].second.rfind("gte.", 0) == 0, query[3].second.c_str());
        QCOMPARE(query[4].first, std::string("order"));
        QVERIFY2(query[4].second.rfind("observed_at.desc", 0) == 0, query[4].second.c_str());

        const auto forGoal = QCoro::waitFor(GoalEntryRepository::fetchForGoal(user, goalA));
        QVERIFY(forGoal);
        QCOMPARE(idsOf(*forGoal), (QList<QUuid>{recent, older, yearOld}));
        QCOMPARE(QCoro::waitFor(GoalEntryRepository::fetchForGoal(user, foreignGoal))->size(), 0u);

        // Deleted entries come with the changed-since read; a row changed exactly at the
        // since moment does not.
        const auto updated = QCoro::waitFor(GoalEntryRepository::fetchUpdated(user, QString::fromStdString(since)));
        QVERIFY(updated);
        QCOMPARE(idsOf(*updated), (QList<QUuid>{deleted}));
        QVERIFY(updated->front().deletedAt.has_value());
    }

    void goalMilestonesSkipDeletedOnesByPosition()
    {
        const QUuid goalA = QUuid::createUuid();
        service->control().seed({{"goals", {goal(goalA, uid())}}});
        const QUuid second = QUuid::createUuid(), first = QUuid::createUuid(), deleted = QUuid::createUuid();
        auto done = milestone(second, goalA, 2, ago(30 * 86400));
        done["done_at"] = ago(30 * 86400);
        service->control().seed({{"goal_milestones",
                                  {done, milestone(first, goalA, 0, ago(30 * 86400)),
                                   milestone(deleted, goalA, 1, ago(60), ago(60))}}});

        const auto all = QCoro::waitFor(GoalMilestoneRepository::fetchAll(user));
        QVERIFY2(all, all ? "" : qPrintable(describe(all.error())));
        QCOMPARE(idsOf(*all), (QList<QUuid>{first, second}));
        QVERIFY(!all->front().doneAt);
        QVERIFY(all->back().doneAt.has_value());
        QCOMPARE(lastQuery(GoalMilestoneRepository::table)[2], std::make_pair(std::string("deleted_at"), std::string("is.null")));

        const auto updated = QCoro::waitFor(GoalMilestoneRepository::fetchUpdated(user, QString::fromStdString(ago(86400))));
        QVERIFY(updated);
        QCOMPARE(idsOf(*updated), (QList<QUuid>{deleted}));
    }

    void milestonesPastTheRowCapAreAllRead()
    {
        const QUuid goalA = QUuid::createUuid();
        service->control().seed({{"goals", {goal(goalA, uid())}}});
        nlohmann::json rows = nlohmann::json::array();
        for (int i = 0; i < 1003; ++i)
            rows.push_back(milestone(QUuid::createUuid(), goalA, 1003 - i, ago(60)));
        service->control().seed({{"goal_milestones", rows}});
        service->control().clearJournal();

        const auto all = QCoro::waitFor(GoalMilestoneRepository::fetchAll(user));
        QVERIFY2(all, all ? "" : qPrintable(describe(all.error())));
        QCOMPARE(all->size(), 1003u);
        QCOMPARE(all->front().position, qint64(1));
        QCOMPARE(all->back().position, qint64(1003));
        QCOMPARE(service->control().journal(QStringLiteral("/rest/v1/goal_milestones")).size(), 2u);
    }

    void dailyReadsOfOneDayInTheOrderTheyWereWritten()
    {
        const QUuid late = QUuid::createUuid(), early = QUuid::createUuid(), otherDay = QUuid::createUuid(),
                    foreign = QUuid::createUuid();
        const auto stranger = service->control().signIn(QStringLiteral("bea@example.com"));
        auto foreignRow = dailyRead(foreign, "2026-03-14", "2026-03-14T05:00:00Z");
        foreignRow["user_id"] = stranger.userId.toStdString();
        service->control().seed({{"goal_daily_reads",
                                  {dailyRead(late, "2026-03-14", "2026-03-14T08:00:00Z"),
                                   dailyRead(early, "2026-03-14", "2026-03-14T06:00:00Z"),
                                   dailyRead(otherDay, "2026-03-13", "2026-03-13T07:00:00Z"), foreignRow}}});

        const QString day = QStringLiteral("2026-03-14");
        const auto reads = QCoro::waitFor(GoalDailyReadRepository::fetchForDay(user, day));
        QVERIFY2(reads, reads ? "" : qPrintable(describe(reads.error())));
        QList<QUuid> ids;
        for (const auto &read : *reads)
            ids << read.id;
        QCOMPARE(ids, (QList<QUuid>{early, late}));
        QCOMPARE(reads->front().userID, user);
        QCOMPARE(reads->front().contextVersion, std::optional<qint64>(3));
        QCOMPARE(reads->front().citations->front().id, early);
        QVERIFY(!reads->front().timeZone);
        const auto query = lastQuery(GoalDailyReadRepository::table);
        QCOMPARE(query[2], std::make_pair(std::string("day_key"), std::string("eq.2026-03-14")));
        QVERIFY2(query[3].second.rfind("generated_at.asc", 0) == 0, query[3].second.c_str());
    }

    void oneMalformedDailyReadFailsTheWholeRead()
    {
        auto bad = dailyRead(QUuid::createUuid(), "2026-03-15", "2026-03-15T09:00:00Z");
        bad["source"] = "CLOUD_AI";
        service->control().seed({{"goal_daily_reads",
                                  {dailyRead(QUuid::createUuid(), "2026-03-15", "2026-03-15T08:00:00Z"), bad}}});
        const QString day = QStringLiteral("2026-03-15");
        QVERIFY(!QCoro::waitFor(GoalDailyReadRepository::fetchForDay(user, day)));
    }

    void aFailedGoalReadIsRecordedUnderItsTable_data()
    {
        QTest::addColumn<QString>("table");
        QTest::newRow("daily reads") << GoalDailyReadRepository::table;
        QTest::newRow("entries") << GoalEntryRepository::table;
        QTest::newRow("milestones") << GoalMilestoneRepository::table;
    }
    void aFailedGoalReadIsRecordedUnderItsTable()
    {
        QFETCH(QString, table);
        PactedApiErrorLog::shared().clear();
        service->control().failNth("GET", QStringLiteral("/rest/v1/") + table, 1, 500, {{"message", "boom"}});
        bool ok = true;
        if (table == GoalDailyReadRepository::table)
            ok = bool(QCoro::waitFor(GoalDailyReadRepository::fetchForDay(user, QStringLiteral("2026-03-14"))));
        else if (table == GoalEntryRepository::table)
            ok = bool(QCoro::waitFor(GoalEntryRepository::fetchForGoal(user, QUuid::createUuid())));
        else
            ok = bool(QCoro::waitFor(GoalMilestoneRepository::fetchUpdated(user, QString::fromStdString(ago(60)))));
        QVERIFY(!ok);
        const auto entries = PactedApiErrorLog::shared().entries();
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries[0].path, QStringLiteral("/rest/v1/") + table);
        QCOMPARE(entries[0].method, QStringLiteral("GET"));
    }
};

QTEST_GUILESS_MAIN(TransportRepositoriesTest)
#include "tst_transport_repositories.moc"
