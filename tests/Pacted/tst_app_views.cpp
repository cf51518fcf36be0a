#include "Pacted/App/AccountLifecycle.h"
#include "Pacted/App/MacMenuBar.h"
#include "Pacted/App/MenuBarExtra.h"
#include "Pacted/App/RootView.h"
#include "Pacted/App/StartupViews.h"
#include "Pacted/AppState/MacAppState.h"
#include "Pacted/DesignSystem/Theme.h"
#include "PactedKit/Records/Profile.h"
#include "PactedKit/Support/Settings.h"
#include "tests/support/TempHome.h"

#include <QtTest/QtTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>

using namespace pacted;
using P = AuthManager::Phase;

Q_DECLARE_METATYPE(std::optional<QUuid>)
Q_DECLARE_METATYPE(AuthManager::Phase)
Q_DECLARE_METATYPE(AccountTransition)
Q_DECLARE_METATYPE(MacSignedInSurface)
Q_DECLARE_METATYPE(MacRootView::Screen)

namespace {

const QUuid userA = QUuid::fromString(QStringLiteral("{aaaaaaaa-1111-1111-1111-111111111111}"));
const QUuid userB = QUuid::fromString(QStringLiteral("{bbbbbbbb-1111-1111-1111-111111111111}"));

// A profile-loading view over a hand-held account.
struct Account {
    bool profile = false;
    bool error = false;
    bool syncing = false;
    std::function<void()> pendingRefresh;
    ProfileLoadingView::Account view()
    {
        return {[this] { return profile; }, [this] { return error; }, [this] { return syncing; },
                [this](std::function<void()> done) { pendingRefresh = std::move(done); }};
    }
};

} // namespace

class AppViewsTest : public QObject {
    Q_OBJECT
private slots:
    void transitions_data()
    {
        QTest::addColumn<std::optional<QUuid>>("previousUser");
        QTest::addColumn<P>("previousPhase");
        QTest::addColumn<std::optional<QUuid>>("user");
        QTest::addColumn<P>("phase");
        QTest::addColumn<AccountTransition>("expected");
        const std::optional<QUuid> none;
        QTest::newRow("sign out") << std::optional(userA) << P::signedIn << none << P::signedOut << AccountTransition::signedOut;
        QTest::newRow("first sign in") << none << P::loading << std::optional(userA) << P::signedIn << AccountTransition::changed;
        QTest::newRow("switch") << std::optional(userA) << P::signedIn << std::optional(userB) << P::signedIn
                                << AccountTransition::changed;
        QTest::newRow("token refresh") << std::optional(userA) << P::signedIn << std::optional(userA) << P::signedIn
                                       << AccountTransition::none;
        QTest::newRow("stays signed out") << none << P::signedOut << none << P::signedOut << AccountTransition::none;
        QTest::newRow("launch finds nobody") << none << P::loading << none << P::signedOut << AccountTransition::signedOut;
    }
    void transitions()
    {
        QFETCH(std::optional<QUuid>, previousUser);
        QFETCH(P, previousPhase);
        QFETCH(std::optional<QUuid>, user);
        QFETCH(P, phase);
        QFETCH(AccountTransition, expected);
        QCOMPARE(classifyAccountTransition(previousUser, previousPhase, user, phase), expected);
    }

    void configurationFromTheProfile()
    {
        QVERIFY(resolveAppConfiguration(std::nullopt).isLegacyFailOpen());
        Profile profile;
        QVERIFY(resolveAppConfiguration(profile).isLegacyFailOpen());
        AppConfiguration config = AppConfiguration::legacyDefault();
        config.modules["notes"] = false;
        profile.appConfig = config.jsonObject();
        const auto resolved = resolveAppConfiguration(profile);
        QVERIFY(!resolved.isLegacyFailOpen());
        QVERIFY(resolved.isGateOff(ModuleGate::notes));
    }

    void rootDecision_data()
    {
        QTest::addColumn<P>("phase");
        QTest::addColumn<MacSignedInSurface>("signedIn");
        QTest::addColumn<MacRootView::Screen>("screen");
        using S = MacRootView::Screen;
        QTest::newRow("loading") << P::loading << MacSignedInSurface::shell << S::splash;
        QTest::newRow("signed out") << P::signedOut << MacSignedInSurface::shell << S::signedOut;
        QTest::newRow("hold") << P::signedIn << MacSignedInSurface::hold << S::hold;
        QTest::newRow("onboarding") << P::signedIn << MacSignedInSurface::legacy << S::onboarding;
        QTest::newRow("shell") << P::signedIn << MacSignedInSurface::shell << S::shell;
    }
    void rootDecision()
    {
        QFETCH(P, phase);
        QFETCH(MacSignedInSurface, signedIn);
        QFETCH(MacRootView::Screen, screen);
        QCOMPARE(MacRootView::decide(int(phase), signedIn), screen);
    }

    void failureAfterTheGracePeriod()
    {
        ManualClock clock;
        Account account;
        ProfileLoadingView view(account.view(), {}, clock);
        clock.advance(3999);
        QVERIFY(!view.failureShown());
        clock.advance(1);
        QVERIFY(view.failureShown());

        // The profile arrives within the grace period: no failure.
        Account arriving;
        ProfileLoadingView second(arriving.view(), {}, clock);
        clock.advance(3000);
        arriving.profile = true;
        clock.advance(2000);
        QVERIFY(!second.failureShown());
    }

    void refreshErrorShowsAtOnce()
    {
        ManualClock clock;
        Account account;
        ProfileLoadingView view(account.view(), {}, clock);
        clock.advance(1000);
        account.error = true;
        view.refresh();
        QVERIFY(view.failureShown());
    }

    void tryAgain()
    {
        ManualClock clock;
        Account account;
        ProfileLoadingView view(account.view(), {}, clock);
        auto *button = view.findChild<QAbstractButton *>("mac.profileLoading.tryAgain");
        QVERIFY(button);
        clock.advance(4000);
        view.tryAgain();
        QVERIFY(view.retrying());
        QVERIFY(!button->isEnabled());
        QVERIFY(!view.failureShown());
        // A second press while retrying does nothing.
        auto first = std::exchange(account.pendingRefresh, nullptr);
        view.tryAgain();
        QVERIFY(!account.pendingRefresh);
        first(); // the refresh ended without a profile
        QVERIFY(!view.retrying());
        QVERIFY(view.failureShown());
        account.syncing = true;
        view.refresh();
        QVERIFY(!button->isEnabled());
        view.tryAgain();
        QVERIFY(!account.pendingRefresh);
    }

    void signOutRunsOnlyWhenAvailable()
    {
        ManualClock clock;
        Account account;
        bool available = false;
        int runs = 0;
        ProfileLoadingView view(account.view(), {[&] { return available; }, [&] { ++runs; }}, clock);
        view.signOut();
        QCOMPARE(runs, 0);
        available = true;
        view.signOut();
        QCOMPARE(runs, 1);
    }

    void menuBarFollowsTheAppState()
    {
        test::TempHome home;
        SettingsStore &d = SettingsStore::standard();
        MacAppState state(MacSidebarVisibilityPreference{&d, {}}, &d);
        QMenuBar bar;
        MacCommandModels models;
        models.appState = &state;
        MacMenuBar menus(&bar, models);
        QStringList titles;
        for (QAction *a : bar.actions())
            titles << a->text();
        QCOMPARE(titles, (QStringList{"Pacted", "File", "Edit", "View", "Go", "Focus", "Help"}));
        const auto fileFirst = [&bar] { return bar.actions().at(1)->menu()->actions().first(); };
        QCOMPARE(fileFirst()->text(), QStringLiteral("New Capture"));
        state.setSurface(MacSurface::notes);
        state.setSelectedNoteID(QUuid::createUuid());
        QCOMPARE(menus.rebuilds(), 1); // rebuilt once, on the next turn of the loop
        QCoreApplication::processEvents();
        QCOMPARE(menus.rebuilds(), 2);
        QCOMPARE(fileFirst()->text(), QStringLiteral("New Note"));
        QCOMPARE(fileFirst()->shortcut(), QKeySequence("Ctrl+N"));
        fileFirst()->trigger();
        QCOMPARE(state.newNoteRequests(), 1);
    }

    void splashAndTrayPanel()
    {
        SplashView splash;
        QCOMPARE(splash.minimumSize(), QSize(720, 480));
        QVERIFY(splash.findChild<QWidget *>("mac.splash.title"));
        int opened = 0;
        MenuBarPanel panel({[&] { ++opened; }, {}, {}});
        panel.findChild<QAbstractButton *>("mac.menuBarExtra.open")->click();
        QCOMPARE(opened, 1);
        // Without a tray the extra shows nothing and the app goes on.
        MenuBarExtra extra({});
        QCOMPARE(extra.isShown(), MenuBarExtra::available());
    }
};

QTEST_MAIN(AppViewsTest)
#include "tst_app_views.moc"
