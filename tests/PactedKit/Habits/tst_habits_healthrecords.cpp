#include "PactedKit/Habits/HabitHealthRecords.h"

#include <QtTest/QTest>

#include <limits>

using namespace pacted;
using namespace pacted::HabitHealthChecks;

namespace {

const char *habitID = "6B1F0C2A-9E52-4D7A-8C1B-3F2E4D5A6B7C";
const char *ownerID = "0D3C2B1A-1111-4222-8333-944455556666";
const char *receiptID = "AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE";

nlohmann::json ruleJson()
{
    return {{"habit_id", habitID},           {"user_id", ownerID},     {"metric", "asleep_min"},
            {"threshold", 420},              {"enabled", true},        {"revision", 3},
            {"enabled_at", "2024-05-01T08:30:00Z"}, {"timezone", "Europe/Berlin"}, {"first_weekday", 2},
            {"updated_at", "2024-05-02T08:30:00.125+02:00"}};
}

nlohmann::json receiptJson()
{
    return {{"id", receiptID},
            {"habit_id", habitID},
            {"user_id", ownerID},
            {"date", "2024-05-01"},
            {"rule_revision", 3},
            {"source_revision", habitID},
            {"observed_at", "2024-05-01T08:30:00Z"},
            {"metric", "workout_min"},
            {"value", 0},
            {"threshold", 30},
            {"outcome", "applied"},
            {"updated_at", "2024-05-01T08:30:00Z"},
            {"timezone", nullptr}};
}

nlohmann::json wireJson(const std::string &date = "2024-05-01")
{
    return {{"metric", "active_kcal"}, {"date", date}, {"value", 512.5}, {"observed_at", "2024-05-01T20:00:00Z"},
            {"period_end", "2024-05-01T19:00:00Z"}, {"timezone", "UTC"}};
}

} // namespace

class TestHabitsHealthRecords : public QObject
{
    Q_OBJECT
private slots:
    void dayKeys_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("leap day") << "2024-02-29" << true;
        QTest::newRow("common year") << "2023-02-29" << false;
        QTest::newRow("31 April") << "2024-04-31" << false;
        QTest::newRow("month 13") << "2024-13-01" << false;
        QTest::newRow("month 0") << "2024-00-10" << false;
        QTest::newRow("nine bytes") << "2024-2-29" << false;
    }
    void dayKeys()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(isCalendarDayKey(text), valid);
    }
    void timestamps_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("Z") << "2024-05-01T08:30:00Z" << true;
        QTest::newRow("no seconds") << "2024-05-01T08:30Z" << true;
        QTest::newRow("fraction and colon offset") << "2024-05-01T08:30:00.125+02:00" << true;
        QTest::newRow("negative offset without colon") << "2024-05-01T08:30:00-0530" << true;
        QTest::newRow("plus-sign hour") << "2024-05-01T+8:30:00Z" << true;
        QTest::newRow("non-ASCII fraction digits") << QStringLiteral("2024-05-01T08:30:00.\u0661\u0662Z") << true;
        QTest::newRow("no T") << "2024-05-01 08:30:00Z" << false;
        QTest::newRow("lower-case t") << "2024-05-01t08:30:00Z" << false;
        QTest::newRow("lower-case z") << "2024-05-01T08:30:00z" << false;
        QTest::newRow("no zone") << "2024-05-01T08:30:00" << false;
        QTest::newRow("hour 24") << "2024-05-01T24:00:00Z" << false;
        QTest::newRow("minute 60") << "2024-05-01T08:60:00Z" << false;
        QTest::newRow("second 60") << "2024-05-01T08:30:60Z" << false;
        QTest::newRow("empty fraction") << "2024-05-01T08:30:00.Z" << false;
        QTest::newRow("short zone hour") << "2024-05-01T08:30:00+2:00" << false;
        QTest::newRow("trailing colon zone") << "2024-05-01T08:30:00+0200:" << false;
        QTest::newRow("zone hour 24") << "2024-05-01T08:30:00+24:00" << false;
        QTest::newRow("minus-sign hour") << "2024-05-01T-8:30:00Z" << false;
        QTest::newRow("impossible day") << "2024-02-30T08:30:00Z" << false;
    }
    void timestamps()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(isOffsetISOTimestamp(text), valid);
    }
    void numbersAndZones()
    {
        QVERIFY(!isFinitePositiveNumber(0));
        QVERIFY(isFinitePositiveNumber(std::numeric_limits<double>::denorm_min()));
        QVERIFY(isFiniteNonnegativeNumber(0) && isFiniteNonnegativeNumber(-0.0));
        QVERIFY(!isFiniteNonnegativeNumber(std::numeric_limits<double>::infinity()));
        QVERIFY(!isFinitePositiveNumber(std::numeric_limits<double>::quiet_NaN()));
        QVERIFY(isPositiveSafeInteger(9007199254740991LL) && !isPositiveSafeInteger(9007199254740992LL));
        QVERIFY(isNonnegativeSafeInteger(0) && !isPositiveSafeInteger(0) && !isNonnegativeSafeInteger(-1));
        QVERIFY(isIANATimezone("UTC") && isIANATimezone("GMT") && isIANATimezone("Europe/Berlin"));
        QVERIFY(isIANATimezone("Etc/GMT+5"));
        QVERIFY(!isIANATimezone("EST"));
        QVERIFY(!isIANATimezone("Nowhere/Special"));
        QVERIFY(!isIANATimezone(""));
    }
    void keySets()
    {
        auto extra = ruleJson();
        extra["note"] = "x";
        auto missing = ruleJson();
        missing.erase("updated_at");
        missing["threshold"] = 0; // the key-set check comes before any field
        for (const auto &json : {extra, missing}) {
            const auto decoded = HabitHealthRule::fromJson(json);
            QVERIFY(!decoded);
            QVERIFY(decoded.error().message.startsWith("expected keys [\"enabled\", \"enabled_at\", \"first_weekday\""));
        }
        QCOMPARE(UndoHabitHealthCheckinRequest::fromJson({{"p_receipt_id", receiptID}, {"a", 1}}).error().message,
                 QStringLiteral("expected keys [\"p_expected_owner_id\", \"p_receipt_id\"] found [\"a\", \"p_receipt_id\"]"));
        // A null value still counts as a present key; the field then refuses it.
        auto nulled = ruleJson();
        nulled["threshold"] = nullptr;
        QCOMPARE(HabitHealthRule::fromJson(nulled).error().path, QStringLiteral("threshold"));
    }
    void ruleRoundTrip()
    {
        const auto rule = HabitHealthRule::fromJson(ruleJson());
        QVERIFY2(rule, qPrintable(rule ? QString() : rule.error().description()));
        QCOMPARE(rule->firstWeekday, 2);
        const auto encoded = rule->toJson();
        QVERIFY(encoded);
        QCOMPARE(*HabitHealthRule::fromJson(*encoded), *rule);
    }
    void ruleRefusals_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("bad"); // JSON text
        QTest::addColumn<QString>("readMessage");
        QTest::addColumn<QString>("writeMessage");
        QTest::newRow("threshold 0") << "threshold" << "0" << "finite positive number required"
                                     << "finite positive number required";
        QTest::newRow("revision 0") << "revision" << "0" << "positive safe integer required"
                                    << "positive safe integer revision required";
        QTest::newRow("EST") << "timezone" << "\"EST\"" << "IANA timezone required"
                             << "rule timezone, weekday, or timestamp invalid";
        QTest::newRow("weekday 8") << "first_weekday" << "8" << "first_weekday must be 1...7"
                                   << "rule timezone, weekday, or timestamp invalid";
        QTest::newRow("zoneless time") << "enabled_at" << "\"2024-05-01T08:30:00\"" << "offset ISO timestamp required"
                                       << "rule timezone, weekday, or timestamp invalid";
    }
    void ruleRefusals()
    {
        QFETCH(QString, key);
        QFETCH(QString, bad);
        QFETCH(QString, readMessage);
        QFETCH(QString, writeMessage);
        auto json = ruleJson();
        json[key.toStdString()] = nlohmann::json::parse(bad.toStdString());
        const auto decoded = HabitHealthRule::fromJson(json);
        QVERIFY(!decoded);
        QCOMPARE(decoded.error().message, readMessage);
        QCOMPARE(decoded.error().path, key);

        auto rule = *HabitHealthRule::fromJson(ruleJson());
        if (key == "threshold")
            rule.threshold = 0;
        else if (key == "revision")
            rule.revision = 0;
        else if (key == "timezone")
            rule.timezone = "EST";
        else if (key == "first_weekday")
            rule.firstWeekday = 8;
        else
            rule.enabledAt = "2024-05-01T08:30:00";
        QCOMPARE(rule.toJson().error().message, writeMessage);
    }
    void firstBadFieldIsReported()
    {
        auto json = ruleJson();
        json["first_weekday"] = 8;
        json["threshold"] = 0;
        QCOMPARE(HabitHealthRule::fromJson(json).error().path, QStringLiteral("threshold"));
    }
    void receipts()
    {
        const auto receipt = HabitHealthReceipt::fromJson(receiptJson());
        QVERIFY(receipt);
        QVERIFY(!receipt->timezone);
        QCOMPARE(receipt->value, 0.0);
        QVERIFY((*receipt->toJson())["timezone"].is_null());
        QCOMPARE(*HabitHealthReceipt::fromJson(*receipt->toJson()), *receipt);

        auto noKey = receiptJson();
        noKey.erase("timezone");
        QVERIFY(HabitHealthReceipt::fromJson(noKey).error().message.startsWith("expected keys"));
        for (const char *zone : {"Nowhere/Special", "EST"}) {
            auto bad = receiptJson();
            bad["timezone"] = zone;
            QCOMPARE(HabitHealthReceipt::fromJson(bad).error().message, QStringLiteral("receipt timezone invalid"));
        }
        auto capital = receiptJson();
        capital["outcome"] = "Applied";
        QVERIFY(!HabitHealthReceipt::fromJson(capital));

        auto bad = *receipt;
        bad.date = "2024-02-30";
        QCOMPARE(bad.toJson().error().message, QStringLiteral("receipt date or revision invalid"));
        bad = *receipt;
        bad.updatedAt = "yesterday";
        QCOMPARE(bad.toJson().error().message, QStringLiteral("receipt timestamp invalid"));
        bad = *receipt;
        bad.timezone = "EST";
        QCOMPARE(bad.toJson().error().message, QStringLiteral("receipt timezone invalid"));
    }
    void observations()
    {
        const auto wire = HabitHealthObservationWire::fromJson(wireJson());
        QVERIFY(wire);
        QCOMPARE(*HabitHealthObservationWire::fromJson(*wire->toJson()), *wire);
        QCOMPARE(HabitHealthObservationWire::fromJson(wireJson("2024-02-30")).error().message,
                 QStringLiteral("valid YYYY-MM-DD day key required"));
        auto badDate = *wire;
        badDate.date = "2024-02-30";
        QCOMPARE(badDate.toJson().error().message, QStringLiteral("valid day key required"));
        auto badZone = *wire;
        badZone.timezone = "EST";
        QCOMPARE(badZone.toJson().error().message, QStringLiteral("observation timezone or timestamp invalid"));
        auto zero = wireJson();
        zero["value"] = 0;
        QVERIFY(HabitHealthObservationWire::fromJson(zero));

        auto full = wireJson();
        full["user_id"] = ownerID;
        full["revision"] = receiptID;
        const auto observation = HabitHealthObservation::fromJson(full);
        QVERIFY(observation);
        QCOMPARE(*HabitHealthObservation::fromJson(*observation->toJson()), *observation);
    }
    void overlay()
    {
        QVERIFY(!HabitHealthLogReceiptOverlay::fromJson({{"date", "2024-05-01"}})->healthReceiptId);
        QVERIFY(!HabitHealthLogReceiptOverlay::fromJson({{"health_receipt_id", nullptr}})->healthReceiptId);
        QCOMPARE(HabitHealthLogReceiptOverlay::fromJson({{"health_receipt_id", receiptID}, {"done", true}})->healthReceiptId,
                 std::optional<QUuid>(QUuid::fromString(QLatin1String(receiptID))));
    }
    void ruleWrites()
    {
        PutHabitHealthRuleRequest request{QUuid::fromString(QLatin1String(habitID)), HabitHealthMetric::asleepMin, 420, true,
                                          "GMT", 7, 0, QUuid::fromString(QLatin1String(ownerID))};
        const auto encoded = request.toJson();
        QVERIFY(encoded);
        QCOMPARE((*encoded)["p_expected_revision"].get<qint64>(), 0);
        QCOMPARE(*PutHabitHealthRuleRequest::fromJson(*encoded), request);

        auto bad = request;
        bad.expectedRevision = -1;
        QCOMPARE(bad.toJson().error().message, QStringLiteral("put rule fence or timezone invalid"));
        auto badJson = *encoded;
        badJson["p_expected_revision"] = -1;
        QCOMPARE(PutHabitHealthRuleRequest::fromJson(badJson).error().message, QStringLiteral("nonnegative safe integer required"));
        bad = request;
        bad.firstWeekday = 0;
        QCOMPARE(bad.toJson().error().message, QStringLiteral("put rule fence or timezone invalid"));
        bad.threshold = 0;
        QCOMPARE(bad.toJson().error().message, QStringLiteral("finite positive number required"));
    }
    void batches()
    {
        const auto element = *HabitHealthObservationWire::fromJson(wireJson());
        PublishHabitHealthObservationsRequest batch{std::vector<HabitHealthObservationWire>(28, element),
                                                    QUuid::fromString(QLatin1String(ownerID))};
        const auto encoded = batch.toJson();
        QVERIFY(encoded);
        QCOMPARE(*PublishHabitHealthObservationsRequest::fromJson(*encoded), batch);
        auto tooMany = *encoded;
        tooMany["p_observations"].push_back(wireJson());
        QCOMPARE(PublishHabitHealthObservationsRequest::fromJson(tooMany).error().message,
                 QStringLiteral("observation batch exceeds 28"));
        batch.observations.push_back(element);
        QCOMPARE(batch.toJson().error().message, QStringLiteral("observation batch exceeds 28"));
        batch.observations = {element};
        batch.observations[0].date = "2024-1-01";
        QCOMPARE(batch.toJson().error().message, QStringLiteral("valid day key required"));
        batch.observations.clear();
        QVERIFY(batch.toJson());
        auto third = *batch.toJson();
        third["p_extra"] = 1;
        QVERIFY(PublishHabitHealthObservationsRequest::fromJson(third).error().message.startsWith("expected keys"));
    }
    void evaluationCounts()
    {
        EvaluateHabitHealthResult result{3, 1, 1, 1};
        QCOMPARE(*EvaluateHabitHealthResult::fromJson(*result.toJson()), result);
        result.corrected = -1;
        QCOMPARE(result.toJson().error().message, QStringLiteral("evaluate counts must be nonnegative safe integers"));
        const nlohmann::json negative{{"evaluated", 1}, {"applied", 0}, {"corrected", -1}, {"suppressed", 0}};
        const auto decoded = EvaluateHabitHealthResult::fromJson(negative);
        QCOMPARE(decoded.error().message, QStringLiteral("nonnegative safe integer required"));
        QCOMPARE(decoded.error().path, QStringLiteral("corrected"));
    }
};

QTEST_GUILESS_MAIN(TestHabitsHealthRecords)
#include "tst_habits_healthrecords.moc"
