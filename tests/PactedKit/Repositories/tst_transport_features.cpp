// Insights, the agent directory, habit groups and the refused-binding notice against the
// local service.

#include "PactedKit/Repositories/FeatureRepositories.h"
#include "PactedKit/Repositories/FeatureTableReads.h"
#include "PactedKit/Session/Supa.h"
#include "PactedKit/Support/Json.h"
#include "tests/support/LocalServiceFixture.h"
#include "tests/support/TempHome.h"

#include <QtTest/QTest>

#include <qcoro/qcorotask.h>

using namespace pacted;
using pacted::test::LocalServiceFixture;

class TransportFeaturesTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::TempHome> home;
    std::unique_ptr<LocalServiceFixture> service;
    QUuid user;

    std::string uid() const { return wire::uuidText(user).toStdString(); }

    QStringList statuses()
    {
        QStringList out;
        for (const auto &row : service->control().rows(QStringLiteral("insights")))
            out << QString::fromStdString(row["status"].get<std::string>());
        return out;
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

    void insightsMoveAlongTheirStatus()
    {
        const QUuid a = QUuid::createUuid(), b = QUuid::createUuid();
        service->control().seed({{"insights",
                                  {{{"id", wire::uuidText(a).toStdString()}, {"user_id", uid()}, {"status", "open"},
                                    {"logical_date", "2026-03-01"}, {"created_at", "2026-03-01T08:00:00Z"}},
                                   {{"id", wire::uuidText(b).toStdString()}, {"user_id", uid()}, {"status", "open"},
                                    {"logical_date", "2026-03-02"}, {"created_at", "2026-03-02T08:00:00Z"}}}}});
        auto open = QCoro::waitFor(EngineInsightRepository::fetchOpen(user));
        QVERIFY(open);
        QCOMPARE(open->size(), 2u);
        QCOMPARE((*open)[0]["id"].get<std::string>(), wire::uuidText(b).toLower().toStdString()); // newest first
        QVERIFY(QCoro::waitFor(EngineInsightRepository::markShown(user, QStringLiteral("2026-03-01"))));
        QVERIFY(QCoro::waitFor(EngineInsightRepository::markActed(b, user)));
        QVERIFY(QCoro::waitFor(EngineInsightRepository::markDismissed(QUuid::createUuid(), user))); // no such insight
        QCOMPARE(statuses(), (QStringList{"shown", "acted"}));
        open = QCoro::waitFor(EngineInsightRepository::fetchOpen(user));
        QCOMPARE(open->size(), 1u);
    }

    void agentsAreReadForTheirOwner()
    {
        service->control().seed({{"agents", {{{"owner_user_id", uid()}, {"name", "Scout"}}}}});
        const auto agents = QCoro::waitFor(AgentDirectoryRepository::fetchAll(user));
        QVERIFY(agents);
        QCOMPARE(agents->size(), 1u);
        const auto query = service->control().journal(QStringLiteral("/rest/v1/agents")).back()["query"].dump();
        QVERIFY2(query.find("id,name,avatar_ref,lifecycle_status,updated_at") != std::string::npos, query.c_str());
        QVERIFY2(query.find(uid()) != std::string::npos, query.c_str());
    }

    void habitGroupFailuresAreClassified()
    {
        QVERIFY(QCoro::waitFor(HabitGroupsRepository::fetchAll(user)));
        service->control().setMissing(QStringLiteral("habit_groups"));
        const auto missing = QCoro::waitFor(HabitGroupsRepository::fetchAll(user));
        QCOMPARE(missing.error(), HabitGroupError::schemaUnavailable);
        QCOMPARE(classifyHabitGroupFailure(PostgRESTPagingError{200000, 200}), HabitGroupError::incompleteCatalog);
        QCOMPARE(classifyHabitGroupFailure(backend::BackendError(backend::PostgrestError{"23514", "m", {}, {}, 400})),
                 HabitGroupError::invalidName);
        QCOMPARE(classifyHabitGroupFailure(backend::BackendError(backend::makeTransportError(-1009))),
                 HabitGroupError::unavailable);
    }

    void featureTablesKeepTheirLimitsAndOrders()
    {
        nlohmann::json moods = nlohmann::json::array();
        for (int i = 0; i < 100; ++i)
            moods.push_back({{"user_id", uid()}, {"date", QDate(2026, 1, 1).addDays(i).toString(Qt::ISODate).toStdString()}, {"mood", 3}});
        service->control().seed({{"mood_logs", moods},
                                 {"workouts", {{{"user_id", uid()}, {"name", "dated"}, {"logged_at", "2026-03-01T08:00:00Z"}},
                                               {{"user_id", uid()}, {"name", "undated"}}}},
                                 {"daily_plans", {{{"user_id", uid()}, {"plan_date", "2026-03-01"}}}}});
        const auto recent = QCoro::waitFor(MoodLogRepository::fetchRecent(user));
        QVERIFY(recent);
        QCOMPARE(recent->size(), 90u);
        QCOMPARE((*recent)[0]["date"], "2026-04-10"); // newest first
        const auto workouts = QCoro::waitFor(WorkoutRepository::fetchAll(user));
        QVERIFY(workouts);
        QCOMPARE((*workouts)[0]["name"], "undated");
        const auto plan = QCoro::waitFor(DailyPlanRepository::fetch(user, QStringLiteral("2026-03-01")));
        QVERIFY(plan && *plan);
        QVERIFY(!*QCoro::waitFor(DailyPlanRepository::fetch(user, QStringLiteral("2026-03-02"))));
    }

    void bindingRejection()
    {
        using RealtimeBindingGuard::isBindingRejection;
        QVERIFY(isBindingRejection({{"status", "error"}, {"extension", "postgres_changes"}}));
        QVERIFY(!isBindingRejection({{"status", "ok"}, {"extension", "postgres_changes"}}));
        QVERIFY(!isBindingRejection({{"status", "error"}, {"extension", "presence"}}));
        QVERIFY(!isBindingRejection({{"status", "ERROR"}, {"extension", "postgres_changes"}}));
        QVERIFY(!isBindingRejection({{"status", "error"}}));
    }
};

QTEST_GUILESS_MAIN(TransportFeaturesTest)
#include "tst_transport_features.moc"
