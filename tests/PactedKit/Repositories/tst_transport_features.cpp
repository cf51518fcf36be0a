// Feature table reads, the agent directory and the refused-binding notice against the
// local service.

#include "PactedKit/Repositories/FeatureRepositories.h"
#include "PactedKit/Repositories/FeatureTableReads.h"
#include "PactedKit/Support/Json.h"
#include "tests/support/SignedInKit.h"

#include <QtTest/QTest>

#include <qcoro/qcorotask.h>

using namespace pacted;
using pacted::test::LocalServiceFixture;

class TransportFeaturesTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::SignedInKit> kit;
    LocalServiceFixture *service = nullptr;
    QUuid user;

    std::string uid() const { return kit->uid(); }

private slots:
    void init()
    {
        kit = std::make_unique<test::SignedInKit>();
        QVERIFY2(kit->ok(), qPrintable(kit->error()));
        service = &kit->service;
        user = kit->user;
    }

    void cleanup() { kit.reset(); }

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
