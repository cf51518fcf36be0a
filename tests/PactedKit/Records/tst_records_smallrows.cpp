#include "PactedKit/Records/Meal.h"
#include "PactedKit/Records/NowBrief.h"
#include "PactedKit/Records/UserFact.h"
#include "PactedKit/Records/Workout.h"

#include <QtTest/QTest>

using namespace pacted;
using json = nlohmann::json;

namespace {
const char *kA = "0b3c5a8e-1f2d-4c6b-9a7e-3d2f1e0c9b8a";
const char *kB = "5e4d3c2b-1a09-4f8e-8d7c-6b5a49382716";

json output()
{
    return json{{"kind", "focus"}, {"kicker", "Now"}, {"title", "Write"}, {"why", "because"},
                {"steps", json::array()}, {"valid_minutes", 30}};
}
json brief()
{
    return json{{"user_id", kB}, {"brief", output()}};
}
json meal()
{
    return json{{"id", kA}, {"user_id", kB}, {"name", "Lunch"}, {"logged_at", "2024-05-01T12:00:00Z"}, {"source", "text"}};
}
json workout()
{
    return json{{"id", kA}, {"user_id", kB}, {"name", "Run"}, {"planned", false}};
}
template <class R>
R decoded(const json &row)
{
    auto value = R::fromJson(row);
    if (!value)
        qFatal("did not decode: %s", qPrintable(value.error().description()));
    return *value;
}
template <class R>
void roundTrips(const R &value)
{
    QCOMPARE(decoded<R>(value.toJson()), value);
    QCOMPARE(qHash(decoded<R>(value.toJson())), qHash(value));
}
} // namespace

class TstRecordsSmallRows : public QObject
{
    Q_OBJECT

private slots:
    void nowBriefCoding()
    {
        NowBrief b = decoded<NowBrief>(brief());
        QVERIFY(!b.validUntil && !b.brief.deferReasons);
        QVERIFY(!b.brief.toJson().contains("defer_reasons"));
        json withReasons = brief();
        withReasons["brief"]["defer_reasons"] = json::array();
        withReasons["brief"]["steps"] = json{{{"text", "go"}, {"habit_id", nullptr}}};
        b = decoded<NowBrief>(withReasons);
        QVERIFY(b.brief.deferReasons && b.brief.deferReasons->isEmpty());
        QVERIFY(b.toJson()["brief"]["defer_reasons"] == json::array());
        QCOMPARE(b.brief.steps[0].toJson().size(), size_t(1));
        roundTrips(b);
        json bad = brief();
        bad["brief"].erase("valid_minutes");
        QVERIFY(!NowBrief::fromJson(bad));
        bad = brief();
        bad["brief"].erase("steps");
        QVERIFY(!NowBrief::fromJson(bad));
    }

    void nowBriefFreshness()
    {
        const QTimeZone zone("Europe/Berlin");
        NowBrief b = decoded<NowBrief>(brief());
        const QDateTime noon(QDate(2024, 5, 1), QTime(12, 0), QTimeZone::utc());
        QVERIFY(!b.isFresh(noon, zone));
        b.validUntil = QStringLiteral("soon");
        QVERIFY(!b.isFresh(noon, zone));
        b.validUntil = QStringLiteral("2024-05-01T12:00:00Z");
        QVERIFY(!b.isFresh(noon, zone));
        QVERIFY(b.isFresh(noon.addSecs(-1), zone));
        b.validUntil = QStringLiteral("2024-05-02");
        QVERIFY(b.isFresh(QDateTime(QDate(2024, 5, 1), QTime(21, 59), QTimeZone::utc()), zone));
        QVERIFY(!b.isFresh(QDateTime(QDate(2024, 5, 1), QTime(22, 0), QTimeZone::utc()), zone));
    }

    void userFacts()
    {
        json row{{"id", kA}, {"kind", "preference"}, {"text", "likes tea"}};
        UserFact f = decoded<UserFact>(row);
        QCOMPARE(f.longevityLabel(), QStringLiteral("Long-term"));
        QVERIFY(!f.isPermanent());
        f.longevity = QStringLiteral("Permanent");
        QCOMPARE(f.longevityLabel(), QStringLiteral("Long-term"));
        f.longevity = QStringLiteral("permanent");
        QVERIFY(f.isPermanent());
        QCOMPARE(f.longevityLabel(), QStringLiteral("Always"));
        f.longevity = QStringLiteral("seasonal");
        QCOMPARE(f.longevityLabel(), QStringLiteral("This season"));
        f.longevity = QStringLiteral("ephemeral");
        QCOMPARE(f.longevityLabel(), QStringLiteral("Short-term"));

        row["weight"] = nullptr;
        QVERIFY(!decoded<UserFact>(row).toJson().contains("weight"));
        row["weight"] = "heavy";
        QVERIFY(!UserFact::fromJson(row));

        f.weight = 0.5;
        f.importance = 1;
        f.strength = 2;
        f.expiresAt = QStringLiteral("2025-01-01");
        f.lastAccessedAt = QStringLiteral("2024-01-01");
        const auto ordered = f.toOrderedJson();
        std::vector<std::string> keys;
        for (auto it = ordered.begin(); it != ordered.end(); ++it)
            keys.push_back(it.key());
        QCOMPARE(keys, (std::vector<std::string>{"id", "kind", "text", "weight", "longevity", "importance",
                                                 "strength", "expires_at", "last_accessed_at"}));
        roundTrips(f);
    }

    void moodLogs()
    {
        json row{{"user_id", kB}, {"date", "2024-05-01"}, {"mood", 4}};
        MoodLog a = decoded<MoodLog>(row);
        QVERIFY(!a.toJson().contains("note"));
        MoodLog b = a;
        b.mood = 2;
        QCOMPARE(a.id(), b.id());
        QCOMPARE(a.id(), QStringLiteral("5E4D3C2B-1A09-4F8E-8D7C-6B5A49382716#2024-05-01"));
        QVERIFY(a != b);
        row.erase("mood");
        QVERIFY(!MoodLog::fromJson(row));
    }

    void mealRows()
    {
        json row = meal();
        row["kcal"] = nullptr;
        row["items"] = json{{{"name", "rice"}, {"grams", 150}, {"source", "usda"}}};
        row["classification"] = json::object();
        row["score_breakdown"] = json{{"fiber", 1.5}, {"sugar", -2}};
        row["source"] = "smoothie-bar";
        const Meal m = decoded<Meal>(row);
        QVERIFY(!m.kcal);
        QVERIFY(!(*m.items)[0].fdcId);
        QVERIFY(!m.toJson().contains("kcal"));
        QVERIFY(!m.toJson()["items"][0].contains("fdcId"));
        QVERIFY(m.toJson()["classification"] == json::object());
        roundTrips(m);
        QVERIFY(!Codec<MealLogSource>::decode(json("smoothie-bar")));
        QCOMPARE(*Codec<MealLogSource>::decode(json("repeat")), MealLogSource::repeatMeal);

        for (const char *key : {"logged_at", "source"}) {
            json missing = meal();
            missing.erase(key);
            QVERIFY(!Meal::fromJson(missing));
        }
        json badItem = meal();
        badItem["items"] = json{{{"name", "rice"}, {"source", "usda"}}};
        QVERIFY(!Meal::fromJson(badItem));
        json badBreakdown = meal();
        badBreakdown["score_breakdown"] = json{{"fiber", "x"}};
        QVERIFY(!Meal::fromJson(badBreakdown));

        Meal photo = decoded<Meal>(meal());
        QVERIFY(!photo.photoRenderReference());
        photo.photoUrl = QStringLiteral("https://x");
        QCOMPARE(*photo.photoRenderReference(), QStringLiteral("https://x"));
        photo.photoStoragePath = QString();
        QCOMPARE(*photo.photoRenderReference(), QString());
    }

    void sanitizing()
    {
        using M = MealAnalyzeInput;
        QCOMPARE(*M::sanitized(QStringLiteral("  one\ttwo\n\nthree  "), 500), QStringLiteral("one two three"));
        QVERIFY(!M::sanitized(QStringLiteral(" \t\n "), 500));
        QVERIFY(!M::sanitized(std::nullopt, 500));
        QCOMPARE(*M::sanitized(QStringLiteral("ab cd"), 3), QStringLiteral("ab "));
        QCOMPARE(*M::sanitized(QStringLiteral("wo\x01rd"), 500), QStringLiteral("wo rd"));
        QCOMPARE(*M::sanitized(QStringLiteral("a\u00A0b"), 500), QStringLiteral("a b"));
        QCOMPARE(*M::sanitized(QStringLiteral("x\u200Dy"), 500), QStringLiteral("x y"));
        QCOMPARE(M::sanitized(QString(600, QLatin1Char('x')), M::textMaxCharacters)->size(), 500);
        QCOMPARE(M::sanitized(QString(500, QLatin1Char('x')), M::textMaxCharacters)->size(), 500);
        QCOMPARE(M::sanitized(QString(300, QLatin1Char('x')), M::clarifierMaxCharacters)->size(), 280);
    }

    void analyzeInputs()
    {
        using M = MealAnalyzeInput;
        auto input = M::make(true, QStringLiteral("   "), QStringLiteral(" big "));
        QCOMPARE(input->kind(), M::Case::photo);
        QCOMPARE(*input->clarifier(), QStringLiteral("big"));
        QVERIFY(!M::make(false, QStringLiteral("   "), std::nullopt));
        QVERIFY(!M::isSendable(false, QStringLiteral("  ")));
        QVERIFY(M::isSendable(true, QStringLiteral("  ")));
        input = M::make(false, QStringLiteral("soup"), QStringLiteral("hot"));
        QVERIFY(input->isTextOnly());
        QVERIFY(!input->clarifier());
        QCOMPARE(input->logSource(), MealLogSource::text);
        input = M::make(true, QStringLiteral("soup"), std::nullopt);
        QCOMPARE(input->kind(), M::Case::photoWithText);
        QCOMPARE(input->logSource(), MealLogSource::photo);
        QVERIFY(!input->isTextOnly());
    }

    void workouts()
    {
        const Workout w = decoded<Workout>(workout());
        QVERIFY(w.toJson().at("planned") == json(false));
        QCOMPARE(w.toJson().size(), size_t(4));
        json row = workout();
        row.erase("planned");
        QVERIFY(!Workout::fromJson(row));
        row["planned"] = nullptr;
        QVERIFY(!Workout::fromJson(row));
        row["planned"] = 1;
        QVERIFY(!Workout::fromJson(row));
        row = workout();
        row["matched_session_id"] = "session";
        QVERIFY(!Workout::fromJson(row));
        row = workout();
        row["link_revision"] = 2.5;
        QVERIFY(!Workout::fromJson(row));
        row = workout();
        row["duration_min"] = 30;
        row["link_revision"] = 3;
        row["matched_session_id"] = kA;
        row["match_confidence"] = 0.75;
        const Workout full = decoded<Workout>(row);
        QCOMPARE(*full.durationMin, 30.0);
        roundTrips(full);
        Workout other = full;
        other.linkRevision = 4;
        QVERIFY(other != full);
    }
};

QTEST_GUILESS_MAIN(TstRecordsSmallRows)
#include "tst_records_smallrows.moc"
