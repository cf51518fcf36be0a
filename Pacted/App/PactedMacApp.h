#pragma once

// The application object: it decides the order in which the process comes up.
// Each start-up step is a named function, run once and in the order below;
// nothing here waits for the network, and account loading starts later, from
// the account lifecycle (a signed-in user activates the store).
//
//   1 installDelegate      lifecycle: activation, quitting, SIGTERM as a clean quit
//   2 registerFonts        the bundled and system faces the design system draws with
//   3 configureServices    the service configuration (fatal when it is bad)
//   4 tagAnalyticsSource   events carry the source "mac" and reach their spool
//   5 installCrashReporter crash capture, and the crashes earlier runs left
//   6 installAnalyticsHook every event and breadcrumb refreshes the crash preface
//   7 createSession        the sign-in session and the theme
//   8 createAppState       the window's navigation state
//   9 createStore          the store of the signed-in account's records
//  10 startAccountLifecycle the signed-in user drives the store and the app state
//  11 scheduleAppOpen      "app_open" one second after launch

#include <QtCore/QObject>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

#include "Pacted/AppState/MacNavigation.h"
#include "Pacted/Ui/Environment.h"

#include <functional>
#include <memory>

class QSocketNotifier;

namespace pacted {

class AuthManager;
class Clock;
class MacAccountLifecycleCoordinator;
class MacActivationRefreshLifecycle;
class MacAppState;
class MacStore;
namespace ds {
class Theme;
}

class PactedMacApp : public QObject {
    Q_OBJECT
public:
    struct Options {
        bool armCrashCapture = true;
        Clock *clock = nullptr; // the system clock when none
        bool watchDesktopAppearance = true; // follow the desktop portal's colour scheme
    };
    // The longest quitting waits for the account's cache write.
    static constexpr int quitPersistWaitMs = 2000;

    PactedMacApp();
    explicit PactedMacApp(Options options, QObject *parent = nullptr);
    ~PactedMacApp() override;

    static const QStringList &startupOrder();
    // Runs every start-up step in order; once.
    void start();
    const QStringList &stepsRun() const { return m_stepsRun; }

    AuthManager *auth() const { return m_auth.get(); }
    MacStore *store() const { return m_store.get(); }
    MacAppState *appState() const { return m_appState.get(); }
    ds::Theme *theme() const { return m_theme.get(); }
    MacAccountLifecycleCoordinator *accountLifecycle() const { return m_accountLifecycle.get(); }
    // The long-lived objects the views are built with.
    ui::Environment environment() const;

    // The closing persist of the signed-in account (quitting, SIGTERM): the note
    // editors flush, then the account's cache is written, waiting at most
    // quitPersistWaitMs for the write. True when the write finished in time
    // (or there was nothing to write).
    bool persistBeforeQuit();

    // A pacted:// link from the command line or a second launch; refused links
    // are dropped. It waits in the app state for the main window to open it.
    void openLink(const QUrl &link);
    std::optional<MacRoute> pendingRoute() const;

signals:
    void becameActive();
    // Quitting: views holding unsaved text write it to the store now.
    void flushNoteEditorsForTermination();
    void pendingRouteChanged();

private:
    void run(const char *name, void (PactedMacApp::*step)());
    void installDelegate();
    void registerFonts();
    void configureServices();
    void tagAnalyticsSource();
    void installCrashReporter();
    void installAnalyticsHook();
    void createSession();
    void createAppState();
    void createStore();
    void startAccountLifecycle();
    void scheduleAppOpen();
    void followUser();
    void flushHabitBuilderStages();

    Options m_options;
    QStringList m_stepsRun;
    std::unique_ptr<AuthManager> m_auth;
    std::unique_ptr<ds::Theme> m_theme;
    std::unique_ptr<MacAppState> m_appState;
    std::unique_ptr<MacStore> m_store;
    std::unique_ptr<MacAccountLifecycleCoordinator> m_accountLifecycle;
    std::unique_ptr<QSocketNotifier> m_termNotifier;
    std::unique_ptr<MacActivationRefreshLifecycle> m_activation;
    bool m_started = false;
};

// SIGTERM and SIGINT become a call of QCoreApplication::quit() on the GUI
// thread, through a self-pipe, so the closing persist still runs.
void installQuitOnTermination(QObject *context);

} // namespace pacted
