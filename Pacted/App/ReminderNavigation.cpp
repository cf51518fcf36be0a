#include "Pacted/App/ReminderNavigation.h"

#include "Pacted/AppState/MacAppState.h"
#include "Pacted/Store/MacStore.h"
#include "PactedKit/Account/AuthManager.h"

#include <QtCore/QPointer>

namespace pacted {

MacLocalTaskReminderNavigation::MacLocalTaskReminderNavigation() = default;

MacLocalTaskReminderNavigation &MacLocalTaskReminderNavigation::shared()
{
    static MacLocalTaskReminderNavigation navigation;
    return navigation;
}

void MacLocalTaskReminderNavigation::configure(AuthManager &auth, MacStore &store, MacAppState &appState)
{
    QPointer<AuthManager> a(&auth);
    QPointer<MacStore> s(&store);
    QPointer<MacAppState> state(&appState);
    Context c;
    c.authenticatedOwner = [a]() -> std::optional<QUuid> {
        if (!a || a->phase() != AuthManager::Phase::signedIn)
            return std::nullopt;
        return a->userID();
    };
    c.storeOwner = [s] { return s ? s->uid() : std::nullopt; };
    c.recoveringAuth = [a] { return a && a->phase() == AuthManager::Phase::loading; };
    c.tasks = [s] { return s ? s->tasks() : std::vector<TaskItem>{}; };
    c.publish = [state](const MacRoute &route) {
        if (state)
            state->setPendingRoute(route);
    };
    c.currentPending = [state] { return state ? state->pendingRoute() : std::nullopt; };
    c.clearPending = [state] {
        if (state)
            state->setPendingRoute(std::nullopt);
    };
    configure(std::move(c));
}

bool MacLocalTaskReminderNavigation::handleReminderResponse(const TaskReminderRequest &request)
{
    if (!request.identifier.startsWith(QLatin1String(identifierPrefix)))
        return false;
    if (request.trigger != TaskReminderRequest::Trigger::timeInterval
        && request.trigger != TaskReminderRequest::Trigger::calendar)
        return false;
    const auto tasks = m_context.tasks();
    const auto authenticated = m_context.authenticatedOwner();
    const auto storeOwner = m_context.storeOwner();
    const bool deferred = m_context.recoveringAuth() || !m_contextSettled;
    publishLanding(m_gate.route(request, tasks, authenticated, storeOwner, deferred));
    return true;
}

void MacLocalTaskReminderNavigation::settleContext(const std::optional<QUuid> &startGeneration)
{
    if (startGeneration && *startGeneration != m_contextGeneration)
        return;
    if (m_context.recoveringAuth())
        return;
    m_contextSettled = true;
    const auto authenticated = m_context.authenticatedOwner();
    const auto storeOwner = m_context.storeOwner();
    const auto tasks = m_context.tasks();
    publishLanding(m_gate.settle(authenticated, storeOwner, tasks));
}

void MacLocalTaskReminderNavigation::invalidateContext()
{
    m_contextGeneration = QUuid::createUuid();
    m_contextSettled = false;
    m_gate.reset();
    if (m_lastPublished && m_context.currentPending() == m_lastPublished)
        m_context.clearPending();
    m_lastPublished.reset();
}

void MacLocalTaskReminderNavigation::publishLanding(const std::optional<LocalTaskReminderRouting::Landing> &landing)
{
    if (!landing)
        return;
    const MacRoute route = landing->taskID() ? MacRoute::withID(MacRoute::Kind::task, *landing->taskID())
                                             : MacRoute::of(MacRoute::Kind::today);
    m_lastPublished = route;
    m_context.publish(route);
}

bool MacReminderAuthorization::update(int systemStatus)
{
    const TaskReminderAuthorization previous = m_value;
    const TaskReminderAuthorization mapped = taskReminderAuthorization(systemStatus);
    if (mapped != m_value) {
        m_value = mapped;
        emit changed();
    }
    return mapped == TaskReminderAuthorization::allowed
           && (previous == TaskReminderAuthorization::notAsked || previous == TaskReminderAuthorization::denied);
}

} // namespace pacted
