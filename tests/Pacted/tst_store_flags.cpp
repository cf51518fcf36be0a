#include "Pacted/AppState/MacAppState.h"
#include "Pacted/Store/MacFlagConfigSync.h"
#include "Pacted/Store/MacStore.h"
#include "PactedKit/Config/EffectiveFlagCache.h"
#include "PactedKit/Config/ModuleGates.h"
#include "PactedKit/Support/Paths.h"
#include "PactedKit/Support/Settings.h"
#include "PactedKit/Support/UuidText.h"
#include "tests/support/SignedInKit.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtTest/QtTest>

#include <qcoro/qcorotask.h>

using namespace pacted;

namespace {

SettingsStore &defaults() { return SettingsStore::standard(); }

nlohmann::json flagRow(const char *flag, bool enabled, qint64 pct)
{
    return {{"flag", flag}, {"enabled", enabled}, {"rollout_pct", pct}};
}

nlohmann::json appConfig(bool habits)
{
    AppConfiguration c = AppConfiguration::skippedMinimal(); // version 2, body off
    c.source = AppConfiguration::Source::userCustomized;
    c.modules["habits"] = habits;
    return JSONValue(c.jsonObject()).toJson();
}

} // namespace

class StoreFlagsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<test::SignedInKit> kit;
    std::unique_ptr<MacStore> store;
    std::unique_ptr<MacAppState> host;

    MacAccountScope scope() const { return *store->accountScope(); }
    std::string user() const { return uuidLower(kit->user).toStdString(); }

    void seedProfile(const nlohmann::json &extra = nlohmann::json::object())
    {
        nlohmann::json row{{"id", user()}, {"onboarded", true}, {"areas", nlohmann::json::array()}};
        row.update(extra);
        kit->service.control().seed({{"profiles", {row}}});
    }

    void seedFleet()
    {
        kit->service.control().seed({{"flag_config",
                                      {flagRow("record", true, 100), flagRow("tabCustomizer", true, 100),
                                       flagRow("dynamicTabs", true, 100)}}});
    }

    bool pass()
    {
        return QCoro::waitFor(store->runFlagConfigSync(*host, scope(), defaults(), false));
    }

    void markDeleted(const QUuid &owner)
    {
        QVERIFY(QDir().mkpath(Paths::appGroupContainer()));
        QFile marker(MacModuleGates::deletedOwnerMarkerPath(owner));
        QVERIFY(marker.open(QIODevice::WriteOnly));
    }

private slots:
    void init()
    {
        kit = std::make_unique<test::SignedInKit>();
        QVERIFY2(kit->ok(), qPrintable(kit->error()));
        MacFlagConfigSync::readTimeoutSeconds = 4.0;
        clearProfileAuthority();
        auto reads = MacStore::Reads::service();
        reads.realtime = false;
        store = std::make_unique<MacStore>(nullptr, reads);
        SettingsStore &d = SettingsStore::standard();
        host = std::make_unique<MacAppState>(
            MacSidebarVisibilityPreference{&d, MacSidebarVisibilityPreference::standardMarkerKeys()}, &d);
        QCoro::waitFor(store->activateAccount(kit->user));
        QTRY_VERIFY(!store->syncing()); // the first refresh has read what it reads
        store->queue().holdAutoFlush(600); // queued writes stay in view
    }
    void cleanup()
    {
        store.reset();
        host.reset();
        clearProfileAuthority();
        kit.reset();
    }

    void aPassFillsTheCacheAndStampsIt()
    {
        seedProfile({{"app_config", appConfig(false)}});
        seedFleet();
        kit->service.control().seed({{"habit_builder_v2_access", {{{"user_id", user()}, {"enabled", true}}}}});
        QVERIFY(pass());
        QCOMPARE(store->appConfigurationFlagRows()->size(), qsizetype(3));
        QVERIFY(!store->appConfigurationFleetUnavailable());
        QCOMPARE(store->appConfigurationHabitBuilderExactAccess(), std::optional<bool>(true));
        QCOMPARE(store->appConfigurationFlagScope(), std::optional<MacAccountScope>(scope()));
        QCOMPARE(cachedGoalBuilderAccess(kit->user, defaults()), std::optional<bool>(false)); // read, no row
        QVERIFY(macEffectiveFlagEnabled(FeatureFlag::record, kit->user, defaults()));
        QVERIFY(macEffectiveCacheIsFresh(kit->user, defaults(), QDateTime::currentDateTimeUtc()));
        QCOMPARE(defaults().integer(EffectiveFlagKeys::waveRevision), std::optional<qint64>(1));

        // dynamicTabs is on and the profile stores a configuration: it governs, and the gates say so.
        QVERIFY(!host->appConfiguration().isLegacyFailOpen());
        const auto gates = MacModuleGates::read(MacModuleGates::appGroupDefaults());
        QVERIFY(gates);
        QCOMPARE(gates->configVersion, qint64(2));
        QCOMPARE(gates->enabledModules.at("habits"), false);
        QCOMPARE(gates->extensionContentOwnerUserID, std::optional<QUuid>(kit->user));

        // The reads asked for the person's own rows only.
        const auto journal = kit->service.control().journal(QStringLiteral("/rest/v1/habit_builder_v2_access"));
        QCOMPARE(journal.size(), 1u);
    }

    void timedOutFlagRowsDropTheBuilderAccess()
    {
        seedProfile();
        kit->service.control().seed({{"goal_builder_v3_access", {{{"user_id", user()}, {"enabled", true}}}},
                                     {"habit_builder_v2_access", {{{"user_id", user()}, {"enabled", true}}}}});
        storeGoalBuilderAccess(true, kit->user, defaults());
        MacFlagConfigSync::readTimeoutSeconds = 0.3;
        kit->service.control().hangNth("GET", QStringLiteral("/rest/v1/flag_config"), 1);
        QVERIFY(pass());
        QVERIFY(store->appConfigurationFleetUnavailable());
        QCOMPARE(store->appConfigurationFlagRows()->size(), qsizetype(0));
        QCOMPARE(store->appConfigurationHabitBuilderExactAccess(), std::nullopt);
        QVERIFY(!defaults().contains(EffectiveFlagKeys::goalBuilderOwner));
        QVERIFY(!defaults().contains(EffectiveFlagKeys::goalBuilderValue));
        QVERIFY(!defaults().contains(EffectiveFlagKeys::writtenAt)); // never stamped without the rows
    }

    void aFailedProfileReadWithholdsTheStamp()
    {
        seedFleet();
        kit->service.control().failNth("GET", QStringLiteral("/rest/v1/profiles"), 1, 500, {{"message", "down"}});
        QVERIFY(pass());
        QVERIFY(!cachedProfileAuthority(kit->user).isRead);
        QVERIFY(!defaults().contains(EffectiveFlagKeys::writtenAt));
        QVERIFY(!macEffectiveFlagEnabled(FeatureFlag::goalBuilderV3, kit->user, defaults()));
    }

    void anOvertakenWaveAppliesNothing()
    {
        seedProfile();
        seedFleet();
        const QString gate = kit->service.control().addGate("GET", QStringLiteral("/rest/v1/flag_config"), 1);
        auto first = store->runFlagConfigSync(*host, scope(), defaults(), false);
        QVERIFY(kit->service.control().waitUntilHeld(gate));
        kit->service.control().seed({{"flag_config", {flagRow("calendarHero", true, 100)}}});
        QVERIFY(pass()); // a newer pass, not held
        kit->service.control().release(gate);
        QVERIFY(!QCoro::waitFor(std::move(first)));
        QCOMPARE(store->appConfigurationFlagRows()->size(), qsizetype(4)); // the newer pass's rows stand
        QCOMPARE(defaults().integer(EffectiveFlagKeys::waveRevision), std::optional<qint64>(2));
    }

    void signingOutDuringAPassDropsIt()
    {
        seedProfile();
        seedFleet();
        const QString gate = kit->service.control().addGate("GET", QStringLiteral("/rest/v1/flag_config"), 1);
        auto running = store->runFlagConfigSync(*host, scope(), defaults(), false);
        QVERIFY(kit->service.control().waitUntilHeld(gate));
        store->signOut();
        kit->service.control().release(gate);
        QVERIFY(!QCoro::waitFor(std::move(running)));
        QCOMPARE(store->appConfigurationFlagRows(), std::nullopt);
        QVERIFY(!defaults().contains(EffectiveFlagKeys::owner));
    }

    void chainedPassesRunOneAtATime()
    {
        seedProfile();
        seedFleet();
        const QString gate = kit->service.control().addGate("GET", QStringLiteral("/rest/v1/flag_config"), 1);
        MacStore *s = store.get();
        MacAppState *h = host.get();
        const MacAccountScope sc = scope();
        std::function<QCoro::Task<bool>()> one = [s, h, sc]() { return s->runFlagConfigSync(*h, sc, defaults(), false); };
        auto first = MacFlagConfigSync::enqueue(one);
        auto second = MacFlagConfigSync::enqueue(one);
        QVERIFY(kit->service.control().waitUntilHeld(gate));
        QTest::qWait(100);
        QCOMPARE(kit->service.control().journal(QStringLiteral("/rest/v1/flag_config")).size(), 1u);
        kit->service.control().release(gate);
        QVERIFY(QCoro::waitFor(std::move(first)));
        QVERIFY(QCoro::waitFor(std::move(second)));
        QCOMPARE(kit->service.control().journal(QStringLiteral("/rest/v1/flag_config")).size(), 2u);
    }

    void launchPublishesFromAFreshCacheBeforeTheNetwork()
    {
        seedProfile();
        seedFleet();
        QVERIFY(pass()); // leaves a fresh, stamped cache and the profile
        QVERIFY(store->profile() && store->profile()->onboarded);
        const QString gate = kit->service.control().addGate("GET", QStringLiteral("/rest/v1/flag_config"), 1);
        auto step = store->refreshAppConfiguration(*host, scope(), defaults());
        QVERIFY(host->isInitialConfigurationSettled(scope())); // before any answer
        QVERIFY(store->isModuleEnabled(ModuleGate::notes, scope(), *host));
        kit->service.control().release(gate);
        QCoro::waitFor(std::move(step));
        QVERIFY(host->isInitialConfigurationSettled(scope()));
    }

    void launchWithAStaleCacheSettlesAfterThePass()
    {
        seedProfile();
        seedFleet();
        QVERIFY(pass());
        stampMacEffectiveFlags(QDateTime::currentDateTimeUtc().addDays(-8), defaults());
        const QString gate = kit->service.control().addGate("GET", QStringLiteral("/rest/v1/flag_config"), 1);
        auto step = store->refreshAppConfiguration(*host, scope(), defaults());
        QVERIFY(!host->isInitialConfigurationSettled(scope()));
        QVERIFY(!store->isModuleEnabled(ModuleGate::notes, scope(), *host)); // unsettled: closed
        kit->service.control().release(gate);
        QCoro::waitFor(std::move(step));
        QVERIFY(host->isInitialConfigurationSettled(scope()));
    }

    void moduleQuestionForAPreviousScopeIsFalse()
    {
        seedProfile();
        seedFleet();
        QCoro::waitFor(store->refreshAppConfiguration(*host, scope(), defaults()));
        const MacAccountScope before = scope();
        QVERIFY(store->isModuleEnabled(ModuleGate::tasks, before, *host));
        store->signOut();
        QCoro::waitFor(store->activateAccount(kit->user));
        QVERIFY(!store->isModuleEnabled(ModuleGate::tasks, before, *host));
    }

    void gatesAreNotRewrittenUnchangedNorForADeletedOwner()
    {
        seedProfile({{"app_config", appConfig(true)}});
        seedFleet();
        QVERIFY(pass());
        SettingsStore *group = MacModuleGates::appGroupDefaults();
        const auto stamp = group->integer(MacModuleGates::reloadStampKey());
        store->publishAppConfiguration(*host, defaults(), false);
        QCOMPARE(group->integer(MacModuleGates::reloadStampKey()), stamp); // unchanged: not written again

        QVERIFY(MacStore::publishClosedModuleGates(false));
        const auto closed = MacModuleGates::read(group);
        QCOMPARE(closed->configVersion, qint64(-1));
        markDeleted(kit->user);
        store->publishAppConfiguration(*host, defaults(), false);
        QCOMPARE(MacModuleGates::read(group)->configVersion, qint64(-1)); // the deleted owner's gates never return
    }

    void theHabitsUpgradeQueuesOneProfileWrite()
    {
        AppConfiguration c = AppConfiguration::skippedMinimal();
        c.source = AppConfiguration::Source::onboardingRecommended;
        c.rationale = {{std::nullopt, QStringLiteral("habits"), QStringLiteral("a")},
                       {std::nullopt, QStringLiteral("habits"), QStringLiteral("b")},
                       {std::nullopt, QStringLiteral("notes"), QStringLiteral("c")}};
        seedProfile({{"app_config", JSONValue(c.jsonObject()).toJson()}});
        QCoro::waitFor(store->refreshTables({QStringLiteral("profiles")}));
        QVERIFY(store->profile() && store->profile()->appConfig);
        const auto pendingBefore = store->queue().pending().size();
        QVERIFY(store->saveAppConfiguration(QDateTime::currentDateTimeUtc()));
        const auto upgraded = AppConfiguration::fromJsonObject(*store->profile()->appConfig);
        QCOMPARE(upgraded->modules.at("habits"), true);
        QCOMPARE(upgraded->rationale.size(), qsizetype(1));
        QVERIFY(!store->saveAppConfiguration(QDateTime::currentDateTimeUtc())); // nothing more to upgrade
        QCOMPARE(store->queue().pending().size(), pendingBefore + 1);
    }

    void switchingAGateToItsValueWritesNothing()
    {
        seedProfile({{"app_config", appConfig(true)}});
        seedFleet();
        QVERIFY(pass());
        const auto pendingBefore = store->queue().pending().size();
        QVERIFY(store->setModuleEnabled(ModuleGate::notes, true));
        QCOMPARE(store->queue().pending().size(), pendingBefore);
        QVERIFY(store->setModuleEnabled(ModuleGate::body, true));
        const auto prefs = SidebarModulePreferences::parse(store->profile()->cadencePrefs);
        QCOMPARE(prefs.choice(OptionalSidebarModule::body), std::optional<bool>(true));
        QVERIFY(store->setModuleEnabled(ModuleGate::notes, false));
        QCOMPARE(SidebarModulePreferences::parse(store->profile()->cadencePrefs), prefs); // notes touches no choice
    }
};

QTEST_MAIN(StoreFlagsTest)
#include "tst_store_flags.moc"
