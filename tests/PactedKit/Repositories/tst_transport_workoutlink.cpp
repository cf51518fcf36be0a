// The live workout link repository against scripted PostgREST answers: the request it
// sends, its retries of transaction conflicts, its failure records and the mapping
// of every failure to one repository error.

#include "PactedKit/Repositories/WorkoutPlanLinkRepository.h"
#include "PactedKit/Telemetry/ApiErrorLog.h"
#include "tests/PactedKit/Session/session_test_support.h"
#include "tests/support/HttpFixture.h"

#include "tests/support/JsonCompare.h"

#include <QtTest/QTest>

#include <qcoro/qcorotask.h>

using namespace pacted;
using pacted::test::HttpFixture;
using pacted::test::ScriptedResponse;
using json = nlohmann::json;
using E = WorkoutPlanLinkRepositoryError;


namespace {

const char *kOperation = "0F0E0D0C-0B0A-4909-8807-060504030201";
const char *kOwner = "11111111-2222-4333-8444-555555555555";
const char *kWorkout = "AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE";
const char *kSession = "99999999-8888-4777-8666-555555555555";

const QString kLinkRoute = QStringLiteral("/rest/v1/rpc/link_recorded_workout_to_plan_session");
const QString kUndoRoute = QStringLiteral("/rest/v1/rpc/undo_recorded_workout_plan_link");
const QString kOutcomeRoute = QStringLiteral("/rest/v1/rpc/recorded_workout_plan_link_outcome");

QUuid uuid(const char *text)
{
    return *wire::parseUuid(QString::fromLatin1(text));
}

LinkRecordedWorkoutRequest linkRequest()
{
    return LinkRecordedWorkoutRequest{uuid(kOperation), QStringLiteral("2025-03-01T08:00:00Z"), uuid(kOwner),
                                      uuid(kWorkout), uuid(kSession), 4, 9, QStringLiteral("2025-03-01"),
                                      QStringLiteral("America/New_York"), std::nullopt, 0.75, true};
}

WorkoutPlanLinkOperationRequest operationRequest()
{
    return {uuid(kOperation), uuid(kOwner)};
}

// The "linked" answer to linkRequest().
json linkedAnswer()
{
    return {{"outcome", "linked"},
            {"operation_id", kOperation},
            {"workout_id", kWorkout},
            {"session_id", kSession},
            {"workout_revision", 5},
            {"session_revision", 10},
            {"workout",
             {{"id", kWorkout}, {"user_id", kOwner}, {"status", "done"}, {"matched_session_id", kSession},
              {"match_confidence", 0.75}, {"label", nullptr}, {"link_revision", 5}, {"planned", false},
              {"logged_at", nullptr}, {"healthkit_uuid", "HK-1"}}},
            {"session",
             {{"id", kSession}, {"user_id", kOwner}, {"plan_id", "77777777-6666-4555-8444-333333333333"},
              {"date", "2025-03-01"}, {"type", "easy"}, {"status", "done"}, {"workout_id", kWorkout},
              {"link_revision", 10}}}};
}

json undoneAnswer()
{
    json answer = linkedAnswer();
    answer["outcome"] = "undone";
    return answer;
}

ScriptedResponse postgrestError(int status, const char *code)
{
    return ScriptedResponse::json(status, {{"code", code}, {"message", "scripted"}, {"details", nullptr},
                                           {"hint", nullptr}});
}

const WorkoutPlanLinkFailure &failureOf(const WorkoutPlanLinkAnswer<WorkoutPlanLinkResult> &answer)
{
    static const WorkoutPlanLinkFailure none = E::unavailable;
    return answer ? none : answer.error();
}

WorkoutPlanLinkFailure failure(E error)
{
    return error;
}

} // namespace

class TransportWorkoutLinkTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<HttpFixture> fixture;
    std::unique_ptr<backend::BackendClient> client;
    std::unique_ptr<LiveWorkoutPlanLinkRepository> repository;

    QList<PactedApiErrorEntry> records() const { return PactedApiErrorLog::shared().entries(); }

    void checkRecords(int count, const QString &route)
    {
        const auto entries = records();
        QCOMPARE(entries.size(), count);
        for (const auto &entry : entries) {
            QCOMPARE(entry.method, QStringLiteral("POST"));
            QCOMPARE(entry.path, route);
            QVERIFY(entry.durationMs >= 0);
        }
    }

private slots:
    void init()
    {
        fixture = std::make_unique<HttpFixture>();
        QVERIFY(fixture->listen());
        backend::BackendOptions options;
        options.supabaseUrl = fixture->baseUrl();
        options.anonKey = QStringLiteral("anon-key");
        options.autoRefreshToken = false;
        options.emitInitialSession = false;
        client = std::make_unique<backend::BackendClient>(options);
        repository = std::make_unique<LiveWorkoutPlanLinkRepository>(*client);
        PactedApiErrorLog::shared().clear();
    }

    void cleanup()
    {
        repository.reset();
        client.reset();
        fixture.reset();
    }

    void linkSendsTheRequestAndAsksForOneObject()
    {
        fixture->on("POST", kLinkRoute, ScriptedResponse::json(200, linkedAnswer()));
        const auto answer = QCoro::waitFor(repository->link(linkRequest()));
        QVERIFY(answer);
        QCOMPARE(answer->outcome, WorkoutPlanLinkOutcome::linked);
        QCOMPARE(answer->workoutRevision, std::optional<qint64>(5));
        QCOMPARE(answer->workout->healthkitUuid, std::optional(QStringLiteral("HK-1")));

        QCOMPARE(fixture->requestCount(), 1);
        const auto sent = fixture->lastRequest();
        QCOMPARE(sent.method, QByteArray("POST"));
        QCOMPARE(sent.path, kLinkRoute);
        QCOMPARE(sent.queryValue(QStringLiteral("select")),
                 std::optional(QStringLiteral(
                     "operation_id,outcome,session,session_id,session_revision,workout,workout_id,workout_revision")));
        QCOMPARE(LiveWorkoutPlanLinkRepository::resultColumns(),
                 QStringLiteral(
                     "operation_id,outcome,session,session_id,session_revision,workout,workout_id,workout_revision"));
        QCOMPARE(sent.header("Accept"), QByteArray("application/vnd.pgrst.object+json"));
        QVERIFY(!sent.queryValue(QStringLiteral("count")));

        const json body = sent.json();
        QSet<QString> keys;
        for (auto it = body.begin(); it != body.end(); ++it)
            keys.insert(QString::fromStdString(it.key()));
        QCOMPARE(keys, WorkoutPlanLinkJSON::linkRequestKeys());
        QVERIFY(body["p_label"].is_null());
        QCOMPARE_AS_JSON(body["p_operation_id"], json(kOperation));
        QCOMPARE_AS_JSON(body["p_expected_workout_revision"], json(4));
        QCOMPARE_AS_JSON(body["p_time_zone"], json("America/New_York"));
        QCOMPARE_AS_JSON(body["p_confirmed"], json(true));
        QCOMPARE(records().size(), 0);
    }

    void undoAndOutcomeSendTheOperationRequest()
    {
        fixture->on("POST", kUndoRoute, ScriptedResponse::json(200, undoneAnswer()));
        fixture->on("POST", kOutcomeRoute, ScriptedResponse::json(200, undoneAnswer()));
        QVERIFY(QCoro::waitFor(repository->undo(operationRequest())));
        QVERIFY(QCoro::waitFor(repository->outcome(operationRequest())));
        const json expected = {{"p_operation_id", kOperation}, {"p_expected_owner_id", kOwner}};
        const auto undo = fixture->requests("POST", kUndoRoute);
        const auto outcome = fixture->requests("POST", kOutcomeRoute);
        QCOMPARE(undo.size(), 1);
        QCOMPARE(outcome.size(), 1);
        QCOMPARE_AS_JSON(undo[0].json(), expected);
        QCOMPARE_AS_JSON(outcome[0].json(), expected);
        QCOMPARE(outcome[0].header("Accept"), QByteArray("application/vnd.pgrst.object+json"));
        QCOMPARE(outcome[0].queryValue(QStringLiteral("select")), std::optional(LiveWorkoutPlanLinkRepository::resultColumns()));
    }

    void transactionConflictsAreRetriedAtOnce()
    {
        fixture->enqueue("POST", kLinkRoute, postgrestError(409, "40001"));
        fixture->enqueue("POST", kLinkRoute, postgrestError(409, "40001"));
        fixture->enqueue("POST", kLinkRoute, ScriptedResponse::json(200, linkedAnswer()));
        const auto answer = QCoro::waitFor(repository->link(linkRequest()));
        QVERIFY(answer);
        QCOMPARE(answer->sessionRevision, std::optional<qint64>(10));
        QCOMPARE(fixture->requestCount(), 3);
        checkRecords(2, kLinkRoute);
    }

    // Which failures are tried again, and how often: the procedure, the scripted
    // answer (repeated), the attempts made and the error given.
    void attemptsAndErrors_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("attempts");
        QTest::addColumn<int>("error");

        const auto pg = [](const char *code) {
            const json body = {{"code", code}, {"message", "scripted"}, {"details", nullptr}, {"hint", nullptr}};
            return QByteArray::fromStdString(body.dump());
        };
        QTest::newRow("link: deadlock three times") << kLinkRoute << 409 << pg("40P01") << 3 << int(E::contention);
        QTest::newRow("undo: serialization failure three times")
            << kUndoRoute << 409 << pg("40001") << 3 << int(E::contention);
        QTest::newRow("undo: lock time-out is not retried") << kUndoRoute << 409 << pg("55P03") << 1
                                                            << int(E::contention);
        QTest::newRow("outcome: serialization failure is not retried")
            << kOutcomeRoute << 409 << pg("40001") << 1 << int(E::contention);
        QTest::newRow("unique violation") << kLinkRoute << 400 << pg("23505") << 1 << int(E::conflict);
        QTest::newRow("400 with a body that is not JSON")
            << kLinkRoute << 400 << QByteArray("Bad Request") << 1 << int(E::unavailable);
        QTest::newRow("406 without a body") << kLinkRoute << 406 << QByteArray() << 1 << int(E::untrustedResult);
        QTest::newRow("no single row") << kLinkRoute << 406 << pg("PGRST116") << 1 << int(E::untrustedResult);
        QTest::newRow("unknown code") << kUndoRoute << 500 << pg("XX000") << 1 << int(E::unavailable);
        QTest::newRow("missing procedure") << kOutcomeRoute << 404 << pg("PGRST202") << 1
                                           << int(E::schemaUnavailable);
        QTest::newRow("forbidden by policy") << kLinkRoute << 403 << pg("42501") << 1 << int(E::notAuthorized);
        QTest::newRow("invalid parameter") << kLinkRoute << 400 << pg("22023") << 1 << int(E::invalidInput);
        QTest::newRow("answer that is not JSON") << kLinkRoute << 200 << QByteArray("<html>") << 1
                                                 << int(E::untrustedResult);
        QTest::newRow("answer missing a key") << kUndoRoute << 200 << QByteArray("{\"outcome\":\"uncertain\"}") << 1
                                              << int(E::untrustedResult);
    }
    void attemptsAndErrors()
    {
        QFETCH(QString, route);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, attempts);
        QFETCH(int, error);
        ScriptedResponse response = ScriptedResponse::text(status, body, "application/json");
        fixture->on("POST", route, response);
        WorkoutPlanLinkAnswer<WorkoutPlanLinkResult> answer;
        if (route == kLinkRoute)
            answer = QCoro::waitFor(repository->link(linkRequest()));
        else if (route == kUndoRoute)
            answer = QCoro::waitFor(repository->undo(operationRequest()));
        else
            answer = QCoro::waitFor(repository->outcome(operationRequest()));
        QVERIFY(!answer);
        QCOMPARE(answer.error(), failure(E(error)));
        QCOMPARE(fixture->requestCount(), attempts);
        checkRecords(attempts, route);
    }

    void answersThatDoNotFitTheRequestAreRefusedUnrecorded_data()
    {
        QTest::addColumn<QByteArray>("change");
        QTest::newRow("another workout") << QByteArray("workout");
        QTest::newRow("revisions not raised") << QByteArray("revisions");
        QTest::newRow("another owner") << QByteArray("owner");
    }
    void answersThatDoNotFitTheRequestAreRefusedUnrecorded()
    {
        QFETCH(QByteArray, change);
        json answer = linkedAnswer();
        const char *other = "22222222-3333-4444-8555-666666666666";
        if (change == "workout") {
            answer["workout_id"] = other;
            answer["workout"]["id"] = other;
            answer["session"]["workout_id"] = other;
        } else if (change == "revisions") {
            answer["workout_revision"] = 4;
            answer["workout"]["link_revision"] = 4;
            answer["session_revision"] = 9;
            answer["session"]["link_revision"] = 9;
        } else {
            answer["workout"]["user_id"] = other;
            answer["session"]["user_id"] = other;
        }
        QVERIFY(WorkoutPlanLinkResult::fromJson(answer));
        fixture->on("POST", kLinkRoute, ScriptedResponse::json(200, answer));
        const auto linked = QCoro::waitFor(repository->link(linkRequest()));
        QCOMPARE(failureOf(linked), failure(E::untrustedResult));
        QVERIFY(!linked);
        QCOMPARE(fixture->requestCount(), 1);
        QCOMPARE(records().size(), 0);
    }

    void undoRefusesAnAnswerForAnotherOperation()
    {
        json answer = undoneAnswer();
        answer["operation_id"] = "22222222-3333-4444-8555-666666666666";
        fixture->on("POST", kUndoRoute, ScriptedResponse::json(200, answer));
        const auto undone = QCoro::waitFor(repository->undo(operationRequest()));
        QVERIFY(!undone);
        QCOMPARE(undone.error(), failure(E::untrustedResult));
        QCOMPARE(records().size(), 0);
    }

    void aRequestThatDoesNotEncodeIsNeverSent()
    {
        auto request = linkRequest();
        request.requestedAt = QStringLiteral("2025-03-01T08:00:00");
        const auto answer = QCoro::waitFor(repository->link(request));
        QVERIFY(!answer);
        QCOMPARE(answer.error(), failure(E::invalidInput));
        QCOMPARE(fixture->requestCount(), 0);
        checkRecords(1, kLinkRoute);
    }

    void anUnreachableServiceIsUnavailable()
    {
        fixture->on("POST", kLinkRoute, ScriptedResponse::dropConnection());
        const auto answer = QCoro::waitFor(repository->link(linkRequest()));
        QVERIFY(!answer);
        QCOMPARE(answer.error(), failure(E::unavailable));
        QCOMPARE(records().size(), 1);
    }

    void aClientThatWentAwayEndsAsCancellation()
    {
        client.reset();
        const auto answer = QCoro::waitFor(repository->outcome(operationRequest()));
        QVERIFY(!answer);
        QVERIFY(std::holds_alternative<TaskCancelled>(answer.error()));
        QCOMPARE(records().size(), 0);
    }

    void theSharedClientIsUsedByDefault()
    {
        sessiontest::LoopbackSession world;
        const auto session = sessiontest::sessionJson(uuid(kOwner), 3600);
        world.plant(session);
        world.fixture.on("POST", kOutcomeRoute, ScriptedResponse::json(200, undoneAnswer()));
        const LiveWorkoutPlanLinkRepository shared;
        const WorkoutPlanLinkRepositoryProtocol &protocol = shared;
        const auto answer = QCoro::waitFor(protocol.outcome(operationRequest()));
        QVERIFY(answer);
        QCOMPARE(answer->outcome, WorkoutPlanLinkOutcome::undone);
        const auto sent = world.fixture.requests("POST", kOutcomeRoute);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].header("Authorization"),
                 "Bearer " + QByteArray::fromStdString(session["access_token"].get<std::string>()));
        QCOMPARE(fixture->requestCount(), 0);
    }

    // The mapping table, row by row; the first matching row wins.
    void mapError_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("error"); // -1: the cancellation, passed on

        const auto row = [](const char *name, const char *kind, const char *code, int status, const char *body,
                            int error) {
            QTest::newRow(name) << QString::fromLatin1(kind) << QString::fromLatin1(code) << status
                                << QByteArray(body) << error;
        };
        row("cancelled transport", "transport", "", -999, "", -1);
        row("task cancelled", "cancelled", "", 0, "", -1);
        row("own error kept", "own", "", 0, "", int(E::conflict));
        row("encoding", "encoding", "", 0, "", int(E::invalidInput));
        row("decoding", "decoding", "", 0, "", int(E::untrustedResult));
        row("answer decoding", "answer", "", 0, "", int(E::untrustedResult));
        for (const char *code : {"42501", "PGRST301", "PGRST303"})
            row(code, "postgrest", code, 400, "", int(E::notAuthorized));
        row("22023", "postgrest", "22023", 400, "", int(E::invalidInput));
        row("23505", "postgrest", "23505", 409, "", int(E::conflict));
        for (const char *code : {"55P03", "40001", "40P01"})
            row(code, "postgrest", code, 409, "", int(E::contention));
        row("PGRST116", "postgrest", "PGRST116", 406, "", int(E::untrustedResult));
        for (const char *code : {"42P01", "PGRST205", "PGRST200", "PGRST202", "PGRST106", "42703", "PGRST204", "42883"})
            row(code, "postgrest", code, 400, "", int(E::schemaUnavailable));
        row("codes are case-sensitive", "postgrest", "pgrst116", 400, "", int(E::unavailable));
        row("unknown code, status ignored", "postgrest", "P0001", 401, "", int(E::unavailable));
        row("empty code", "postgrest", "", 404, "", int(E::unavailable));
        row("HTTP body 23505", "http", "", 400, "{\"code\":\"23505\",\"message\":\"duplicate\"}", int(E::conflict));
        row("HTTP body 40P01", "http", "", 500, "{\"code\":\"40P01\",\"message\":\"deadlock\",\"hint\":null}",
            int(E::contention));
        row("HTTP body not JSON", "http", "", 400, "oops", int(E::unavailable));
        row("HTTP body without message", "http", "", 400, "{\"code\":\"23505\"}", int(E::unavailable));
        row("HTTP body with a wrong-typed field", "http", "", 400, "{\"code\":\"23505\",\"message\":\"m\",\"hint\":3}",
            int(E::unavailable));
        row("HTTP body unknown code, 404", "http", "", 404, "{\"code\":\"X1\",\"message\":\"m\"}",
            int(E::schemaUnavailable));
        row("HTTP body empty code, 406", "http", "", 406, "{\"code\":\"\",\"message\":\"m\"}", int(E::untrustedResult));
        row("HTTP 401", "http", "", 401, "", int(E::notAuthorized));
        row("HTTP 403", "http", "", 403, "", int(E::notAuthorized));
        row("HTTP 404", "http", "", 404, "", int(E::schemaUnavailable));
        row("HTTP 406", "http", "", 406, "", int(E::untrustedResult));
        for (int status : {402, 405, 409, 500, 503})
            row(qPrintable(QStringLiteral("HTTP %1").arg(status)), "http", "", status, "", int(E::unavailable));
        row("offline", "transport", "", -1009, "", int(E::unavailable));
        row("authentication", "auth", "", 0, "", int(E::unavailable));
    }
    void mapError()
    {
        QFETCH(QString, kind);
        QFETCH(QString, code);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, error);

        using Failure = LiveWorkoutPlanLinkRepository::AttemptFailure;
        Failure input = TaskCancelled{};
        if (kind == QLatin1String("transport"))
            input = backend::BackendError(backend::makeTransportError(status));
        else if (kind == QLatin1String("own"))
            input = E::conflict;
        else if (kind == QLatin1String("encoding"))
            input = WorkoutPlanLinkEncodingError{QStringLiteral("invalid label"), json("x")};
        else if (kind == QLatin1String("decoding"))
            input = DecodingError{QStringLiteral("outcome"), QStringLiteral("unknown value")};
        else if (kind == QLatin1String("answer"))
            input = backend::BackendError(backend::DecodingError{QStringLiteral("the answer is not JSON")});
        else if (kind == QLatin1String("postgrest"))
            input = backend::BackendError(backend::PostgrestError{code, QStringLiteral("m"), {}, {}, status});
        else if (kind == QLatin1String("http"))
            input = backend::BackendError(backend::HttpError{status, {}, body});
        else if (kind == QLatin1String("auth"))
            input = backend::BackendError(backend::AuthError{backend::AuthError::Kind::SessionMissing, 0, {}, {}});

        const WorkoutPlanLinkFailure mapped = LiveWorkoutPlanLinkRepository::mapError(input);
        if (error < 0)
            QVERIFY(std::holds_alternative<TaskCancelled>(mapped));
        else
            QCOMPARE(mapped, failure(E(error)));
    }
};

QTEST_GUILESS_MAIN(TransportWorkoutLinkTest)
#include "tst_transport_workoutlink.moc"
