// The account lifecycle against the local service: a signed-in session brings
// the store and the app state up and the window leaves the hold; signing out
// resets them and the window shows the signed-out screen.
#include "Pacted/App/AccountLifecycle.h"
#include "Pacted/App/ReminderNavigation.h"
#include "Pacted/App/RootView.h"
#include "Pacted/AppState/MacAppState.h"
#include "Pacted/Store/MacStore.h"
#include "PactedKit/Account/AuthManager.h"
#include "PactedKit/Config/EffectiveFlagCache.h"
#include "PactedKit/Support/Settings.h"
#include "tests/support/SignedInKit.h"

#include <QtTest/QtTest>

using namespace pacted;

class LifecycleTest : public QObject {
    Q_OBJECT
private slots:
    void signInAndOut()
    {
        test::SignedInKit kit;
        QVERIFY2(kit.ok(), qPrintable(kit.error()));
        kit.service.control().seed({{"profiles", {{{"id", kit.uid()}, {"display_name", "Ada"}, {"onboarded", true}}}}});
        // A stored configuration governs only with tabs switched on for the person.
        kit.service.control().seed({{"flag_config",
                                      {{{"flag", "tabCustomizer"}, {"enabled", true}, {"rollout_pct", 100}},
                                       {{"flag", "dynamicTabs"}, {"enabled", true}, {"rollout_pct", 100}}}}});
        AuthManager auth;
        QCOMPARE(auth.phase(), AuthManager::Phase::signedIn);
        MacStore store;
        SettingsStore &d = SettingsStore::standard();
        MacAppState state(MacSidebarVisibilityPreference{&d, {}}, &d);
        MacLocalTaskReminderNavigation reminders;
        reminders.configure(auth, store, state);
        MacAccountLifecycleCoordinator lifecycle(auth, store, state, Clock::system(), &reminders);
        MacRootView root(auth, store, state, {});
        lifecycle.start();

        QTRY_VERIFY_WITH_TIMEOUT(state.isInitialConfigurationSettled(store.accountScope()), 20000);
        QCOMPARE(store.uid(), kit.user);
        QCOMPARE(state.surfaceOwnerID(), kit.user);
        QVERIFY(reminders.contextSettled());
        QTRY_COMPARE_WITH_TIMEOUT(root.screen(), MacRootView::Screen::shell, 20000);

        // A burst of calendar refresh requests is one pass, and the remote request is kept.
        lifecycle.refreshCalendars(true);
        lifecycle.refreshCalendars(false);
        QTRY_COMPARE_WITH_TIMEOUT(lifecycle.calendarPasses(), 1, 5000);
        QVERIFY(lifecycle.lastPassIncludedRemote());
        QTest::qWait(2 * MacAccountLifecycleCoordinator::calendarRefreshDebounceMs);
        QCOMPARE(lifecycle.calendarPasses(), 1);

        // The profile's configuration, read again, switches a module off.
        AppConfiguration config = AppConfiguration::legacyDefault();
        config.modules["notes"] = false;
        kit.service.control().seed({{"profiles", {{{"id", kit.uid()}, {"display_name", "Ada"}, {"onboarded", true},
                                                    {"app_config", config.toJson()}}}}});
        state.setSurface(MacSurface::notes);
        const QStringList profiles{QStringLiteral("profiles")};
        QCoro::waitFor(store.refreshTables(profiles));
        QTRY_VERIFY_WITH_TIMEOUT(state.appConfiguration().isGateOff(ModuleGate::notes), 20000);
        QCOMPARE(state.surface(), MacSurface::today);

        // The flag pass left this person's flags cached under their id.
        QTRY_VERIFY_WITH_TIMEOUT(d.contains(EffectiveFlagKeys::owner), 20000);

        state.setSurface(MacSurface::goals);
        auto signingOut = auth.signOut();
        QTRY_COMPARE_WITH_TIMEOUT(auth.phase(), AuthManager::Phase::signedOut, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!store.uid(), 20000);
        QCOMPARE(state.lastSurfaceByOwner().value(kit.user), MacSurface::goals);
        QVERIFY(state.accountLandingPending());
        QVERIFY(!state.isInitialConfigurationSettled(store.accountScope()));
        QTRY_COMPARE_WITH_TIMEOUT(root.screen(), MacRootView::Screen::signedOut, 20000);
        // Signing out forgets them, so the next person starts from nothing cached.
        QVERIFY(!d.contains(EffectiveFlagKeys::owner));
        QVERIFY(!d.contains(QStringLiteral("flag.tabCustomizer")));
    }
};

QTEST_MAIN(LifecycleTest)
#include "tst_app_lifecycle.moc"
