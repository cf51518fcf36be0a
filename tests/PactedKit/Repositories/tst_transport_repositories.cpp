// Task, goal and profile reads against the local service: owner filters, the 30-day
// task window, changed-since reads, existence checks and the embedded goal builds.

#include "PactedKit/Repositories/EventHabitRepositories.h"
#include "PactedKit/Repositories/TaskRepositories.h"
#include "PactedKit/Session/Supa.h"
#include "PactedKit/Storage/FetchPolicy.h"
#include "PactedKit/Support/Json.h"
#include "PactedKit/Telemetry/ApiErrorLog.h"
#include "tests/support/LocalServiceFixture.h"
#include "tests/support/TempHome.h"

#include <QtTest/QTest>

#include <qcoro/qcorotask.h>

using namespace pacted;
using pacted::test::LocalServiceFixture;

class TransportRepositoriesTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::TempHome> home;
    std::unique_ptr<LocalServiceFixture> service;
    QUuid user;

    static std::string ago(qint64 seconds)
    {
        return FetchPolicy::timestamp(QDateTime::currentDateTimeUtc().addSecs(-seconds)).toStdString();
    }
    std::string uid() const { return wire::uuidText(user).toStdString(); }

    nlohmann::json task(const QUuid &id, const char *title, bool done, const std::string &updatedAt)
    {
        return {{"id", wire::uuidText(id).toStdString()}, {"user_id", uid()}, {"title", title}, {"done", done},
                {"updated_at", updatedAt}, {"created_at", updatedAt}};
    }

private slots:
    void init()
    {
        home = std::make_unique<test::TempHome>();
        service = std::make_unique<LocalServiceFixture>();
        QVERIFY(service->isRunning());
        service->configureKit(false);
        const auto session = service->control().signIn(QStringLiteral("ada@example.com"));
        QVERIFY(QCoro::waitFor(Supa::client().auth().refreshSession(QString::fromUtf8(session.refreshToken))));
        user = *wire::parseUuid(session.userId);
    }

    void cleanup()
    {
        Supa::resetForTesting();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        service.reset();
        home.reset();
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
};

QTEST_GUILESS_MAIN(TransportRepositoriesTest)
#include "tst_transport_repositories.moc"
