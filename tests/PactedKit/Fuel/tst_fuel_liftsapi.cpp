// The lift route against the local service: a logged lift stored with its estimate and
// record flag, a goal's target changed, the bodies as sent, and the answers that fail or
// give no goal.

#include "PactedKit/Fuel/LiftsAPI.h"
#include "PactedKit/Telemetry/ApiErrorLog.h"
#include "tests/support/SignedInKit.h"

#include <QtTest/QTest>

#include <qcoro/qcorotask.h>

using namespace pacted;

namespace {
const QString route = QStringLiteral("/api/lifts");
const QUuid goalID = QUuid::fromString(QStringLiteral("{0a0b0c0d-1111-4222-8333-444455556666}"));
} // namespace

class TestFuelLiftsAPI : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::SignedInKit> kit;

private slots:
    void init()
    {
        kit = std::make_unique<test::SignedInKit>(QStringLiteral("ada@example.com"), true);
        QVERIFY2(kit->ok(), qPrintable(kit->error()));
        kit->service.control().seed({{"goals",
                                      {{{"id", goalID.toString(QUuid::WithoutBraces).toStdString()},
                                        {"user_id", kit->uid()}, {"title", "Squat 140"}, {"baseline_value", 100.0},
                                        {"target_value", 140.0}}}}});
        PactedApiErrorLog::shared().clear();
    }

    void cleanup() { kit.reset(); }

    void bodies()
    {
        nlohmann::ordered_json plain;
        plain["exercise"] = "Squat";
        plain["weight_kg"] = 100;
        plain["reps"] = 5;
        QCOMPARE(LiftsAPI::logBody("Squat", 100, 5, std::nullopt).dump(), plain.dump());
        QCOMPARE(LiftsAPI::logBody("Squat", 102.5, 5, goalID)["goal_id"], "0A0B0C0D-1111-4222-8333-444455556666");
        nlohmann::ordered_json target;
        target["goal_id"] = "0A0B0C0D-1111-4222-8333-444455556666";
        target["target_value"] = 150;
        QCOMPARE(LiftsAPI::targetBody(goalID, 150).dump(), target.dump());
    }

    void loggingAndTargets()
    {
        const auto first = QCoro::waitFor(LiftsAPI::logLift("Squat", 100, 5, goalID));
        QVERIFY2(first, first ? "" : qPrintable(description(first.error())));
        QVERIFY(first->ok && first->isPr);
        QCOMPARE(first->lift.exercise, QStringLiteral("Squat"));
        QCOMPARE(first->lift.userId, kit->user);
        QVERIFY(first->goal);
        QCOMPARE(first->goal->goalId, goalID);
        QCOMPARE(first->goal->targetValue, std::optional<double>(140));
        const auto lighter = QCoro::waitFor(LiftsAPI::logLift("Squat", 90, 5, std::nullopt));
        QVERIFY(lighter && !lighter->isPr && !lighter->goal);

        const auto target = QCoro::waitFor(LiftsAPI::setTarget(goalID, 150));
        QVERIFY(target && *target);
        QCOMPARE((*target)->targetValue, std::optional<double>(150));
        const auto sent = kit->service.control().journal(route);
        QCOMPARE(sent.size(), 3u);
        QCOMPARE(sent[2]["method"], "PATCH");
        QVERIFY(QString::fromStdString(sent[0]["headers"].value("authorization", "")).startsWith("Bearer "));
        QCOMPARE(PactedApiErrorLog::shared().count(), 0);
    }

    void answers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<nlohmann::json>("body");
        QTest::addColumn<QString>("logFailure"); // empty: success
        QTest::addColumn<bool>("targetGoal");
        const nlohmann::json lift = {{"id", "11111111-2222-4333-8444-555555555555"},
                                     {"user_id", "11111111-2222-4333-8444-555555555556"},
                                     {"exercise", "Squat"},
                                     {"weight_kg", 100},
                                     {"reps", 5},
                                     {"performed_at", "2024-05-01T08:00:00Z"},
                                     {"is_pr", false}};
        QTest::newRow("no content") << 204 << nlohmann::json() << "decoding" << false;
        QTest::newRow("401") << 401 << nlohmann::json{{"error", "no"}} << "unauthorized" << false;
        QTest::newRow("500") << 500 << nlohmann::json{{"error", "down"}} << "500" << false;
        QTest::newRow("no is_pr") << 200 << nlohmann::json{{"ok", true}, {"lift", lift}} << "decoding" << false;
        QTest::newRow("no goal") << 201 << nlohmann::json{{"ok", true}, {"lift", lift}, {"is_pr", true}} << "" << false;
        QTest::newRow("goal without its id") << 200
                                             << nlohmann::json{{"ok", true}, {"lift", lift}, {"is_pr", true},
                                                               {"goal", {{"target_value", 150}}}}
                                             << "decoding" << false;
    }

    void answers()
    {
        QFETCH(int, status);
        QFETCH(nlohmann::json, body);
        QFETCH(QString, logFailure);
        QFETCH(bool, targetGoal);
        auto &control = kit->service.control();
        control.addFault({{"path", route.toStdString()}, {"status", status}, {"times", 2},
                          {"body", body.is_null() ? nlohmann::json("") : body}});
        const auto logged = QCoro::waitFor(LiftsAPI::logLift("Squat", 100, 5, std::nullopt));
        if (logFailure.isEmpty()) {
            QVERIFY(logged);
        } else {
            QVERIFY(!logged);
            const auto *error = failureAs<CaptureAPIError>(logged.error());
            QVERIFY(error);
            if (logFailure == "decoding")
                QCOMPARE(*error, CaptureAPIError::decoding());
            else if (logFailure == "unauthorized")
                QCOMPARE(*error, CaptureAPIError::unauthorized());
            else
                QCOMPARE(*error, CaptureAPIError::badStatus(logFailure.toInt()));
        }
        const auto target = QCoro::waitFor(LiftsAPI::setTarget(goalID, 150));
        if (status >= 200 && status < 300) {
            QVERIFY(target);
            QCOMPARE(target->has_value(), targetGoal);
        } else {
            QVERIFY(!target);
        }
        // One request each: nothing is retried, not even after a 401.
        QCOMPARE(int(control.journal(route).size()), 2);
    }
};

QTEST_GUILESS_MAIN(TestFuelLiftsAPI)
#include "tst_fuel_liftsapi.moc"
