// The workout link requests: field rules, strict decoding and refusing encoding.

#include "PactedKit/Records/WorkoutPlanLink.h"

#include "tests/support/JsonCompare.h"

#include <QtTest/QTest>

#include <cmath>
#include <limits>

using namespace pacted;
using E = WorkoutPlanLinkRequestError;

Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<WorkoutPlanLinkRequestError>)


namespace {

const QUuid kOperation = QUuid::fromString(QStringLiteral("0f0e0d0c-0b0a-4909-8807-060504030201"));
const QUuid kOwner = QUuid::fromString(QStringLiteral("11111111-2222-4333-8444-555555555555"));
const QUuid kWorkout = QUuid::fromString(QStringLiteral("aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee"));
const QUuid kSession = QUuid::fromString(QStringLiteral("99999999-8888-4777-8666-555555555555"));

LinkRecordedWorkoutRequest validRequest()
{
    return LinkRecordedWorkoutRequest{kOperation, QStringLiteral("2025-03-01T07:30:00Z"), kOwner, kWorkout, kSession,
                                      4, 9, QStringLiteral("2025-03-01"), QStringLiteral("Europe/Berlin"),
                                      QStringLiteral("Tempo run"), 0.8, true};
}

nlohmann::json validJson()
{
    return {{"p_operation_id", "0F0E0D0C-0B0A-4909-8807-060504030201"},
            {"p_requested_at", "2025-03-01T07:30:00Z"},
            {"p_expected_owner_id", "11111111-2222-4333-8444-555555555555"},
            {"p_workout_id", "AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE"},
            {"p_session_id", "99999999-8888-4777-8666-555555555555"},
            {"p_expected_workout_revision", 4},
            {"p_expected_session_revision", 9},
            {"p_expected_session_date", "2025-03-01"},
            {"p_time_zone", "Europe/Berlin"},
            {"p_label", "Tempo run"},
            {"p_match_confidence", 0.8},
            {"p_confirmed", true}};
}

// "e" followed by a combining acute accent, `count` times: one visible letter, two scalars.
QString combining(int count)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += QStringLiteral("e\u0301");
    return text;
}

} // namespace

class WorkoutPlanLinkRequestTest : public QObject
{
    Q_OBJECT

private slots:
    void timestamps_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("utc") << "2025-03-01T07:30:00Z" << true;
        QTest::newRow("fraction and colon offset") << "2025-03-01T07:30:00.125+01:00" << true;
        QTest::newRow("minutes only, compact offset") << "2025-03-01T07:30-0500" << true;
        QTest::newRow("leap day") << "2024-02-29T23:59:59Z" << true;
        QTest::newRow("no zone") << "2025-03-01T07:30:00" << false;
        QTest::newRow("space for T") << "2025-03-01 07:30:00Z" << false;
        QTest::newRow("hour 24") << "2025-03-01T24:00:00Z" << false;
        QTest::newRow("minute 60") << "2025-03-01T07:60:00Z" << false;
        QTest::newRow("second 60") << "2025-03-01T07:30:60Z" << false;
        QTest::newRow("fraction without digits") << "2025-03-01T07:30:00.Z" << false;
        QTest::newRow("offset hour 24") << "2025-03-01T07:30:00+24:00" << false;
        QTest::newRow("offset minute 60") << "2025-03-01T07:30:00+01:60" << false;
        QTest::newRow("short offset") << "2025-03-01T07:30:00+01" << false;
        QTest::newRow("not a real day") << "2025-02-29T07:30:00Z" << false;
        QTest::newRow("lower-case z") << "2025-03-01T07:30:00z" << false;
        QTest::newRow("two Ts") << "2025-03-01T07:30:00ZT" << false;
        QTest::newRow("trailing line break") << "2025-03-01T07:30:00Z\n" << false;
        QTest::newRow("Arabic-Indic digits") << "2025-03-01T\u0660\u0667:30:00Z" << false;
    }
    void timestamps()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(WorkoutPlanLinkRules::isOffsetISOTimestamp(text), valid);
    }

    void dayKeysAndTimeZones_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("dayKey");
        QTest::addColumn<bool>("timeZone");
        QTest::newRow("leap day") << "2024-02-29" << true << false;
        QTest::newRow("common-year 29 February") << "2025-02-29" << false << false;
        QTest::newRow("month 13") << "2025-13-01" << false << false;
        QTest::newRow("31 April") << "2025-04-31" << false << false;
        QTest::newRow("one-digit month") << "2025-3-01x" << false << false;
        QTest::newRow("year 0") << "0000-01-01" << false << false;
        QTest::newRow("full-width digit") << "2025-03-0\uFF11" << false << false;
        QTest::newRow("UTC") << "UTC" << false << true;
        QTest::newRow("New York") << "America/New_York" << false << true;
        QTest::newRow("Berlin") << "Europe/Berlin" << false << true;
        QTest::newRow("CET is known but not an area name") << "CET" << false << false;
        QTest::newRow("EST") << "EST" << false << false;
        QTest::newRow("unknown area") << "Mars/Olympus_Mons" << false << false;
        QTest::newRow("empty") << "" << false << false;
    }
    void dayKeysAndTimeZones()
    {
        QFETCH(QString, text);
        QFETCH(bool, dayKey);
        QFETCH(bool, timeZone);
        QCOMPARE(WorkoutPlanLinkRules::isDayKey(text), dayKey);
        QCOMPARE(WorkoutPlanLinkRules::isIANATimeZone(text), timeZone);
    }

    // Each row breaks the valid request in one or two ways; construction reports the
    // first rule broken, decoding the key and text of the first rule it meets.
    void rules_data()
    {
        QTest::addColumn<QString>("requestedAt");
        QTest::addColumn<qint64>("workoutRevision");
        QTest::addColumn<qint64>("sessionRevision");
        QTest::addColumn<QString>("timeZone");
        QTest::addColumn<std::optional<QString>>("label");
        QTest::addColumn<double>("confidence");
        QTest::addColumn<std::optional<E>>("error");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("message");

        const QString at = QStringLiteral("2025-03-01T07:30:00Z");
        const QString zone = QStringLiteral("Europe/Berlin");
        const std::optional<QString> label = QStringLiteral("Tempo run");
        const qint64 top = 9007199254740990;
        const QString workoutText =
            QStringLiteral("expected workout revision must be a nonnegative, incrementable safe integer");
        const QString sessionText =
            QStringLiteral("expected session revision must be a nonnegative, incrementable safe integer");
        const QString labelText = QStringLiteral("label must be <= 200 Unicode scalars with no NUL");
        const QString confidenceText = QStringLiteral("match confidence must be finite in [0, 1]");
        const std::optional<E> none;

        QTest::newRow("valid") << at << qint64(4) << qint64(9) << zone << label << 0.8 << none << "" << "";
        QTest::newRow("largest revisions") << at << top << top << zone << label << 1.0 << none << "" << "";
        QTest::newRow("workout revision one above")
            << at << top + 1 << qint64(0) << zone << label << 0.5 << std::optional(E::invalidRevision)
            << "p_expected_workout_revision" << workoutText;
        QTest::newRow("session revision -1") << at << qint64(0) << qint64(-1) << zone << label << 0.5
                                             << std::optional(E::invalidRevision) << "p_expected_session_revision"
                                             << sessionText;
        QTest::newRow("both revisions out of range: the workout's is named")
            << at << qint64(-1) << top + 1 << zone << label << 0.5 << std::optional(E::invalidRevision)
            << "p_expected_workout_revision" << workoutText;
        QTest::newRow("timestamp and label bad: the timestamp first")
            << "2025-03-01T07:30:00" << qint64(0) << qint64(0) << zone << std::optional(QString(201, QLatin1Char('x')))
            << 0.5 << std::optional(E::invalidTimestamp) << "p_requested_at" << "offset ISO timestamp required";
        QTest::newRow("time zone abbreviation") << at << qint64(0) << qint64(0) << "CET" << label << 0.5
                                                << std::optional(E::invalidTimeZone) << "p_time_zone"
                                                << "IANA timezone required";
        QTest::newRow("label of 200 scalars") << at << qint64(0) << qint64(0) << zone
                                              << std::optional(QString(200, QLatin1Char('x'))) << 0.5 << none << ""
                                              << "";
        QTest::newRow("label of 201 scalars") << at << qint64(0) << qint64(0) << zone
                                              << std::optional(QString(201, QLatin1Char('x'))) << 0.5
                                              << std::optional(E::invalidLabel) << "p_label" << labelText;
        QTest::newRow("100 accented letters are 200 scalars")
            << at << qint64(0) << qint64(0) << zone << std::optional(combining(100)) << 0.5 << none << "" << "";
        QTest::newRow("150 visible letters taking 201 scalars")
            << at << qint64(0) << qint64(0) << zone << std::optional(combining(51) + QString(99, QLatin1Char('x')))
            << 0.5 << std::optional(E::invalidLabel) << "p_label" << labelText;
        QTest::newRow("emoji count once each") << at << qint64(0) << qint64(0) << zone
                                               << std::optional(QString(QStringLiteral("\U0001F3C3")).repeated(200))
                                               << 0.5 << none << "" << "";
        QTest::newRow("label with NUL") << at << qint64(0) << qint64(0) << zone
                                        << std::optional(QStringLiteral("run") + QChar(0)) << 0.5
                                        << std::optional(E::invalidLabel) << "p_label" << labelText;
        QTest::newRow("empty label") << at << qint64(0) << qint64(0) << zone << std::optional(QString()) << 0.5
                                     << none << "" << "";
        QTest::newRow("no label") << at << qint64(0) << qint64(0) << zone << std::optional<QString>() << 0.5 << none
                                  << "" << "";
        QTest::newRow("confidence -0") << at << qint64(0) << qint64(0) << zone << label << -0.0 << none << "" << "";
        QTest::newRow("confidence above 1") << at << qint64(0) << qint64(0) << zone << label << 1.0000001
                                            << std::optional(E::invalidConfidence) << "p_match_confidence"
                                            << confidenceText;
        QTest::newRow("confidence below 0") << at << qint64(0) << qint64(0) << zone << label << -0.01
                                            << std::optional(E::invalidConfidence) << "p_match_confidence"
                                            << confidenceText;
    }
    void rules()
    {
        QFETCH(QString, requestedAt);
        QFETCH(qint64, workoutRevision);
        QFETCH(qint64, sessionRevision);
        QFETCH(QString, timeZone);
        QFETCH(std::optional<QString>, label);
        QFETCH(double, confidence);
        QFETCH(std::optional<E>, error);
        QFETCH(QString, path);
        QFETCH(QString, message);

        const auto made = LinkRecordedWorkoutRequest::make(kOperation, requestedAt, kOwner, kWorkout, kSession,
                                                           workoutRevision, sessionRevision,
                                                           QStringLiteral("2025-03-01"), timeZone, label, confidence,
                                                           true);
        QCOMPARE(made.has_value(), !error);
        if (error)
            QCOMPARE(made.error(), *error);

        nlohmann::json json = validJson();
        json["p_requested_at"] = wire::toUtf8(requestedAt);
        json["p_expected_workout_revision"] = workoutRevision;
        json["p_expected_session_revision"] = sessionRevision;
        json["p_time_zone"] = wire::toUtf8(timeZone);
        json["p_label"] = label ? nlohmann::json(wire::toUtf8(*label)) : nlohmann::json(nullptr);
        json["p_match_confidence"] = confidence;
        const auto decoded = LinkRecordedWorkoutRequest::fromJson(json);
        QCOMPARE(decoded.has_value(), !error);
        if (error) {
            QCOMPARE(decoded.error().path, path);
            QCOMPARE(decoded.error().message, message);
        } else {
            QVERIFY(*decoded == *made);
        }
    }

    void nonFiniteConfidenceIsRefused()
    {
        for (const double value : {std::nan(""), std::numeric_limits<double>::infinity(),
                                   -std::numeric_limits<double>::infinity()}) {
            auto request = validRequest();
            request.matchConfidence = value;
            QCOMPARE(request.brokenRule(), std::optional(E::invalidConfidence));
            const auto encoded = request.toJson();
            QVERIFY(!encoded);
            QCOMPARE(encoded.error().message, QStringLiteral("invalid matchConfidence"));
        }
    }

    void decodingChecksTheKeySetFirst_data()
    {
        QTest::addColumn<QByteArray>("edit");
        QTest::addColumn<QString>("message");
        const QString expected = QStringLiteral(
            "[\"p_confirmed\", \"p_expected_owner_id\", \"p_expected_session_date\", \"p_expected_session_revision\", "
            "\"p_expected_workout_revision\", \"p_label\", \"p_match_confidence\", \"p_operation_id\", "
            "\"p_requested_at\", \"p_session_id\", \"p_time_zone\", \"p_workout_id\"]");
        QTest::newRow("a thirteenth key")
            << QByteArray("extra")
            << QStringLiteral("expected keys ") + expected + QStringLiteral(
                   " found [\"p_confirmed\", \"p_expected_owner_id\", \"p_expected_session_date\", "
                   "\"p_expected_session_revision\", \"p_expected_workout_revision\", \"p_extra\", \"p_label\", "
                   "\"p_match_confidence\", \"p_operation_id\", \"p_requested_at\", \"p_session_id\", "
                   "\"p_time_zone\", \"p_workout_id\"]");
        QTest::newRow("no p_label")
            << QByteArray("drop label")
            << QStringLiteral("expected keys ") + expected + QStringLiteral(
                   " found [\"p_confirmed\", \"p_expected_owner_id\", \"p_expected_session_date\", "
                   "\"p_expected_session_revision\", \"p_expected_workout_revision\", \"p_match_confidence\", "
                   "\"p_operation_id\", \"p_requested_at\", \"p_session_id\", \"p_time_zone\", \"p_workout_id\"]");
    }
    void decodingChecksTheKeySetFirst()
    {
        QFETCH(QByteArray, edit);
        QFETCH(QString, message);
        nlohmann::json json = validJson();
        // An invalid timestamp as well: the key set is looked at before any value.
        json["p_requested_at"] = "yesterday";
        if (edit == "extra")
            json["p_extra"] = nullptr;
        else
            json.erase("p_label");
        const auto decoded = LinkRecordedWorkoutRequest::fromJson(json);
        QVERIFY(!decoded);
        QCOMPARE(decoded.error().path, QString());
        QCOMPARE(decoded.error().message, message);
    }

    void decodingRefusesWrongTypesAndNulls_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("null operation id") << "p_operation_id" << QByteArray("null");
        QTest::newRow("braced UUID") << "p_workout_id" << QByteArray("\"{aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee}\"");
        QTest::newRow("revision as text") << "p_expected_session_revision" << QByteArray("\"9\"");
        QTest::newRow("fractional revision") << "p_expected_workout_revision" << QByteArray("4.5");
        QTest::newRow("confidence as text") << "p_match_confidence" << QByteArray("\"0.8\"");
        QTest::newRow("confirmed as number") << "p_confirmed" << QByteArray("1");
        QTest::newRow("null confirmed") << "p_confirmed" << QByteArray("null");
        QTest::newRow("label as number") << "p_label" << QByteArray("3");
    }
    void decodingRefusesWrongTypesAndNulls()
    {
        QFETCH(QString, key);
        QFETCH(QByteArray, value);
        nlohmann::json json = validJson();
        json[wire::toUtf8(key)] = nlohmann::json::parse(value.toStdString());
        const auto decoded = LinkRecordedWorkoutRequest::fromJson(json);
        QVERIFY(!decoded);
        QCOMPARE(decoded.error().path, key);
    }

    void decodingStopsAtTheFirstBrokenKey()
    {
        // A bad timestamp ends the decoding before any later key is read, even one of
        // the wrong type.
        nlohmann::json json = validJson();
        json["p_requested_at"] = "2025-03-01T07:30:00";
        json["p_confirmed"] = "yes";
        json["p_session_id"] = 12;
        const auto decoded = LinkRecordedWorkoutRequest::fromJson(json);
        QVERIFY(!decoded);
        QCOMPARE(decoded.error().path, QStringLiteral("p_requested_at"));
        QCOMPARE(decoded.error().message, QStringLiteral("offset ISO timestamp required"));

        // A bad day key is found before a bad time zone, both before the revision rules.
        json = validJson();
        json["p_expected_session_date"] = "2025-02-29";
        json["p_time_zone"] = "EST";
        json["p_expected_workout_revision"] = -1;
        const auto dayFirst = LinkRecordedWorkoutRequest::fromJson(json);
        QVERIFY(!dayFirst);
        QCOMPARE(dayFirst.error().path, QStringLiteral("p_expected_session_date"));
        QCOMPARE(dayFirst.error().message, QStringLiteral("valid YYYY-MM-DD day key required"));
    }

    void aNullLabelIsAbsentAndWrittenAsNull()
    {
        nlohmann::json json = validJson();
        json["p_label"] = nullptr;
        const auto decoded = LinkRecordedWorkoutRequest::fromJson(json);
        QVERIFY(decoded);
        QCOMPARE(decoded->label, std::optional<QString>());
        const auto encoded = decoded->toJson();
        QVERIFY(encoded);
        QVERIFY(encoded->contains("p_label") && (*encoded)["p_label"].is_null());
        QCOMPARE_AS_JSON(*encoded, json);
    }

    void encodingWritesTheTwelveKeys()
    {
        const auto encoded = validRequest().toJson();
        QVERIFY(encoded);
        QCOMPARE_AS_JSON(*encoded, validJson());
        const auto back = LinkRecordedWorkoutRequest::fromJson(*encoded);
        QVERIFY(back && *back == validRequest());
        QCOMPARE(encoded->size(), size_t(WorkoutPlanLinkJSON::linkRequestKeys().size()));
    }

    void encodingRefusesABrokenRule_data()
    {
        QTest::addColumn<int>("rule");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("timestamp") << 0 << "invalid requestedAt timestamp" << QByteArray("\"2025-03-01\"");
        QTest::newRow("session date") << 1 << "invalid expectedSessionDate" << QByteArray("\"2025-02-30\"");
        QTest::newRow("time zone") << 2 << "invalid timeZone" << QByteArray("\"EST\"");
        QTest::newRow("revision: the whole request") << 3 << "invalid expected revision" << QByteArray();
        QTest::newRow("label") << 4 << "invalid label" << QByteArray("\"a\\u0000b\"");
        QTest::newRow("confidence") << 5 << "invalid matchConfidence" << QByteArray("2");
    }
    void encodingRefusesABrokenRule()
    {
        QFETCH(int, rule);
        QFETCH(QString, message);
        QFETCH(QByteArray, value);
        auto request = validRequest();
        switch (rule) {
        case 0: request.requestedAt = QStringLiteral("2025-03-01"); break;
        case 1: request.expectedSessionDate = QStringLiteral("2025-02-30"); break;
        case 2: request.timeZone = QStringLiteral("EST"); break;
        case 3: request.expectedSessionRevision = -5; break;
        case 4: request.label = QStringLiteral("a") + QChar(0) + QStringLiteral("b"); break;
        default: request.matchConfidence = 2; break;
        }
        const auto encoded = request.toJson();
        QVERIFY(!encoded);
        QCOMPARE(encoded.error().message, message);
        if (value.isEmpty()) {
            QCOMPARE_AS_JSON(encoded.error().value["p_expected_session_revision"], nlohmann::json(-5));
            QCOMPARE(encoded.error().value.size(), size_t(12));
        } else {
            QCOMPARE_AS_JSON(encoded.error().value, nlohmann::json::parse(value.toStdString()));
        }
    }

    void equalityIsCanonicalAndNumeric()
    {
        auto composed = validRequest();
        composed.label = QStringLiteral("Caf\u00e9 loop");
        auto decomposed = validRequest();
        decomposed.label = QStringLiteral("Cafe\u0301 loop");
        QVERIFY(composed == decomposed);
        QCOMPARE(qHash(composed), qHash(decomposed));

        auto zero = validRequest();
        zero.matchConfidence = 0.0;
        auto negativeZero = validRequest();
        negativeZero.matchConfidence = -0.0;
        QVERIFY(zero == negativeZero);
        QCOMPARE(qHash(zero), qHash(negativeZero));

        auto nan = validRequest();
        nan.matchConfidence = std::nan("");
        QVERIFY(!(nan == nan));

        auto other = validRequest();
        other.confirmed = false;
        QVERIFY(!(other == validRequest()));
        other = validRequest();
        other.label.reset();
        QVERIFY(!(other == validRequest()));
    }

    void operationRequestCoding()
    {
        const WorkoutPlanLinkOperationRequest request{kOperation, kOwner};
        const nlohmann::json json = request.toJson();
        QCOMPARE_AS_JSON(json, (nlohmann::json{{"p_operation_id", "0F0E0D0C-0B0A-4909-8807-060504030201"},
                                       {"p_expected_owner_id", "11111111-2222-4333-8444-555555555555"}}));
        nlohmann::json lower = json;
        lower["p_operation_id"] = "0f0e0d0c-0b0a-4909-8807-060504030201";
        const auto back = WorkoutPlanLinkOperationRequest::fromJson(lower);
        QVERIFY(back);
        QCOMPARE(*back, request);
        QCOMPARE_AS_JSON(back->toJson(), json);

        nlohmann::json extra = json;
        extra["p_workout_id"] = "aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee";
        const auto refused = WorkoutPlanLinkOperationRequest::fromJson(extra);
        QVERIFY(!refused);
        QCOMPARE(refused.error().message,
                 QStringLiteral("expected keys [\"p_expected_owner_id\", \"p_operation_id\"] found "
                                "[\"p_expected_owner_id\", \"p_operation_id\", \"p_workout_id\"]"));
        QVERIFY(!WorkoutPlanLinkOperationRequest::fromJson(nlohmann::json::array()));
    }
};

QTEST_GUILESS_MAIN(WorkoutPlanLinkRequestTest)
#include "tst_workoutplanlink_request.moc"
