#pragma once

// The application object: it decides the order in which the process comes up.
// Each start-up step is a named function, run once and in the order below;
// nothing here waits for the network, and account loading starts later, from
// the account lifecycle (a signed-in user activates the store).
//
//   1 installDelegate      lifecycle: activation, quitting, SIGTERM as a clean quit
//   2 configureServices    the service configuration (fatal when it is bad)
//   3 tagAnalyticsSource   events carry the source "mac" and reach their spool
//   4 installCrashReporter crash capture, and the crashes earlier runs left
//   5 installAnalyticsHook every event and breadcrumb refreshes the crash preface
//   6 createSession        the sign-in session
//   7 createStore          the store of the signed-in account's records
//   8 startAccountLifecycle the signed-in user drives the store
//   9 scheduleAppOpen      "app_open" one second after launch

#include <QtCore/QObject>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

#include "Pacted/AppState/MacNavigation.h"

#include <functional>
#include <memory>

class QSocketNotifier;

namespace pacted {

class AuthManager;
class Clock;
class MacActivationRefreshLifecycle;
class MacStore;

class PactedMacApp : public QObject {
    Q_OBJECT
public:
    struct Options {
        bool armCrashCapture = true;
        Clock *clock = nullptr; // the system clock when none
    };

    PactedMacApp();
    explicit PactedMacApp(Options options, QObject *parent = nullptr);
    ~PactedMacApp() override;

    static const QStringList &startupOrder();
    // Runs every start-up step in order; once.
    void start();
    const QStringList &stepsRun() const { return m_stepsRun; }

    AuthManager *auth() const { return m_auth.get(); }
    MacStore *store() const { return m_store.get(); }

    // The closing persist of the signed-in account (quitting, SIGTERM).
    void persistBeforeQuit();

    // A pacted:// link from the command line or a second launch; refused links are dropped.
    void openLink(const QUrl &link);
    std::optional<MacRoute> pendingRoute() const { return m_pendingRoute; }

signals:
    void becameActive();
    void pendingRouteChanged();

private:
    void run(const char *name, void (PactedMacApp::*step)());
    void installDelegate();
    void configureServices();
    void tagAnalyticsSource();
    void installCrashReporter();
    void installAnalyticsHook();
    void createSession();
    void createStore();
    void startAccountLifecycle();
    void scheduleAppOpen();
    void followUser();
    void flushHabitBuilderStages();

    Options m_options;
    QStringList m_stepsRun;
    std::unique_ptr<AuthManager> m_auth;
    std::unique_ptr<MacStore> m_store;
    std::unique_ptr<QSocketNotifier> m_termNotifier;
    std::unique_ptr<MacActivationRefreshLifecycle> m_activation;
    bool m_started = false;
    std::optional<MacRoute> m_pendingRoute;
};

// SIGTERM and SIGINT become a call of QCoreApplication::quit() on the GUI
// thread, through a self-pipe, so the closing persist still runs.
void installQuitOnTermination(QObject *context);

} // namespace pacted
