#include "PactedKit/Records/Profile.h"

#include <QtTest/QTest>

using namespace pacted;
using json = nlohmann::json;

namespace {
json minimalProfile()
{
    return json{{"id", "0b3c5a8e-1f2d-4c6b-9a7e-3d2f1e0c9b8a"}, {"areas", json::array()}, {"onboarded", false}};
}
Profile profile(const json &row)
{
    auto decoded = Profile::fromJson(row);
    if (!decoded)
        qFatal("profile did not decode: %s", qPrintable(decoded.error().description()));
    return *decoded;
}
} // namespace

class TstRecordsProfile : public QObject
{
    Q_OBJECT

private slots:
    void minimalProfileWritesThreeKeys()
    {
        const Profile p = profile(minimalProfile());
        QVERIFY(p.areas.empty() && !p.onboarded && !p.displayName && !p.featureFlags);
        QCOMPARE(p.toJson().size(), size_t(3));
    }

    void failures_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("no areas") << "areas" << "";
        QTest::newRow("areas null") << "areas" << "null";
        QTest::newRow("onboarded null") << "onboarded" << "null";
        QTest::newRow("area without color") << "areas" << R"([{"key": "w", "label": "W"}])";
        QTest::newRow("height as text") << "height_cm" << "\"180\"";
        QTest::newRow("flags not object") << "feature_flags" << "[1]";
        QTest::newRow("consent version fraction") << "cloud_ai_consent_version" << "1.5";
    }
    void failures()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        json row = minimalProfile();
        if (value.isEmpty())
            row.erase(key.toStdString());
        else
            row[key.toStdString()] = json::parse(value.toStdString());
        QVERIFY(!Profile::fromJson(row));
    }

    void fullProfileRoundTrips()
    {
        json row = minimalProfile();
        row["areas"] = json{{{"key", "work"}, {"label", "Work"}, {"color", "#3A5BA0"}, {"icon", "work"}}};
        row["height_cm"] = 180;
        row["feature_flags"] = json{{"a", true}, {"b", nullptr}, {"n", 2.5}};
        row["onboarding_answers"] = json{{"studios", {"a", 3, "b"}}};
        row["nutrition_prefs"] = json{{"diet", "vegan"}, {"principles", {"whole"}}, {"custom", "x"}};
        row["cloud_ai_consent_last_mutation_id"] = "5e4d3c2b-1a09-4f8e-8d7c-6b5a49382716";
        row["height_cm"] = nullptr;
        row["body_fat_pct"] = 18;
        const Profile p = profile(row);
        QVERIFY(!p.heightCm);
        QCOMPARE(*p.bodyFatPct, 18.0);
        QVERIFY(p.featureFlags->at("b").isNull());
        QCOMPARE(profile(p.toJson()), p);
        QCOMPARE(qHash(profile(p.toJson())), qHash(p));
        QCOMPARE(p.studios(), (QStringList{"a", "b"}));

        Profile other = p;
        (*other.featureFlags)[QStringLiteral("a")] = JSONValue(false);
        QVERIFY(other != p);
        Profile emptyFlags = profile(minimalProfile());
        emptyFlags.featureFlags = JSONObject{};
        QVERIFY(emptyFlags != profile(minimalProfile()));
    }

    void computedValues()
    {
        Profile p = profile(minimalProfile());
        QCOMPARE(p.identityLine(), QStringLiteral("I keep the promises I make to myself."));
        p.identityStatement = QString();
        p.identityVow = QStringLiteral("Ship daily");
        QCOMPARE(p.identityLine(), QStringLiteral("Ship daily"));
        p.identityStatement = QStringLiteral("  ");
        QCOMPARE(p.identityLine(), QStringLiteral("  "));

        p.cloudAIConsentVersion = 1;
        p.cloudAIConsentedAt = QString();
        QVERIFY(!p.hasActiveCloudAIConsent());
        p.onDeviceOnly = false;
        QVERIFY(p.hasActiveCloudAIConsent());
        p.cloudAIConsentRevokedAt = QStringLiteral("2024-01-01T00:00:00Z");
        QVERIFY(!p.hasActiveCloudAIConsent());
        p.cloudAIConsentRevokedAt.reset();
        p.cloudAIConsentVersion = 2;
        QVERIFY(!p.hasActiveCloudAIConsent());

        p.avatarUrl = QStringLiteral("https://x/a.png");
        QCOMPARE(*p.avatarRenderReference(), QStringLiteral("https://x/a.png"));
        p.avatarStoragePath = QString();
        QCOMPARE(*p.avatarRenderReference(), QString());

        p.onboardingAnswers = JSONObject{{QStringLiteral("studios"), JSONValue("yoga")}};
        QCOMPARE(p.studios(), QStringList{"yoga"});
        p.onboardingAnswers = JSONObject{{QStringLiteral("studios"), JSONValue("")}};
        QVERIFY(p.studios().isEmpty());
        p.onboardingAnswers = JSONObject{{QStringLiteral("studios"), JSONValue(true)}};
        QVERIFY(p.studios().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TstRecordsProfile)
#include "tst_records_profile.moc"
