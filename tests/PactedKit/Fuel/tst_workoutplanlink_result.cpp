// The workout link result: strict decoding of the answer and its snapshots, the
// outcome invariants, and acceptance of an answer for the request that was sent.

#include "PactedKit/Records/WorkoutPlanLink.h"

#include "tests/support/JsonCompare.h"

#include <QtTest/QTest>

using namespace pacted;
using json = nlohmann::json;

namespace {

const char *kOperation = "0F0E0D0C-0B0A-4909-8807-060504030201";
const char *kOwner = "11111111-2222-4333-8444-555555555555";
const char *kOther = "22222222-3333-4444-8555-666666666666";
const char *kWorkout = "AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE";
const char *kSession = "99999999-8888-4777-8666-555555555555";
const char *kPlan = "77777777-6666-4555-8444-333333333333";

QUuid uuid(const char *text)
{
    return *wire::parseUuid(QString::fromLatin1(text));
}

json workoutJson()
{
    return {{"id", kWorkout},         {"user_id", kOwner},         {"status", "done"},
            {"matched_session_id", kSession}, {"match_confidence", 0.8}, {"label", "Tempo run"},
            {"link_revision", 5},     {"planned", false},          {"logged_at", "2025-03-01T07:30:00Z"},
            {"healthkit_uuid", nullptr}};
}

json sessionJson()
{
    return {{"id", kSession},   {"user_id", kOwner},      {"plan_id", kPlan}, {"date", "2025-03-01"},
            {"type", "tempo"},  {"status", "done"},       {"workout_id", kWorkout}, {"link_revision", 10}};
}

// A "linked" answer to linkRequest().
json linkedJson()
{
    return {{"outcome", "linked"},     {"operation_id", kOperation}, {"workout_id", kWorkout},
            {"session_id", kSession},  {"workout_revision", 5},      {"session_revision", 10},
            {"workout", workoutJson()}, {"session", sessionJson()}};
}

LinkRecordedWorkoutRequest linkRequest()
{
    return LinkRecordedWorkoutRequest{uuid(kOperation), QStringLiteral("2025-03-01T08:00:00Z"), uuid(kOwner),
                                      uuid(kWorkout), uuid(kSession), 4, 9, QStringLiteral("2025-03-01"),
                                      QStringLiteral("UTC"), QStringLiteral("Tempo run"), 0.8, true};
}

// Applies edits written as JSON text: [["/pointer", value], ...] sets a value,
// ["/pointer"] removes the key.
json edited(json base, const QByteArray &edits)
{
    if (edits.isEmpty())
        return base;
    for (const auto &edit : json::parse(edits.toStdString())) {
        const json::json_pointer pointer(edit[0].get<std::string>());
        if (edit.size() == 1)
            base[pointer.parent_pointer()].erase(pointer.back());
        else
            base[pointer] = edit[1];
    }
    return base;
}

// The answer after the edits, each as a JSON text column of the data rows.
json answerAfter(const QByteArray &base, const QByteArray &edits)
{
    json start = linkedJson();
    if (base == "changed")
        start = {{"outcome", "changed"},       {"operation_id", kOperation}, {"workout_id", kWorkout},
                 {"session_id", kSession},     {"workout_revision", nullptr}, {"session_revision", nullptr},
                 {"workout", nullptr},         {"session", nullptr}};
    else if (base == "uncertain")
        start = {{"outcome", "uncertain"},     {"operation_id", nullptr},     {"workout_id", nullptr},
                 {"session_id", nullptr},      {"workout_revision", nullptr}, {"session_revision", nullptr},
                 {"workout", nullptr},         {"session", nullptr}};
    else if (base == "undone")
        start["outcome"] = "undone";
    return edited(start, edits);
}

const QString invariants = QStringLiteral("workout_plan_link_result violates outcome invariants for ");

} // namespace

class WorkoutPlanLinkResultTest : public QObject
{
    Q_OBJECT

private slots:
    // Decoding: the base answer ("linked", "undone", "changed" or "uncertain"), edits,
    // and the error path and text expected (an empty text: it decodes).
    void decoding_data()
    {
        QTest::addColumn<QByteArray>("base");
        QTest::addColumn<QByteArray>("edits");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("message");

        QTest::newRow("linked") << QByteArray("linked") << QByteArray() << "" << "";
        QTest::newRow("replayed") << QByteArray("linked") << QByteArray(R"([["/outcome","replayed"]])") << "" << "";
        QTest::newRow("unknown outcome") << QByteArray("linked") << QByteArray(R"([["/outcome","done"]])")
                                         << "outcome" << "unknown value \"done\"";
        QTest::newRow("uncertain without session key")
            << QByteArray("uncertain") << QByteArray(R"([["/session"]])") << ""
            << "expected keys [\"operation_id\", \"outcome\", \"session\", \"session_id\", \"session_revision\", "
               "\"workout\", \"workout_id\", \"workout_revision\"] found [\"operation_id\", \"outcome\", "
               "\"session_id\", \"session_revision\", \"workout\", \"workout_id\", \"workout_revision\"]";
        QTest::newRow("uncertain with all null") << QByteArray("uncertain") << QByteArray() << "" << "";
        QTest::newRow("uncertain with an operation id")
            << QByteArray("uncertain") << QByteArray(R"([["/operation_id","22222222-3333-4444-8555-666666666666"]])")
            << "" << "";
        QTest::newRow("uncertain with a workout id")
            << QByteArray("uncertain") << QByteArray(R"([["/workout_id","AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE"]])")
            << "" << invariants + "uncertain";
        QTest::newRow("changed with ids only") << QByteArray("changed") << QByteArray() << "" << "";
        QTest::newRow("changed with a revision") << QByteArray("changed")
                                                 << QByteArray(R"([["/workout_revision",3]])") << ""
                                                 << invariants + "changed";
        QTest::newRow("changed without operation id")
            << QByteArray("changed") << QByteArray(R"([["/operation_id",null]])") << "" << invariants + "changed";
        QTest::newRow("undone without snapshots")
            << QByteArray("undone")
            << QByteArray(R"([["/workout",null],["/session",null],["/workout_revision",null],["/session_revision",null]])")
            << "" << "";
        QTest::newRow("undone with a revision but no snapshot")
            << QByteArray("undone")
            << QByteArray(R"([["/workout",null],["/session",null],["/workout_revision",5],["/session_revision",null]])")
            << "" << invariants + "undone";
        QTest::newRow("undone with a revision other than its snapshot's")
            << QByteArray("undone") << QByteArray(R"([["/workout_revision",6]])") << "" << invariants + "undone";
        QTest::newRow("undone: link fields not required")
            << QByteArray("undone")
            << QByteArray(R"([["/workout/status","planned"],["/workout/planned",true],["/workout/matched_session_id",null],["/session/workout_id",null]])")
            << "" << "";
        QTest::newRow("undone: snapshots of two owners")
            << QByteArray("undone") << QByteArray(R"([["/session/user_id","22222222-3333-4444-8555-666666666666"]])")
            << "" << invariants + "undone";
        QTest::newRow("undone: snapshot of another row")
            << QByteArray("undone") << QByteArray(R"([["/session/id","22222222-3333-4444-8555-666666666666"]])")
            << "" << invariants + "undone";
        QTest::newRow("linked with workout status auto")
            << QByteArray("linked") << QByteArray(R"([["/workout/status","auto"]])") << "" << invariants + "linked";
        QTest::newRow("linked with a planned workout")
            << QByteArray("linked") << QByteArray(R"([["/workout/planned",true]])") << "" << invariants + "linked";
        QTest::newRow("linked without matched session")
            << QByteArray("linked") << QByteArray(R"([["/workout/matched_session_id",null]])") << ""
            << invariants + "linked";
        QTest::newRow("linked with a session not done")
            << QByteArray("linked") << QByteArray(R"([["/session/status",null]])") << "" << invariants + "linked";
        QTest::newRow("linked without the session's workout")
            << QByteArray("linked") << QByteArray(R"([["/session/workout_id",null]])") << ""
            << invariants + "linked";
        QTest::newRow("linked with a null confidence")
            << QByteArray("linked") << QByteArray(R"([["/workout/match_confidence",null]])") << ""
            << invariants + "linked";
        QTest::newRow("linked without a session snapshot")
            << QByteArray("linked") << QByteArray(R"([["/session",null],["/session_revision",null]])") << ""
            << invariants + "linked";
        QTest::newRow("confidence 1.5 inside undone")
            << QByteArray("undone") << QByteArray(R"([["/workout/match_confidence",1.5]])") << "" << "";
        QTest::newRow("confidence 1.5 inside linked")
            << QByteArray("linked") << QByteArray(R"([["/workout/match_confidence",1.5]])") << ""
            << invariants + "linked";
        QTest::newRow("workout revision past the safe bound")
            << QByteArray("linked") << QByteArray(R"([["/workout_revision",9007199254740992]])")
            << "workout_revision" << "workout_revision must be a nonnegative safe integer";
        QTest::newRow("negative session revision")
            << QByteArray("linked") << QByteArray(R"([["/session_revision",-1]])") << "session_revision"
            << "session_revision must be a nonnegative safe integer";
        QTest::newRow("largest safe revisions")
            << QByteArray("linked")
            << QByteArray(R"([["/workout_revision",9007199254740991],["/workout/link_revision",9007199254740991]])")
            << "" << "";
        QTest::newRow("snapshot with an extra key")
            << QByteArray("linked") << QByteArray(R"([["/workout/distance",5]])") << "workout"
            << "expected keys [\"healthkit_uuid\", \"id\", \"label\", \"link_revision\", \"logged_at\", "
               "\"match_confidence\", \"matched_session_id\", \"planned\", \"status\", \"user_id\"] found "
               "[\"distance\", \"healthkit_uuid\", \"id\", \"label\", \"link_revision\", \"logged_at\", "
               "\"match_confidence\", \"matched_session_id\", \"planned\", \"status\", \"user_id\"]";
        QTest::newRow("workout status unknown") << QByteArray("undone") << QByteArray(R"([["/workout/status","x"]])")
                                                << "workout.status"
                                                << "snapshot workout status must be planned, done, skipped, auto, or null";
        QTest::newRow("workout label with NUL")
            << QByteArray("undone") << QByteArray(R"([["/workout/label","a\u0000b"]])") << "workout.label"
            << "snapshot label must not contain NUL";
        QTest::newRow("workout snapshot revision past the bound")
            << QByteArray("undone") << QByteArray(R"([["/workout/link_revision",9007199254740992]])")
            << "workout.link_revision" << "snapshot link revision must be a nonnegative safe integer";
        QTest::newRow("workout logged_at without zone")
            << QByteArray("undone") << QByteArray(R"([["/workout/logged_at","2025-03-01T07:30:00"]])")
            << "workout.logged_at" << "snapshot loggedAt must be an offset ISO timestamp";
        QTest::newRow("session date") << QByteArray("undone") << QByteArray(R"([["/session/date","2025-02-30"]])")
                                      << "session.date" << "valid YYYY-MM-DD day key required";
        QTest::newRow("session type") << QByteArray("undone") << QByteArray(R"([["/session/type","sprint"]])")
                                      << "session.type" << "snapshot session type must be a known plan type or null";
        QTest::newRow("session status") << QByteArray("undone") << QByteArray(R"([["/session/status","auto"]])")
                                        << "session.status"
                                        << "snapshot session status must be planned, done, skipped, or null";
        QTest::newRow("session snapshot revision -1")
            << QByteArray("undone") << QByteArray(R"([["/session/link_revision",-1]])") << "session.link_revision"
            << "snapshot link revision must be a nonnegative safe integer";
        QTest::newRow("null snapshot id") << QByteArray("undone") << QByteArray(R"([["/session/id",null]])")
                                          << "session.id" << "null value";
    }
    void decoding()
    {
        QFETCH(QByteArray, base);
        QFETCH(QByteArray, edits);
        QFETCH(QString, path);
        QFETCH(QString, message);
        const json answer = answerAfter(base, edits);
        const auto decoded = WorkoutPlanLinkResult::fromJson(answer);
        if (message.isEmpty()) {
            QVERIFY2(decoded, decoded ? "" : qPrintable(decoded.error().description()));
            QVERIFY(!decoded->violatesOutcomeInvariants());
            const auto written = decoded->toJson();
            QVERIFY(written);
            QCOMPARE_AS_JSON(*written, answer);
            return;
        }
        QVERIFY(!decoded);
        QCOMPARE(decoded.error().path, path);
        QCOMPARE(decoded.error().message, message);
    }

    void snapshotsDecodeOnTheirOwnWithLooserRules()
    {
        json workout = workoutJson();
        workout["match_confidence"] = nullptr;
        QVERIFY(WorkoutPlanLinkWorkoutSnapshot::fromJson(workout));
        workout["match_confidence"] = 1.5;
        workout["label"] = std::string(201, 'x');
        const auto loose = WorkoutPlanLinkWorkoutSnapshot::fromJson(workout);
        QVERIFY(loose && loose->isValid());

        // A long label is fine in an undone answer, not in a linked one.
        QVERIFY(WorkoutPlanLinkResult::fromJson(answerAfter("undone", R"([["/workout/label","x"]])")));
        json longLabel = answerAfter("undone", {});
        longLabel["workout"]["label"] = std::string(201, 'x');
        QVERIFY(WorkoutPlanLinkResult::fromJson(longLabel));
        longLabel["outcome"] = "linked";
        const auto refused = WorkoutPlanLinkResult::fromJson(longLabel);
        QVERIFY(!refused);
        QCOMPARE(refused.error().message, invariants + "linked");
    }

    void encodingRefusesWhatDecodingRefuses()
    {
        auto result = *WorkoutPlanLinkResult::fromJson(linkedJson());
        result.workoutRevision = 7;
        const auto refused = result.toJson();
        QVERIFY(!refused);
        QCOMPARE(refused.error().message, invariants + "linked");
        QCOMPARE_AS_JSON(refused.error().value["workout_revision"], json(7));

        QCOMPARE(WorkoutPlanLinkResult::make(result.outcome, result.operationId, result.workoutId, result.sessionId,
                                             result.workoutRevision, result.sessionRevision, result.workout,
                                             result.session)
                     .error(),
                 WorkoutPlanLinkResultError::inconsistent);
        QVERIFY(WorkoutPlanLinkResult::make(WorkoutPlanLinkOutcome::uncertain, std::nullopt, std::nullopt,
                                            std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt));

        auto workout = *WorkoutPlanLinkWorkoutSnapshot::fromJson(workoutJson());
        workout.matchConfidence = std::numeric_limits<double>::infinity();
        QCOMPARE(workout.toJson().error().message, QStringLiteral("invalid snapshot match confidence"));
        workout = *WorkoutPlanLinkWorkoutSnapshot::fromJson(workoutJson());
        workout.linkRevision = -1;
        workout.status = QStringLiteral("lost");
        QCOMPARE(workout.toJson().error().message, QStringLiteral("invalid snapshot link revision"));
        workout.linkRevision = 1;
        QCOMPARE(workout.toJson().error().message, QStringLiteral("invalid snapshot workout status"));
        QCOMPARE_AS_JSON(workout.toJson().error().value, json("lost"));

        auto session = *WorkoutPlanLinkSessionSnapshot::fromJson(sessionJson());
        session.type = QStringLiteral("sprint");
        session.date = QStringLiteral("2025-3-1");
        QCOMPARE(session.toJson().error().message, QStringLiteral("invalid snapshot date"));
        session.date = QStringLiteral("2025-03-01");
        QCOMPARE(session.toJson().error().message, QStringLiteral("invalid snapshot session type"));
    }

    // Acceptance for the link request (revisions 4 and 9, label "Tempo run",
    // confidence 0.8, day 2025-03-01) and for an operation request of the same
    // operation and owner.
    void acceptance_data()
    {
        QTest::addColumn<QByteArray>("base");
        QTest::addColumn<QByteArray>("edits");
        QTest::addColumn<QByteArray>("requestEdit");
        QTest::addColumn<bool>("answersLink");
        QTest::addColumn<bool>("answersOperation");

        QTest::newRow("the expected link") << QByteArray("linked") << QByteArray() << QByteArray() << true << true;
        QTest::newRow("revisions not raised")
            << QByteArray("linked")
            << QByteArray(R"([["/workout_revision",4],["/workout/link_revision",4],["/session_revision",9],["/session/link_revision",9]])")
            << QByteArray() << false << true;
        QTest::newRow("session revision raised by two")
            << QByteArray("linked") << QByteArray(R"([["/session_revision",11],["/session/link_revision",11]])")
            << QByteArray() << false << true;
        QTest::newRow("another workout")
            << QByteArray("linked")
            << QByteArray(R"([["/workout_id","22222222-3333-4444-8555-666666666666"],["/workout/id","22222222-3333-4444-8555-666666666666"],["/session/workout_id","22222222-3333-4444-8555-666666666666"]])")
            << QByteArray() << false << true;
        QTest::newRow("another operation") << QByteArray("linked")
                                           << QByteArray(R"([["/operation_id","22222222-3333-4444-8555-666666666666"]])")
                                           << QByteArray() << false << false;
        QTest::newRow("another owner's rows")
            << QByteArray("linked")
            << QByteArray(R"([["/workout/user_id","22222222-3333-4444-8555-666666666666"],["/session/user_id","22222222-3333-4444-8555-666666666666"]])")
            << QByteArray() << false << false;
        QTest::newRow("another owner's workout, undone")
            << QByteArray("undone")
            << QByteArray(R"([["/workout/user_id","22222222-3333-4444-8555-666666666666"],["/session",null],["/session_revision",null]])")
            << QByteArray() << false << false;
        QTest::newRow("workout without label, request with one")
            << QByteArray("linked") << QByteArray(R"([["/workout/label",null]])") << QByteArray() << false << true;
        QTest::newRow("workout without label, request without")
            << QByteArray("linked") << QByteArray(R"([["/workout/label",null]])") << QByteArray("no label") << true
            << true;
        QTest::newRow("label echoed in another normal form")
            << QByteArray("linked") << QByteArray(R"([["/workout/label","Cafe\u0301"]])") << QByteArray("cafe")
            << true << true;
        QTest::newRow("another label") << QByteArray("linked") << QByteArray(R"([["/workout/label","Easy run"]])")
                                       << QByteArray() << false << true;
        QTest::newRow("another confidence") << QByteArray("linked")
                                            << QByteArray(R"([["/workout/match_confidence",0.7]])") << QByteArray()
                                            << false << true;
        QTest::newRow("another day") << QByteArray("linked") << QByteArray(R"([["/session/date","2025-03-02"]])")
                                     << QByteArray() << false << true;
        QTest::newRow("a request that breaks a rule") << QByteArray("linked") << QByteArray()
                                                      << QByteArray("bad label") << false << true;
        QTest::newRow("uncertain without operation id")
            << QByteArray("uncertain") << QByteArray() << QByteArray() << true << true;
        QTest::newRow("changed") << QByteArray("changed") << QByteArray() << QByteArray() << true << true;
        QTest::newRow("undone without snapshots")
            << QByteArray("undone")
            << QByteArray(R"([["/workout",null],["/session",null],["/workout_revision",null],["/session_revision",null]])")
            << QByteArray() << true << true;
        QTest::newRow("undone for another session")
            << QByteArray("undone")
            << QByteArray(R"([["/session_id","22222222-3333-4444-8555-666666666666"],["/session",null],["/session_revision",null]])")
            << QByteArray() << false << true;
    }
    void acceptance()
    {
        QFETCH(QByteArray, base);
        QFETCH(QByteArray, edits);
        QFETCH(QByteArray, requestEdit);
        QFETCH(bool, answersLink);
        QFETCH(bool, answersOperation);

        const auto result = WorkoutPlanLinkResult::fromJson(answerAfter(base, edits));
        QVERIFY2(result, result ? "" : qPrintable(result.error().description()));
        auto request = linkRequest();
        if (requestEdit == "no label")
            request.label.reset();
        else if (requestEdit == "cafe")
            request.label = QStringLiteral("Caf\u00e9");
        else if (requestEdit == "bad label")
            request.label = QString(201, QLatin1Char('x'));
        QCOMPARE(result->answers(request), answersLink);
        QCOMPARE(result->answers(WorkoutPlanLinkOperationRequest{uuid(kOperation), uuid(kOwner)}), answersOperation);
    }

    void operationAcceptanceNeedsTheOwnerAndTheOperation()
    {
        const auto result = *WorkoutPlanLinkResult::fromJson(linkedJson());
        QVERIFY(!result.answers(WorkoutPlanLinkOperationRequest{uuid(kOperation), uuid(kOther)}));
        QVERIFY(!result.answers(WorkoutPlanLinkOperationRequest{uuid(kOther), uuid(kOwner)}));
        // An inconsistent result is refused by both checks, whatever else fits.
        auto broken = result;
        broken.workout->planned = true;
        QVERIFY(broken.violatesOutcomeInvariants());
        QVERIFY(!broken.answers(WorkoutPlanLinkOperationRequest{uuid(kOperation), uuid(kOwner)}));
        QVERIFY(!broken.answers(linkRequest()));
    }

    void resultsCompareAndHashByField()
    {
        const auto a = *WorkoutPlanLinkResult::fromJson(linkedJson());
        auto b = a;
        QCOMPARE(a, b);
        QCOMPARE(qHash(a), qHash(b));
        b.session->type.reset();
        QVERIFY(!(a == b));
        QVERIFY(qHash(a) != qHash(b));
    }
};

QTEST_GUILESS_MAIN(WorkoutPlanLinkResultTest)
#include "tst_workoutplanlink_result.moc"
