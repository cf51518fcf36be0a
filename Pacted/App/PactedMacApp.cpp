#include "Pacted/App/PactedMacApp.h"

#include "Pacted/App/AccountLifecycle.h"
#include "Pacted/App/ActivationLifecycle.h"
#include "Pacted/App/AppConfigBootstrap.h"
#include "Pacted/App/AppTelemetry.h"
#include "Pacted/App/ReminderNavigation.h"
#include "Pacted/App/CrashReporter.h"
#include "Pacted/AppState/MacAppState.h"
#include "Pacted/DesignSystem/Faces.h"
#include "Pacted/DesignSystem/Theme.h"
#include "Pacted/Store/MacStore.h"
#include "PactedKit/Support/Settings.h"
#include "PactedKit/Config/PactedConfig.h"
#include "PactedKit/ServiceAPI/CaptureAPIEvents.h"
#include "PactedKit/Telemetry/EventSpool.h"
#include "PactedKit/Telemetry/HabitBuilderStageSpool.h"
#include "PactedKit/Account/AuthManager.h"
#include "PactedKit/Support/Clock.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtCore/QTimer>
#include <QtCore/QUrlQuery>
#include <QtCore/QSocketNotifier>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QApplication>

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
    static const QStringList order{"installDelegate",       "registerFonts",        "configureServices",
                                   "tagAnalyticsSource",    "installCrashReporter", "installAnalyticsHook",
                                   "createSession",         "createAppState",       "createStore",
                                   "startAccountLifecycle", "scheduleAppOpen"};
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
    run("registerFonts", &PactedMacApp::registerFonts);
    run("configureServices", &PactedMacApp::configureServices);
    run("tagAnalyticsSource", &PactedMacApp::tagAnalyticsSource);
    run("installCrashReporter", &PactedMacApp::installCrashReporter);
    run("installAnalyticsHook", &PactedMacApp::installAnalyticsHook);
    run("createSession", &PactedMacApp::createSession);
    run("createAppState", &PactedMacApp::createAppState);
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

void PactedMacApp::registerFonts() { ds::registerResourceFonts(); }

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

void PactedMacApp::createSession()
{
    m_auth = std::make_unique<AuthManager>();
    // The theme installs the style and palette: only where there are widgets.
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        m_theme = std::make_unique<ds::Theme>(SettingsStore::standard(), m_options.watchDesktopAppearance);
}

void PactedMacApp::createAppState()
{
    SettingsStore &defaults = SettingsStore::standard();
    m_appState = std::make_unique<MacAppState>(
        MacSidebarVisibilityPreference{&defaults, MacSidebarVisibilityPreference::standardMarkerKeys()}, &defaults,
        m_options.clock ? *m_options.clock : Clock::system());
}

ui::Environment PactedMacApp::environment() const
{
    ui::Environment environment;
    environment.clock = m_options.clock ? m_options.clock : &Clock::system();
    environment.settings = &SettingsStore::standard();
    environment.theme = m_theme.get();
    return environment;
}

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
    connect(this, &PactedMacApp::becameActive, this, [this] {
        m_activation->handleActivation();
        // Every activation, signed in or not, delivers what the analytics spool holds.
        if (auto *events = EventSpool::shared()) {
            auto delivering = events->flush();
            Q_UNUSED(delivering);
        }
    });
    MacLocalTaskReminderNavigation::shared().configure(*m_auth, *m_store, *m_appState);
    m_accountLifecycle = std::make_unique<MacAccountLifecycleCoordinator>(*m_auth, *m_store, *m_appState, clock);
    m_accountLifecycle->start();
    followUser();
}

void PactedMacApp::followUser()
{
    // The account lifecycle brings the store up or down; the habit-builder
    // stages follow the user here.
    if (m_auth->userID()) {
        flushHabitBuilderStages();
    } else if (const auto departing = m_store->uid()) {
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
    if (!route || !m_appState)
        return;
    if (route->kind == MacRoute::Kind::goalBuilder) {
        m_appState->requestGoalBuilderRoute();
    } else {
        m_appState->setPendingRoute(*route);
        if (route->kind == MacRoute::Kind::capture) {
            // A widget's link names its source; any other link is a deep link.
            const bool fromWidget = QUrlQuery(link).hasQueryItem(QStringLiteral("src"));
            m_appState->setPendingCaptureDoor(
                MacCaptureDoorRequest{*route, fromWidget ? QStringLiteral("widget") : QStringLiteral("deepLink")});
        }
    }
    emit pendingRouteChanged();
}

std::optional<MacRoute> PactedMacApp::pendingRoute() const
{
    return m_appState ? m_appState->pendingRoute() : std::nullopt;
}

bool PactedMacApp::persistBeforeQuit()
{
    emit flushNoteEditorsForTermination();
    if (!m_store)
        return true;
    QEventLoop wait;
    bool written = false;
    const auto connection = connect(m_store.get(), &MacStore::persisted, &wait, [&] {
        written = true;
        wait.quit();
    });
    if (!m_store->persistNow()) {
        disconnect(connection);
        return true;
    }
    // The write runs on a worker; quitting goes on after at most two seconds.
    QTimer::singleShot(quitPersistWaitMs, &wait, &QEventLoop::quit);
    if (!written)
        wait.exec(QEventLoop::ExcludeUserInputEvents);
    disconnect(connection);
    return written;
}

} // namespace pacted
