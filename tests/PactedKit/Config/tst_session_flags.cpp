#include "PactedKit/Config/AccountFeatureFlags.h"
#include "PactedKit/Config/AnalyticsEvent.h"
#include "PactedKit/Config/FeatureFlag.h"
#include "PactedKit/Support/Settings.h"
#include "tests/support/TempHome.h"

#include <QtTest/QtTest>

using namespace pacted;
#define FF FeatureFlags

namespace {
const QString UA = QStringLiteral("aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa");
JSONObject obj(const char *json) { return JSONValue::fromJson(nlohmann::json::parse(json)).object(); }
} // namespace

class FlagsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<test::TempHome> m_home;
    SettingsStore &defaults() { return SettingsStore::suite("flags-test"); }
private slots:
    void init() { m_home = std::make_unique<test::TempHome>(); }
    void cleanup()
    {
        Analytics::setSink({});
        m_home.reset();
    }

    void defaultsAndPrerequisites()
    {
        QStringList on;
        for (auto f : FF::all()) {
            if (FF::isEnabled(f, defaults()))
                on << FF::rawValue(f);
        }
        QCOMPARE(on, QStringList({"docsEditor", "todayCardsV4", "tasks2"}));
        QVERIFY(!FF::isEffectivelyEnabled(FeatureFlag::todayCardsV4, defaults()));
        defaults().set(FF::storageKey(FeatureFlag::todayTopThreeV3), true);
        QVERIFY(FF::isEffectivelyEnabled(FeatureFlag::todayCardsV4, defaults()));
        defaults().set("flag.skipMinimal", true);
        defaults().set("flag.dynamicTabs", true);
        defaults().set("flag.tabCustomizer", false);
        QVERIFY(!FF::isEffectivelyEnabled(FeatureFlag::skipMinimal, defaults()));
        defaults().set("flag.tasks2", false);
        QVERIFY(!FF::isEnabled(FeatureFlag::tasks2, defaults()));
    }

    void rawKeys()
    {
        QCOMPARE(FF::all().size(), 38);
        QCOMPARE(*FF::fromRaw("feature.tasks.assignee"), FeatureFlag::tasksAssignee);
        QVERIFY(!FF::fromRaw("tasksAssignee"));
        QCOMPARE(FF::storageKey(FeatureFlag::tasksAssignee), QString("flag.feature.tasks.assignee"));
        QCOMPARE(FF::storageKey(FeatureFlag::tablesV2), QString("flag.tablesV2"));
    }

    void rolloutStages()
    {
        defaults().set("flag.dynamicTabs", true);
        defaults().set("flag.tabCustomizer", true);
        QCOMPARE(FF::rolloutStage(50, defaults()), QString("stage0"));
        defaults().set("flag.onboardingV2", true);
        QCOMPARE(FF::rolloutStage(50, defaults()), QString("stage2"));
        QCOMPARE(FF::rolloutStage(100, defaults()), QString("stage3"));
        defaults().set("flag.tabCustomizer", false);
        QCOMPARE(FF::rolloutStage(100, defaults()), QString("stage1"));
    }

    void exposureLoggedOncePerVariant()
    {
        QList<QMap<QString, QString>> sent;
        Analytics::setSink([&](AnalyticsEvent e, const QMap<QString, QString> &p, const QDateTime &, const std::optional<QUuid> &) {
            QCOMPARE(e, AnalyticsEvent::flagExposure);
            sent << p;
        });
        FF::logExposure(FeatureFlag::calendarHero, "on", "stage1", std::nullopt, defaults());
        FF::logExposure(FeatureFlag::calendarHero, "on", "stage1", std::nullopt, defaults());
        FF::logExposure(FeatureFlag::calendarHero, "off", "stage1", QString("abc"), defaults());
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent[0], (QMap<QString, QString>{{"flag", "calendarHero"}, {"variant", "on"}, {"stage", "stage1"}}));
        QCOMPARE(sent[1].value("config_hash"), QString("abc"));
        QVERIFY(*defaults().boolValue("flagExposureLogged.calendarHero.on"));
    }

    void buckets_data()
    {
        QTest::addColumn<int>("flag");
        QTest::addColumn<QString>("user");
        QTest::addColumn<int>("bucket");
        QTest::newRow("calendarHero lower") << int(FeatureFlag::calendarHero) << UA << 97;
        QTest::newRow("calendarHero upper") << int(FeatureFlag::calendarHero) << UA.toUpper() << 45;
        QTest::newRow("tablesV2") << int(FeatureFlag::tablesV2) << "11111111-1111-4111-8111-111111111111" << 36;
        QTest::newRow("assignee raw key") << int(FeatureFlag::tasksAssignee) << "22222222-2222-4222-8222-222222222222" << 76;
    }
    void buckets()
    {
        QFETCH(int, flag);
        QFETCH(QString, user);
        QFETCH(int, bucket);
        QCOMPARE(FF::rolloutBucket(FeatureFlag(flag), user), bucket);
        QVERIFY(FF::isInRollout(FeatureFlag(flag), user, bucket + 1));
        QVERIFY(!FF::isInRollout(FeatureFlag(flag), user, bucket));
        QVERIFY(FF::isInRollout(FeatureFlag(flag), user, 100));
        QVERIFY(!FF::isInRollout(FeatureFlag(flag), user, 0));
    }

    void profileOverrideSwitchesOff()
    {
        auto r = AccountFeatureFlags::resolve({{"todayCardsV4", true, 100}}, true, UA,
                                              FeatureFlagProfileAuthority::read(obj(R"({"todayCardsV4":false})")),
                                              FeatureFlagProfileAuthority::read(std::nullopt), std::nullopt, std::nullopt,
                                              defaults());
        QCOMPARE(defaults().boolValue("flag.todayCardsV4"), std::optional<bool>(false));
        QVERIFY(r.changedStoredValues);
        QVERIFY(!defaults().contains("flag.skillsEngine")); // no row, no override: not written
        QCOMPARE(r.snapshot.owner, UA);
        QCOMPARE(*r.snapshot.processID, AccountFeatureFlags::processID());
    }

    void lostAuthorityNeverNewlyEnables()
    {
        const QList<FeatureFlagFleetRow> rows{{"calendarHero", true, 100}};
        AccountFeatureFlags::resolve(rows, true, UA, FeatureFlagProfileAuthority::unavailable(),
                                     FeatureFlagProfileAuthority::unavailable(), std::nullopt, std::nullopt, defaults());
        QCOMPARE(defaults().boolValue("flag.calendarHero"), std::optional<bool>(true)); // no owner snapshot yet
        defaults().set("flag.calendarHero", false);
        AccountFeatureFlags::storeSnapshot(AccountFeatureFlagSnapshot(UA, {}, std::nullopt), defaults());
        AccountFeatureFlags::resolve(rows, true, UA, FeatureFlagProfileAuthority::unavailable(),
                                     FeatureFlagProfileAuthority::unavailable(), std::nullopt, std::nullopt, defaults());
        QCOMPARE(defaults().boolValue("flag.calendarHero"), std::optional<bool>(false));
    }

    void builderFlags()
    {
        const auto read = FeatureFlagProfileAuthority::read(std::nullopt);
        const FeatureFlagFleetRow row{"habitBuilderV2", true, 0};
        QVERIFY(AccountFeatureFlags::decide(FeatureFlag::habitBuilderV2, row, read, false, true, false, UA));
        QVERIFY(!AccountFeatureFlags::decide(FeatureFlag::habitBuilderV2, row, read, true, std::nullopt, false, UA));
        QVERIFY(!AccountFeatureFlags::decide(FeatureFlag::goalBuilderV3, FeatureFlagFleetRow{"goalBuilderV3", true, 100},
                                             FeatureFlagProfileAuthority::unavailable(), true, true, false, UA));
    }

    void laterRowWins()
    {
        AccountFeatureFlags::resolve({{"record", true, 100}, {"record", false, 100}}, true, UA,
                                     FeatureFlagProfileAuthority::read(std::nullopt),
                                     FeatureFlagProfileAuthority::read(std::nullopt), std::nullopt, std::nullopt, defaults());
        QCOMPARE(defaults().boolValue("flag.record"), std::optional<bool>(false));
    }

    void tablesV2TrustedOnlyFromThisProcess()
    {
        const QUuid user = QUuid::fromString(UA);
        AccountFeatureFlags::storeSnapshot(AccountFeatureFlagSnapshot(UA, {{"tablesV2", true}}, QString("OLD-PROCESS")), defaults());
        QVERIFY(!AccountFeatureFlags::tablesV2Enabled(user, defaults()));
        auto r = AccountFeatureFlags::resolve({{"tablesV2", true, 100}}, true, UA, FeatureFlagProfileAuthority::read(std::nullopt),
                                              FeatureFlagProfileAuthority::read(std::nullopt), std::nullopt, std::nullopt, defaults());
        AccountFeatureFlags::storeSnapshot(r.snapshot, defaults());
        QVERIFY(AccountFeatureFlags::tablesV2Enabled(user, defaults()));
        QVERIFY(!AccountFeatureFlags::tablesV2Enabled(std::nullopt, defaults()));
        // read without an object leaves it; an override of false revokes it
        AccountFeatureFlags::revokeTablesV2(user, FeatureFlagProfileAuthority::read(std::nullopt), defaults());
        QVERIFY(AccountFeatureFlags::tablesV2Enabled(user, defaults()));
        AccountFeatureFlags::revokeTablesV2(user, FeatureFlagProfileAuthority::read(obj(R"({"tablesV2":false})")), defaults());
        QVERIFY(!AccountFeatureFlags::tablesV2Enabled(user, defaults()));
    }

    void tablesV2UnreadFleetIsOff()
    {
        defaults().set("flag.tablesV2", true);
        auto r = AccountFeatureFlags::resolve({}, false, UA, FeatureFlagProfileAuthority::read(std::nullopt),
                                              FeatureFlagProfileAuthority::read(std::nullopt), std::nullopt, std::nullopt, defaults());
        QVERIFY(!r.snapshot.values.at("tablesV2"));
        QCOMPARE(defaults().boolValue("flag.tablesV2"), std::optional<bool>(true));
    }

    void authorityFromRows()
    {
        const QUuid user = QUuid::fromString(UA);
        const auto a = FeatureFlagProfileAuthority::fromRowsData(
            QByteArray("[{\"id\":\"") + UA.toUpper().toLatin1() + "\",\"feature_flags\":{\"x\":true}}]", user);
        QVERIFY(a.isRead);
        QVERIFY(a.flags->at("x").boolValue());
        QVERIFY(!FeatureFlagProfileAuthority::fromRowsData("[]", user).isRead);
        QVERIFY(!FeatureFlagProfileAuthority::fromRowsData("not json", user).isRead);
        QVERIFY(!FeatureFlagProfileAuthority::fromRowsData(R"([{"id":"bbbbbbbb-bbbb-4bbb-8bbb-bbbbbbbbbbbb"}])", user).isRead);
        QCOMPARE(FeatureFlagProfileAuthority::read(std::nullopt), FeatureFlagProfileAuthority::read(std::nullopt));
        QVERIFY(!(FeatureFlagProfileAuthority::read(JSONObject{}) == FeatureFlagProfileAuthority::read(std::nullopt)));
    }

    void analyticsNames()
    {
        QFile f(qEnvironmentVariable("PACTED_SOURCE_DIR") + QStringLiteral("/tests/PactedKit/Config/analytics_wire_names.txt"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QStringList names = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(names.size(), 173);
        QCOMPARE(analyticsEventCount, 173);
        for (int i = 0; i < analyticsEventCount; ++i) {
            const QString raw = rawValue(AnalyticsEvent(i));
            QCOMPARE(int(*analyticsEventFromRaw(raw)), i);
            QCOMPARE(raw, names[i]);
        }
        QCOMPARE(rawValue(AnalyticsEvent::todayCardOpen), QString("today.card.open"));
        QCOMPARE(rawValue(AnalyticsEvent::onboardingCloudAISecondAsk), QString("onboarding_cloud_ai_second_ask"));
        QCOMPARE(rawValue(AnalyticsEvent::flagExposure), QString("flag_exposure"));
        QVERIFY(!analyticsEventFromRaw("today_card_open"));
        QVERIFY(!analyticsEventFromRaw("App_open"));
    }
};

QTEST_GUILESS_MAIN(FlagsTest)
#include "tst_session_flags.moc"
