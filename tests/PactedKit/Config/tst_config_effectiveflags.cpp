#include "PactedKit/Config/AccountFeatureFlags.h"
#include "PactedKit/Config/AnalyticsEvent.h"
#include "PactedKit/Config/EffectiveFlagCache.h"
#include "PactedKit/Support/Settings.h"
#include "PactedKit/Support/UuidText.h"
#include "tests/support/FaultyFileSystem.h"
#include "tests/support/TempHome.h"

#include <QtTest/QtTest>

using namespace pacted;
namespace FF = pacted::FeatureFlags;

namespace {
const QUuid A = QUuid::fromString(QStringLiteral("aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa"));
const QUuid B = QUuid::fromString(QStringLiteral("bbbbbbbb-bbbb-4bbb-8bbb-bbbbbbbbbbbb"));
const auto readAuthority = FeatureFlagProfileAuthority::read(std::nullopt);

JSONObject obj(const nlohmann::json &json) { return JSONValue::fromJson(json).object(); }
} // namespace

class EffectiveFlagsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<test::TempHome> m_home;
    SettingsStore &defaults() { return SettingsStore::suite(QStringLiteral("effective-flags")); }

    void storeFor(const QUuid &owner, const QList<FeatureFlagFleetRow> &rows)
    {
        storeMacEffectiveFlags(rows, true, owner, readAuthority, std::nullopt, std::nullopt, defaults(), false);
    }

private slots:
    void init()
    {
        m_home = std::make_unique<test::TempHome>();
        clearProfileAuthority();
    }
    void cleanup()
    {
        Analytics::setSink({});
        clearProfileAuthority();
        m_home.reset();
    }

    void anotherOwnersSnapshotReadsEveryFlagOff()
    {
        QList<FeatureFlagFleetRow> rows;
        for (FeatureFlag flag : FF::all())
            rows.append({FF::rawValue(flag), true, 100});
        storeFor(A, rows);
        QVERIFY(macEffectiveFlagEnabled(FeatureFlag::docsEditor, A, defaults()));
        QVERIFY(macEffectiveFlagEnabled(FeatureFlag::calendarHero, A, defaults()));
        for (FeatureFlag flag : FF::all()) {
            QVERIFY2(!macEffectiveFlagEnabled(flag, B, defaults()), qPrintable(FF::rawValue(flag)));
            QVERIFY2(!macEffectiveFlagEnabled(flag, std::nullopt, defaults()), qPrintable(FF::rawValue(flag)));
            QVERIFY(!FF::isEnabledForOwner(flag, B, defaults()));
        }
    }

    void snapshotWithoutEntryTakesTheBuiltInDefault()
    {
        AccountFeatureFlags::storeSnapshot(AccountFeatureFlagSnapshot(uuidLower(A), {{"record", true}}, std::nullopt),
                                           defaults());
        QVERIFY(macEffectiveFlagEnabled(FeatureFlag::record, A, defaults()));
        QVERIFY(macEffectiveFlagEnabled(FeatureFlag::tasks2, A, defaults()));
        QVERIFY(!macEffectiveFlagEnabled(FeatureFlag::dynamicTabs, A, defaults()));
    }

    void withoutSnapshotTheOwnedKeysAndPrerequisitesDecide()
    {
        defaults().set(EffectiveFlagKeys::owner, uuidLower(A));
        defaults().set(QStringLiteral("flag.dynamicTabs"), true);
        QVERIFY(!macEffectiveFlagEnabled(FeatureFlag::dynamicTabs, A, defaults())); // needs tabCustomizer
        defaults().set(QStringLiteral("flag.tabCustomizer"), true);
        QVERIFY(macEffectiveFlagEnabled(FeatureFlag::dynamicTabs, A, defaults()));
        QVERIFY(!macEffectiveFlagEnabled(FeatureFlag::dynamicTabs, B, defaults()));
    }

    void goalBuilderNeedsTheProfileAuthority_data()
    {
        QTest::addColumn<int>("authority"); // 0 none, 1 unavailable, 2 read without object, 3 read false, 4 read "yes"
        QTest::addColumn<bool>("expected");
        QTest::newRow("nothing recorded") << 0 << false;
        QTest::newRow("unavailable") << 1 << false;
        QTest::newRow("read, no object") << 2 << true;
        QTest::newRow("read, false") << 3 << false;
        QTest::newRow("read, not a Boolean") << 4 << true;
    }
    void goalBuilderNeedsTheProfileAuthority()
    {
        QFETCH(int, authority);
        QFETCH(bool, expected);
        AccountFeatureFlags::storeSnapshot(
            AccountFeatureFlagSnapshot(uuidLower(A), {{"goalBuilderV3", true}}, std::nullopt), defaults());
        if (authority == 1)
            markProfileAuthorityUnavailable(A, defaults());
        if (authority >= 2) {
            std::optional<JSONObject> flags;
            if (authority == 3)
                flags = obj({{"goalBuilderV3", false}});
            if (authority == 4)
                flags = obj({{"goalBuilderV3", "yes"}});
            QVERIFY(recordProfileAuthority(takeProfileAuthorityTicket(), A, FeatureFlagProfileAuthority::read(flags),
                                           defaults()));
        }
        QCOMPARE(macEffectiveFlagEnabled(FeatureFlag::goalBuilderV3, A, defaults()), expected);
        QVERIFY(!macEffectiveFlagEnabled(FeatureFlag::goalBuilderV3, B, defaults()));
    }

    void freshnessWindow_data()
    {
        QTest::addColumn<qint64>("ageSeconds");
        QTest::addColumn<bool>("sameOwner");
        QTest::addColumn<bool>("fresh");
        QTest::newRow("just written") << qint64(0) << true << true;
        QTest::newRow("exactly seven days") << qint64(604800) << true << true;
        QTest::newRow("one second more") << qint64(604801) << true << false;
        QTest::newRow("a second in the future") << qint64(-1) << true << false;
        QTest::newRow("another owner") << qint64(10) << false << false;
    }
    void freshnessWindow()
    {
        QFETCH(qint64, ageSeconds);
        QFETCH(bool, sameOwner);
        QFETCH(bool, fresh);
        const QDateTime stamp = QDateTime::fromString(QStringLiteral("2026-03-02T14:05:09.250Z"), Qt::ISODateWithMs);
        storeFor(A, {});
        QVERIFY(!macEffectiveCacheIsFresh(A, defaults(), stamp)); // never stamped
        stampMacEffectiveFlags(stamp, defaults());
        QCOMPARE(macEffectiveCacheIsFresh(sameOwner ? A : B, defaults(), stamp.addSecs(ageSeconds)), fresh);
    }

    void aNewOwnerStartsFromNothing()
    {
        storeFor(A, {{"record", true, 100}});
        stampMacEffectiveFlags(QDateTime::currentDateTimeUtc(), defaults());
        QVERIFY(!storeMacEffectiveFlags({{"record", true, 100}}, true, A, readAuthority, std::nullopt, std::nullopt,
                                        defaults(), false)); // the same answer again changes nothing
        QVERIFY(storeMacEffectiveFlags({}, true, B, readAuthority, std::nullopt, std::nullopt, defaults(), false));
        QVERIFY(!defaults().contains(QStringLiteral("flag.record")));
        QVERIFY(!defaults().contains(EffectiveFlagKeys::writtenAt));
        QCOMPARE(defaults().string(EffectiveFlagKeys::owner), uuidLower(B));
        QVERIFY(!macEffectiveFlagEnabled(FeatureFlag::record, B, defaults()));
        QVERIFY(!macEffectiveFlagEnabled(FeatureFlag::record, A, defaults()));
    }

    // The whole write is one save: a crash (the save failing) leaves the previous
    // owner's cache whole on disk, never B's values under A's name or the reverse.
    void theWriteIsOneSave()
    {
        storeFor(A, {{"record", true, 100}, {"calendarHero", true, 100}});
        auto fs = test::FaultyFileSystem::install();
        const int before = (*fs)->calls(test::FaultyFileSystem::Op::Rename);
        storeFor(B, {{"skillsEngine", true, 100}});
        QCOMPARE((*fs)->calls(test::FaultyFileSystem::Op::Rename) - before, 1);

        storeFor(A, {{"record", true, 100}, {"calendarHero", true, 100}});
        (*fs)->failAll(test::FaultyFileSystem::Op::Rename);
        storeFor(B, {{"skillsEngine", true, 100}});
        (*fs)->clear();
        SettingsStore::resetForTesting(); // what the next launch reads
        QCOMPARE(defaults().string(EffectiveFlagKeys::owner), uuidLower(A));
        QVERIFY(macEffectiveFlagEnabled(FeatureFlag::record, A, defaults()));
        QVERIFY(!macEffectiveFlagEnabled(FeatureFlag::skillsEngine, A, defaults()));
        QVERIFY(FF::isEnabledForOwner(FeatureFlag::calendarHero, A, defaults()));
        QVERIFY(!FF::isEnabledForOwner(FeatureFlag::calendarHero, B, defaults()));
    }

    void clearingLeavesAnotherOwnersCache()
    {
        storeFor(A, {{"record", true, 100}});
        storeGoalBuilderAccess(true, A, defaults());
        QVERIFY(recordProfileAuthority(takeProfileAuthorityTicket(), A, readAuthority, defaults()));
        QVERIFY(clearMacEffectiveFlags(B, defaults()));
        QVERIFY(macEffectiveFlagEnabled(FeatureFlag::record, A, defaults()));
        QCOMPARE(cachedGoalBuilderAccess(A, defaults()), std::optional<bool>(true));

        QVERIFY(clearMacEffectiveFlags(A, defaults()));
        for (const QString &key : defaults().keys())
            QVERIFY2(!key.startsWith(QLatin1String("flag.")), qPrintable(key));
        QVERIFY(!cachedProfileAuthority(A).isRead);
        QVERIFY(!macEffectiveFlagEnabled(FeatureFlag::docsEditor, A, defaults()));
    }

    void ownerlessLeftoversAreForgotten()
    {
        defaults().set(QStringLiteral("flag.record"), true);
        QVERIFY(AccountFeatureFlags::forgetOwner(A, defaults()));
        QVERIFY(!defaults().contains(QStringLiteral("flag.record")));
    }

    void ownerBoundRead_data()
    {
        QTest::addColumn<QString>("storedOwner");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("prerequisiteOn");
        QTest::addColumn<bool>("expected");
        QTest::newRow("owner, prerequisite on") << uuidLower(A) << true << true << true;
        QTest::newRow("owner, prerequisite off") << uuidLower(A) << true << false << false;
        QTest::newRow("owner written upper case") << uuidUpper(A) << true << true << true;
        QTest::newRow("another owner") << uuidLower(B) << true << true << false;
        QTest::newRow("nobody signed in") << uuidLower(A) << false << true << false;
        QTest::newRow("no owner stored") << QString() << true << true << false;
        QTest::newRow("owner not a UUID") << QStringLiteral("aaaaaaaa") << true << true << false;
    }
    void ownerBoundRead()
    {
        QFETCH(QString, storedOwner);
        QFETCH(bool, signedIn);
        QFETCH(bool, prerequisiteOn);
        QFETCH(bool, expected);
        if (!storedOwner.isEmpty())
            defaults().set(EffectiveFlagKeys::owner, storedOwner);
        defaults().set(QStringLiteral("flag.top3CalendarScheduling"), true);
        defaults().set(QStringLiteral("flag.todayTopThreeV3"), prerequisiteOn);
        const std::optional<QUuid> user = signedIn ? std::optional<QUuid>(A) : std::nullopt;
        QCOMPARE(FF::isEnabledForOwner(FeatureFlag::top3CalendarScheduling, user, defaults()), expected);
    }

    void profileAuthorityTicketDropsALateAnswer()
    {
        const quint64 ticket = takeProfileAuthorityTicket();
        clearProfileAuthority(); // a sign-out while the profile read ran
        QVERIFY(!recordProfileAuthority(ticket, A, readAuthority, defaults()));
        QVERIFY(!cachedProfileAuthority(A).isRead);
        QVERIFY(recordProfileAuthority(takeProfileAuthorityTicket(), A, readAuthority, defaults()));
        QVERIFY(cachedProfileAuthority(A).isRead);
        QVERIFY(!cachedProfileAuthority(B).isRead);
    }

    void goalBuilderAccessIsOwnerBound()
    {
        QCOMPARE(cachedGoalBuilderAccess(A, defaults()), std::nullopt);
        storeGoalBuilderAccess(false, A, defaults());
        QCOMPARE(cachedGoalBuilderAccess(A, defaults()), std::optional<bool>(false));
        QCOMPARE(cachedGoalBuilderAccess(B, defaults()), std::nullopt);
        clearGoalBuilderAccess(defaults());
        QCOMPARE(cachedGoalBuilderAccess(A, defaults()), std::nullopt);
    }

    void exposuresOnePerFetchedFlagWithTheStage_data()
    {
        QTest::addColumn<bool>("onboarding");
        QTest::addColumn<bool>("tabs");
        QTest::addColumn<qint64>("tabsPct");
        QTest::addColumn<QString>("stage");
        QTest::newRow("onboarding off") << false << true << qint64(100) << "stage0";
        QTest::newRow("tabs off") << true << false << qint64(100) << "stage1";
        QTest::newRow("tabs partly rolled out") << true << true << qint64(99) << "stage2";
        QTest::newRow("tabs fully rolled out") << true << true << qint64(100) << "stage3";
    }
    void exposuresOnePerFetchedFlagWithTheStage()
    {
        QFETCH(bool, onboarding);
        QFETCH(bool, tabs);
        QFETCH(qint64, tabsPct);
        QFETCH(QString, stage);
        QList<QMap<QString, QString>> sent;
        Analytics::setSink([&](AnalyticsEvent, const QMap<QString, QString> &p, const QDateTime &,
                               const std::optional<QUuid> &) { sent.append(p); });
        QCOMPARE(FF::rolloutBucket(FeatureFlag::dynamicTabs, uuidLower(A)), 86); // inside a 99 rollout
        const QList<FeatureFlagFleetRow> rows{{"calendarHero", true, 100}, {"dynamicTabs", tabs, tabsPct},
                                              {"tabCustomizer", true, 100}, {"onboardingV2", onboarding, 100}};
        storeMacEffectiveFlags(rows, true, A, readAuthority, std::nullopt, std::nullopt, defaults(), true);
        QCOMPARE(sent.size(), rows.size());
        const QStringList order{"onboardingV2", "dynamicTabs", "tabCustomizer", "calendarHero"};
        for (int i = 0; i < sent.size(); ++i) {
            QCOMPARE(sent[i].value("flag"), order[i]); // the enumeration's order
            QCOMPARE(sent[i].value("stage"), stage);
        }
        QCOMPARE(sent[1].value("variant"), tabs ? QString("on") : QString("off"));
    }

    void accessGrantedFlagsNeverSampleByBucket_data()
    {
        QTest::addColumn<qint64>("pct");
        QTest::addColumn<bool>("cached");
        QTest::newRow("bucket 83 inside a 99 rollout") << qint64(99) << false;
        QTest::newRow("full rollout") << qint64(100) << true;
    }
    void accessGrantedFlagsNeverSampleByBucket()
    {
        QFETCH(qint64, pct);
        QFETCH(bool, cached);
        QCOMPARE(FF::rolloutBucket(FeatureFlag::dayCurationV1, uuidLower(B)), 83); // FNV-1a vector
        QVERIFY(FF::isInRollout(FeatureFlag::dayCurationV1, uuidLower(B), 99));
        storeFor(B, {{"dayCurationV1", true, pct}, {"calendarHero", true, 98}});
        QCOMPARE(macEffectiveFlagEnabled(FeatureFlag::dayCurationV1, B, defaults()), cached);
        // Other flags still sample: calendarHero's bucket for B decides.
        QCOMPARE(macEffectiveFlagEnabled(FeatureFlag::calendarHero, B, defaults()),
                 FF::rolloutBucket(FeatureFlag::calendarHero, uuidLower(B)) < 98);
        // The feature access read gives the same answer without an access row.
        std::map<QString, FeatureFlagFleetRow> fleet{{"dayCurationV1", {"dayCurationV1", true, pct}}};
        QCOMPARE(resolveVavozivaValues(fleet, {}, std::nullopt).at(FeatureFlag::dayCurationV1), cached);
    }

    void rolloutBucketVectors_data()
    {
        QTest::addColumn<QString>("flag");
        QTest::addColumn<QString>("user");
        QTest::addColumn<int>("bucket");
        QTest::newRow("dynamicTabs") << "dynamicTabs" << uuidLower(A) << 86;
        QTest::newRow("dayCurationV1") << "dayCurationV1" << uuidLower(B) << 83;
        QTest::newRow("onboardingV2") << "onboardingV2" << "cccccccc-cccc-4ccc-8ccc-cccccccccccc" << 48;
    }
    void rolloutBucketVectors()
    {
        QFETCH(QString, flag);
        QFETCH(QString, user);
        QFETCH(int, bucket);
        QCOMPARE(FF::rolloutBucket(*FF::fromRaw(flag), user), bucket);
    }

    void featureAccessRule_data()
    {
        QTest::addColumn<bool>("fleetEnabled");
        QTest::addColumn<qint64>("pct");
        QTest::addColumn<int>("access");   // -1 no row, 0 false, 1 true
        QTest::addColumn<int>("override"); // -1 none, 0 false, 1 true, 2 not a Boolean
        QTest::addColumn<bool>("expected");
        QTest::newRow("40, no access row") << true << qint64(40) << -1 << -1 << false;
        QTest::newRow("40, access row on") << true << qint64(40) << 1 << -1 << true;
        QTest::newRow("40, access row off") << true << qint64(40) << 0 << -1 << false;
        QTest::newRow("100, access row off") << true << qint64(100) << 0 << -1 << true;
        QTest::newRow("100, no access row") << true << qint64(100) << -1 << -1 << true;
        QTest::newRow("100, profile says false") << true << qint64(100) << 1 << 0 << false;
        QTest::newRow("fleet off, profile says true") << false << qint64(100) << 1 << 1 << false;
        QTest::newRow("250 acts as 100") << true << qint64(250) << -1 << -1 << true;
        QTest::newRow("-5 acts as 0") << true << qint64(-5) << -1 << -1 << false;
        QTest::newRow("-5 with access row") << true << qint64(-5) << 1 << -1 << true;
        QTest::newRow("override not a Boolean") << true << qint64(100) << -1 << 2 << true;
    }
    void featureAccessRule()
    {
        QFETCH(bool, fleetEnabled);
        QFETCH(qint64, pct);
        QFETCH(int, access);
        QFETCH(int, override);
        QFETCH(bool, expected);
        std::map<QString, FeatureFlagFleetRow> fleet{{"morningReportV1", {"morningReportV1", fleetEnabled, pct}}};
        std::map<QString, bool> grants;
        if (access >= 0)
            grants["morningReportV1"] = access == 1;
        std::optional<JSONObject> overrides;
        if (override == 0 || override == 1)
            overrides = obj({{"morningReportV1", override == 1}});
        if (override == 2)
            overrides = obj({{"morningReportV1", 1}});
        const auto values = resolveVavozivaValues(fleet, grants, overrides);
        QCOMPARE(values.size(), size_t(5));
        QCOMPARE(values.at(FeatureFlag::morningReportV1), expected);
        QVERIFY(!values.at(FeatureFlag::notesDiscoveryV1)); // no fleet row
    }

    void featureAccessWithoutFleetIsAllOff()
    {
        const auto values = resolveVavozivaValues(std::nullopt, {{"dayCurationV1", true}}, std::nullopt);
        for (const auto &[flag, on] : values)
            QVERIFY2(!on, qPrintable(FF::rawValue(flag)));
    }
};

QTEST_GUILESS_MAIN(EffectiveFlagsTest)
#include "tst_config_effectiveflags.moc"
