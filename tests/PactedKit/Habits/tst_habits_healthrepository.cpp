// Habit health rules and receipts against the local service: reads checked for identity
// and time stamps, rule writes fenced by revision and owner and checked for their echo,
// undo of an automatic check-in, and every service failure given as its case.

#include "PactedKit/Habits/HabitHealthRepository.h"
#include "PactedKit/Telemetry/ApiErrorLog.h"
#include "tests/support/SignedInKit.h"

#include <QtTest/QTest>

#include <qcoro/qcorotask.h>

using namespace pacted;

Q_DECLARE_METATYPE(HabitHealthRepositoryError)

namespace {

const QString rulesRoute = QStringLiteral("/rest/v1/habit_health_rules");
const QString putRoute = QStringLiteral("/rest/v1/rpc/put_habit_health_rule");
const QString undoRoute = QStringLiteral("/rest/v1/rpc/undo_habit_health_checkin");
const QUuid habitID = QUuid::fromString(QStringLiteral("{6b1f0c2a-9e52-4d7a-8c1b-3f2e4d5a6b7c}"));
const QUuid receiptID = QUuid::fromString(QStringLiteral("{aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee}"));

std::string text(const QUuid &id) { return id.toString(QUuid::WithoutBraces).toStdString(); }

} // namespace

class TestHabitsHealthRepository : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::SignedInKit> kit;
    LiveHabitHealthRepository repository;

    PutHabitHealthRuleRequest write(qint64 expectedRevision, double threshold = 420)
    {
        return {habitID, HabitHealthMetric::asleepMin, threshold, true, QStringLiteral("Europe/Berlin"), 2,
                expectedRevision, kit->user};
    }

    int requestsTo(const QString &route) { return int(kit->service.control().journal(route).size()); }

    nlohmann::json ruleRow(const std::string &updatedAt = "2024-05-01T08:30:00+00:00")
    {
        return {{"habit_id", text(habitID)}, {"user_id", kit->uid()}, {"metric", "asleep_min"}, {"threshold", 420.0},
                {"enabled", true}, {"revision", 1}, {"enabled_at", "2024-05-01T08:30:00+00:00"},
                {"timezone", "Europe/Berlin"}, {"first_weekday", 2}, {"updated_at", updatedAt}};
    }

private slots:
    void init()
    {
        kit = std::make_unique<test::SignedInKit>();
        QVERIFY2(kit->ok(), qPrintable(kit->error()));
        kit->service.control().seed({{"habits",
                                      {{{"id", text(habitID)}, {"user_id", kit->uid()}, {"label", "Sleep"},
                                        {"category", "Evening"}}}}});
        PactedApiErrorLog::shared().clear();
    }

    void cleanup() { kit.reset(); }

    void rulesAreWrittenRevisionByRevision()
    {
        QCOMPARE(*QCoro::waitFor(repository.rule(habitID, kit->user)), std::nullopt);
        const auto first = QCoro::waitFor(repository.putRule(write(0)));
        QVERIFY(first);
        QCOMPARE(first->revision, 1);
        QCOMPARE(first->userId, kit->user);
        const auto read = QCoro::waitFor(repository.rule(habitID, kit->user));
        QVERIFY(read && *read);
        QCOMPARE((*read)->revision, 1);
        QCOMPARE((*read)->threshold, 420.0);

        // A writer that read nothing, after someone else wrote revision 1.
        QCOMPARE(QCoro::waitFor(repository.putRule(write(0))).error(), HabitHealthRepositoryError::changed);
        const auto second = QCoro::waitFor(repository.putRule(write(1, 450)));
        QVERIFY(second);
        QCOMPARE(second->revision, 2);
        QCOMPARE(second->threshold, 450.0);
        const auto body = kit->service.control().journal(putRoute).back()["body"];
        QCOMPARE(body["p_expected_revision"], 1);
        QCOMPARE(body["p_expected_owner_id"], wire::uuidText(kit->user).toStdString());
        QCOMPARE(PactedApiErrorLog::shared().count(), 1); // the refused first write
    }

    void revisionsOutOfBoundsAreNeverSent_data()
    {
        QTest::addColumn<qint64>("expected");
        QTest::newRow("negative") << -1LL;
        QTest::newRow("no room for the next") << 9007199254740991LL;
    }

    void revisionsOutOfBoundsAreNeverSent()
    {
        QFETCH(qint64, expected);
        QCOMPARE(QCoro::waitFor(repository.putRule(write(expected))).error(), HabitHealthRepositoryError::invalidInput);
        QCOMPARE(requestsTo(putRoute), 0);
        QCOMPARE(PactedApiErrorLog::shared().count(), 0);
    }

    void anotherAccountIsRefused()
    {
        auto theirs = write(0);
        theirs.expectedOwnerId = QUuid::createUuid();
        QCOMPARE(QCoro::waitFor(repository.putRule(theirs)).error(), HabitHealthRepositoryError::notAuthorized);
        auto strangerHabit = write(0);
        strangerHabit.habitId = QUuid::createUuid();
        QCOMPARE(QCoro::waitFor(repository.putRule(strangerHabit)).error(), HabitHealthRepositoryError::notAuthorized);
        QCOMPARE(kit->service.control().rows("habit_health_rules").size(), 0u);
    }

    void untrustedAnswers_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("method");
        QTest::addColumn<nlohmann::json>("body");
        nlohmann::json row = {{"habit_id", text(habitID)}, {"metric", "asleep_min"}, {"threshold", 420.0},
                              {"enabled", true}, {"revision", 1}, {"enabled_at", "2024-05-01T08:30:00+00:00"},
                              {"timezone", "Europe/Berlin"}, {"first_weekday", 2},
                              {"updated_at", "2024-05-01T08:30:00+00:00"}};
        auto foreign = row;
        foreign["user_id"] = text(QUuid::createUuid());
        QTest::newRow("another owner's row") << rulesRoute << "GET" << nlohmann::json::array({foreign});
        QTest::newRow("not decodable") << rulesRoute << "GET" << nlohmann::json::array({{{"habit_id", text(habitID)}}});
    }

    void untrustedAnswers()
    {
        QFETCH(QString, route);
        QFETCH(QString, method);
        QFETCH(nlohmann::json, body);
        kit->service.control().failNth(method.toUtf8(), route, 1, 200, body);
        QCOMPARE(QCoro::waitFor(repository.rule(habitID, kit->user)).error(), HabitHealthRepositoryError::untrustedResult);
    }

    void rowChecks()
    {
        auto &control = kit->service.control();
        control.failNth("GET", rulesRoute, 1, 200, nlohmann::json::array({ruleRow(), ruleRow()}));
        QCOMPARE(QCoro::waitFor(repository.rule(habitID, kit->user)).error(), HabitHealthRepositoryError::untrustedResult);
        // An answer that was received and read is not a failure of the request.
        QCOMPARE(PactedApiErrorLog::shared().count(), 0);
        control.failNth("GET", rulesRoute, 1, 200, nlohmann::json::array({ruleRow("2024-05-01T08:30:00")}));
        QCOMPARE(QCoro::waitFor(repository.rule(habitID, kit->user)).error(), HabitHealthRepositoryError::untrustedResult);
    }

    void writesMustEcho_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<nlohmann::json>("value");
        QTest::newRow("revision not raised") << "revision" << nlohmann::json(0);
        QTest::newRow("other threshold") << "threshold" << nlohmann::json(7.0);
        QTest::newRow("other zone") << "timezone" << nlohmann::json("Europe/Paris");
    }

    void writesMustEcho()
    {
        QFETCH(QString, key);
        QFETCH(nlohmann::json, value);
        auto answer = ruleRow();
        answer[key.toStdString()] = value;
        kit->service.control().failNth("POST", putRoute, 1, 200, answer);
        auto request = write(0, 7.5);
        QCOMPARE(QCoro::waitFor(repository.putRule(request)).error(), HabitHealthRepositoryError::untrustedResult);
    }

    void failuresAreClassified_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<nlohmann::json>("body"); // a text for a bare answer
        QTest::addColumn<HabitHealthRepositoryError>("expected");
        const auto pg = [](const char *code) { return nlohmann::json{{"code", code}, {"message", "refused"}}; };
        QTest::newRow("PT409") << 409 << pg("PT409") << HabitHealthRepositoryError::changed;
        QTest::newRow("PGRST116") << 406 << pg("PGRST116") << HabitHealthRepositoryError::untrustedResult;
        QTest::newRow("42883") << 404 << pg("42883") << HabitHealthRepositoryError::schemaUnavailable;
        QTest::newRow("unknown code") << 409 << pg("23505") << HabitHealthRepositoryError::unavailable;
        QTest::newRow("bare 403") << 403 << nlohmann::json("forbidden") << HabitHealthRepositoryError::notAuthorized;
        QTest::newRow("bare 404") << 404 << nlohmann::json("missing") << HabitHealthRepositoryError::schemaUnavailable;
        QTest::newRow("bare 409") << 409 << nlohmann::json("conflict") << HabitHealthRepositoryError::unavailable;
        QTest::newRow("bare 503") << 503 << nlohmann::json("down") << HabitHealthRepositoryError::unavailable;
    }

    void failuresAreClassified()
    {
        QFETCH(int, status);
        QFETCH(nlohmann::json, body);
        QFETCH(HabitHealthRepositoryError, expected);
        kit->service.control().addFault({{"method", "GET"}, {"path", rulesRoute.toStdString()}, {"status", status},
                                         {"body", body}});
        QCOMPARE(QCoro::waitFor(repository.rule(habitID, kit->user)).error(), expected);
        QCOMPARE(PactedApiErrorLog::shared().count(), 1);
    }

    void receiptsAndUndo()
    {
        auto &control = kit->service.control();
        control.seed({{"habit_health_receipts",
                       {{{"id", text(receiptID)}, {"habit_id", text(habitID)}, {"user_id", kit->uid()},
                         {"date", "2024-05-01"}, {"rule_revision", 1}, {"source_revision", text(QUuid::createUuid())},
                         {"observed_at", "2024-05-01T07:00:00+00:00"}, {"metric", "asleep_min"}, {"value", 445.0},
                         {"threshold", 420.0}, {"outcome", "applied"}, {"timezone", "Europe/Berlin"}}}},
                      {"habit_logs",
                       {{{"habit_id", text(habitID)}, {"user_id", kit->uid()}, {"date", "2024-05-01"}, {"done", true},
                         {"marked_via", "health"}, {"health_receipt_id", text(receiptID)}}}}});
        const auto read = QCoro::waitFor(repository.receipt(receiptID, kit->user));
        QVERIFY(read && *read);
        QCOMPARE((*read)->outcome, HabitHealthReceiptOutcome::applied);
        QCOMPARE((*read)->timezone, std::optional<QString>("Europe/Berlin"));
        QCOMPARE(*QCoro::waitFor(repository.receipt(QUuid::createUuid(), kit->user)), std::nullopt);

        QCOMPARE(QCoro::waitFor(repository.undoCheckin(receiptID, QUuid::createUuid())).error(),
                 HabitHealthRepositoryError::notAuthorized);
        QCOMPARE(*QCoro::waitFor(repository.undoCheckin(receiptID, kit->user)), true);
        QCOMPARE(control.rows("habit_logs")[0]["done"], false);
        QCOMPARE(control.rows("habit_health_receipts")[0]["outcome"], "suppressed");
        QCOMPARE(*QCoro::waitFor(repository.undoCheckin(receiptID, kit->user)), false);

        control.failNth("POST", undoRoute, 1, 200, {{"undone", true}});
        PactedApiErrorLog::shared().clear();
        QCOMPARE(QCoro::waitFor(repository.undoCheckin(receiptID, kit->user)).error(),
                 HabitHealthRepositoryError::untrustedResult);
        QCOMPARE(PactedApiErrorLog::shared().count(), 1);
    }
};

QTEST_GUILESS_MAIN(TestHabitsHealthRepository)
#include "tst_habits_healthrepository.moc"
