#include "Pacted/App/AppTelemetry.h"

#include "Pacted/Account/FeedbackBreadcrumbs.h"
#include "Pacted/App/CrashReporter.h"

#include "PactedKit/ServiceAPI/CaptureAPIEvents.h"
#include "PactedKit/Account/AuthManager.h"
#include "PactedKit/Support/Clock.h"
#include "PactedKit/Telemetry/AppOpenTelemetry.h"
#include "PactedKit/Telemetry/EventSpool.h"
#include "PactedKit/Telemetry/HabitBuilderStageSpool.h"
#include "PactedKit/Telemetry/Tracking.h"

#include <QtGui/QGuiApplication>

#include <atomic>
#include <mutex>

namespace pacted::AppTelemetry {

namespace {

struct RecentNames {
    std::mutex lock;
    QList<QPair<QString, QDateTime>> names;
};

RecentNames &recent()
{
    static RecentNames *r = new RecentNames;
    return *r;
}

void remember(const QString &name, const QDateTime &at)
{
    std::lock_guard guard(recent().lock);
    recent().names.append({name, at});
    if (recent().names.size() > recentNameCapacity)
        recent().names.removeFirst();
}

} // namespace

void install()
{
    static std::once_flag once;
    std::call_once(once, [] {
        Tracking::setSource(QStringLiteral("mac"));
        // Every event and breadcrumb may carry new service failures into the crash preface;
        // the reporter's own writer rebuilds it, never the tracking thread.
        Tracking::setDiagnosticSink([](const QString &name, const QDateTime &at) {
            remember(name, at);
            MacFeedbackBreadcrumbs::sink(name, at);
            MacCrashReporter::shared().refreshPreface();
        });
        Tracking::installSpool(EventSpool::installShared(serviceEventUploader()));
        HabitBuilderStageSpool::installShared(serviceHabitBuilderStageTransport());
    });
}

void followSignedInUser(AuthManager &auth)
{
    Tracking::setSignedInUser(auth.userID());
    QObject::connect(&auth, &AuthManager::userIDChanged, &auth,
                     [&auth] { Tracking::setSignedInUser(auth.userID()); });
}

void scheduleAppOpen(Clock &clock)
{
    static std::atomic<bool> scheduled{false};
    if (scheduled.exchange(true))
        return;
    clock.schedule(appOpenDelayMs, qApp, [] {
        const bool active = QGuiApplication::applicationState() == Qt::ApplicationActive;
        AppOpenTelemetry::track(active ? AppOpenState::active : AppOpenState::inactive);
    });
}

QList<QPair<QString, QDateTime>> recentNames()
{
    std::lock_guard guard(recent().lock);
    return recent().names;
}

} // namespace pacted::AppTelemetry
