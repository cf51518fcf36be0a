#include "Pacted/App/PactedMacApp.h"

#include "Pacted/App/ActivationLifecycle.h"
#include "Pacted/App/AppConfigBootstrap.h"
#include "Pacted/App/AppTelemetry.h"
#include "Pacted/App/CrashReporter.h"
#include "Pacted/Store/MacStore.h"
#include "PactedKit/Config/PactedConfig.h"
#include "PactedKit/ServiceAPI/CaptureAPIEvents.h"
#include "PactedKit/Telemetry/HabitBuilderStageSpool.h"
#include "PactedKit/Account/AuthManager.h"
#include "PactedKit/Support/Clock.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QSocketNotifier>
#include <QtGui/QGuiApplication>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace pacted {

namespace {

int g_termPipe[2] = {-1, -1};

void onTermination(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_termPipe[1], &byte, 1);
}

} // namespace

void installQuitOnTermination(QObject *context)
{
    if (g_termPipe[0] >= 0 || ::pipe2(g_termPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto *notifier = new QSocketNotifier(g_termPipe[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [] {
        char buffer[16];
        while (::read(g_termPipe[0], buffer, sizeof buffer) > 0) {
        }
        QCoreApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = onTermination;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

PactedMacApp::PactedMacApp() : PactedMacApp(Options{}) {}

PactedMacApp::PactedMacApp(Options options, QObject *parent) : QObject(parent), m_options(options) {}

PactedMacApp::~PactedMacApp() = default;


const QStringList &PactedMacApp::startupOrder()
{
    static const QStringList order{"installDelegate",    "configureServices", "tagAnalyticsSource",
                                   "installCrashReporter", "installAnalyticsHook", "createSession",
                                   "createStore",        "startAccountLifecycle", "scheduleAppOpen"};
    return order;
}

void PactedMacApp::run(const char *name, void (PactedMacApp::*step)())
{
    (this->*step)();
    m_stepsRun << QString::fromLatin1(name);
}

void PactedMacApp::start()
{
    if (m_started)
        return;
    m_started = true;
    run("installDelegate", &PactedMacApp::installDelegate);
    run("configureServices", &PactedMacApp::configureServices);
    run("tagAnalyticsSource", &PactedMacApp::tagAnalyticsSource);
    run("installCrashReporter", &PactedMacApp::installCrashReporter);
    run("installAnalyticsHook", &PactedMacApp::installAnalyticsHook);
    run("createSession", &PactedMacApp::createSession);
    run("createStore", &PactedMacApp::createStore);
    run("startAccountLifecycle", &PactedMacApp::startAccountLifecycle);
    run("scheduleAppOpen", &PactedMacApp::scheduleAppOpen);
}

void PactedMacApp::installDelegate()
{
    if (auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(gui, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                emit becameActive();
        });
    }
    if (auto *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &PactedMacApp::persistBeforeQuit);
    installQuitOnTermination(this);
}

void PactedMacApp::configureServices()
{
    // Nothing is written before this step: a bad configuration ends the process here.
    AppConfig::configure(AppConfigBootstrap::loadFromBundle());
}

void PactedMacApp::tagAnalyticsSource() { AppTelemetry::install(); }

void PactedMacApp::installCrashReporter()
{
    MacDiagnosticsContext::shared().onChange = [] { MacCrashReporter::shared().refreshPreface(); };
    MacCrashReporter::Options options;
    options.armCapture = m_options.armCrashCapture;
    MacCrashReporter::shared().install(options);
}

void PactedMacApp::installAnalyticsHook()
{
    // AppTelemetry's diagnostic sink refreshes the crash preface on the reporter's
    // own writer and keeps the latest names for feedback reports.
}

void PactedMacApp::createSession() { m_auth = std::make_unique<AuthManager>(); }

void PactedMacApp::createStore()
{
    Clock &clock = m_options.clock ? *m_options.clock : Clock::system();
    m_store = std::make_unique<MacStore>(nullptr, MacStore::Reads::service(), clock);
}

void PactedMacApp::startAccountLifecycle()
{
    AppTelemetry::followSignedInUser(*m_auth);
    connect(m_auth.get(), &AuthManager::userIDChanged, this, &PactedMacApp::followUser);
    Clock &clock = m_options.clock ? *m_options.clock : Clock::system();
    // The launch path loads everything; later activations re-read the account's data.
    m_activation = std::make_unique<MacActivationRefreshLifecycle>(
        [&clock] { return clock.now(); }, MacActivationRefreshLifecycle::Step{},
        [this] {
            if (!m_store->loaded())
                return;
            auto refetching = m_store->refreshTables(
                {"tasks", "notes", "daily_plans", "habits", "habit_logs", "goals", "events", "profiles"});
            Q_UNUSED(refetching);
        },
        MacActivationRefreshLifecycle::Step{}, [this] { flushHabitBuilderStages(); });
    connect(this, &PactedMacApp::becameActive, this, [this] { m_activation->handleActivation(); });
    followUser();
}

void PactedMacApp::followUser()
{
    if (const auto user = m_auth->userID()) {
        auto activating = m_store->activateAccount(*user);
        Q_UNUSED(activating);
        flushHabitBuilderStages();
    } else if (const auto departing = m_store->uid()) {
        m_store->signOut();
        if (auto *stages = HabitBuilderStageSpool::shared()) {
            auto forgetting = stages->invalidateOwner(*departing);
            Q_UNUSED(forgetting);
        }
    }
}

void PactedMacApp::flushHabitBuilderStages()
{
    if (auto *stages = HabitBuilderStageSpool::shared()) {
        auto flushing = stages->flushPending(signedInHabitBuilderLease());
        Q_UNUSED(flushing);
    }
}

void PactedMacApp::scheduleAppOpen() { AppTelemetry::scheduleAppOpen(m_options.clock ? *m_options.clock : Clock::system()); }

void PactedMacApp::openLink(const QUrl &link)
{
    const auto route = routeFromURL(link);
    if (!route || route == m_pendingRoute)
        return;
    m_pendingRoute = route;
    emit pendingRouteChanged();
}

void PactedMacApp::persistBeforeQuit()
{
    if (m_store)
        m_store->persistNow();
}

} // namespace pacted
