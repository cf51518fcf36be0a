#include "Pacted/Shell/ShellAppState.h"

#include "Pacted/AppState/MacAppState.h"

namespace pacted {

std::optional<MacSurface> surfaceForRoute(const MacRoute &route)
{
    using K = MacRoute::Kind;
    switch (route.kind) {
    case K::today:
        return MacSurface::today;
    case K::calendar:
    case K::event:
        return MacSurface::plan;
    case K::notes:
    case K::note:
        return MacSurface::notes;
    case K::goals:
    case K::goal:
    case K::goalBuilder:
        return MacSurface::goals;
    case K::tasks:
    case K::task:
    case K::focusStart:
        return MacSurface::focus;
    case K::habits:
    case K::completeHabit:
        return MacSurface::habits;
    case K::body:
    case K::mealLog:
        return MacSurface::fuel;
    case K::settings:
        return MacSurface::settings;
    case K::capture:
    case K::bodyModuleOff:
    case K::habitsModuleOff:
        return std::nullopt;
    }
    return std::nullopt;
}

QString bugReportContext(MacSurface surface)
{
    switch (surface) {
    case MacSurface::today:
        return QStringLiteral("today");
    case MacSurface::plan:
        return QStringLiteral("calendar");
    case MacSurface::notes:
        return QStringLiteral("notes");
    case MacSurface::goals:
        return QStringLiteral("goals");
    case MacSurface::focus:
        return QStringLiteral("tasks");
    case MacSurface::habits:
        return QStringLiteral("habits");
    case MacSurface::fuel:
        return QStringLiteral("body");
    case MacSurface::settings:
        return QStringLiteral("settings");
    }
    return QStringLiteral("today");
}

MacShellHistoryState::MacShellHistoryState(QObject *parent)
    : MacShellAppState(parent)
    , m_visible(MacSurfaces::navigationOrder())
{
    m_history.record(MacSurface::today);
}

void MacShellHistoryState::setVisibleSurfaces(const QList<MacSurface> &surfaces)
{
    if (surfaces == m_visible)
        return;
    m_visible = surfaces;
    emit changed();
}

void MacShellHistoryState::navigateBack()
{
    if (m_history.goBack())
        emit changed();
}

void MacShellHistoryState::navigateForward()
{
    if (m_history.goForward())
        emit changed();
}

void MacShellHistoryState::navigateHome()
{
    if (m_history.record(MacSurface::today))
        emit changed();
}

void MacShellHistoryState::setPendingRoute(const MacRoute &route)
{
    m_lastRoute = route;
    if (route.kind == MacRoute::Kind::task && !route.id.isNull())
        m_openTaskID = route.id;
    if (const auto surface = surfaceForRoute(route))
        m_history.record(*surface);
    emit changed();
}

void MacShellHistoryState::setOpenTaskID(const std::optional<QUuid> &id)
{
    if (id == m_openTaskID)
        return;
    m_openTaskID = id;
    emit changed();
}

void MacShellHistoryState::requestSidebarBugReport()
{
    if (m_bugReport)
        return;
    m_bugReport = bugReportContext(surface());
    emit changed();
}

std::optional<QString> MacShellHistoryState::toolbarContext(MacSurface surface) const
{
    const auto it = m_context.constFind(int(surface));
    if (it == m_context.constEnd())
        return std::nullopt;
    return *it;
}

void MacShellHistoryState::setToolbarContext(MacSurface surface, const std::optional<QString> &context)
{
    if (context)
        m_context.insert(int(surface), *context);
    else
        m_context.remove(int(surface));
    emit changed();
}

MacShellAppStateBridge::MacShellAppStateBridge(MacAppState &appState, QObject *parent)
    : MacShellAppState(parent)
    , m_appState(appState)
{
    connect(&appState, &MacAppState::changed, this, [this] { emit changed(); });
}

MacSurface MacShellAppStateBridge::surface() const { return m_appState.surface(); }
QList<MacSurface> MacShellAppStateBridge::visibleSurfaces() const { return m_appState.visibleSurfaces(); }
bool MacShellAppStateBridge::canNavigateBack() const { return m_appState.canGoBack(); }
bool MacShellAppStateBridge::canNavigateForward() const { return m_appState.canGoForward(); }
void MacShellAppStateBridge::navigateBack() { m_appState.navigateBack(); }
// A click on Forward is not a held traversal.
void MacShellAppStateBridge::navigateForward() { m_appState.traverseForward(false); }
void MacShellAppStateBridge::navigateHome() { m_appState.setPendingRoute(MacRoute::of(MacRoute::Kind::today)); }
void MacShellAppStateBridge::setPendingRoute(const MacRoute &route) { m_appState.setPendingRoute(route); }
std::optional<QUuid> MacShellAppStateBridge::openTaskID() const { return m_appState.openTaskID(); }
void MacShellAppStateBridge::setOpenTaskID(const std::optional<QUuid> &id) { m_appState.setOpenTaskID(id); }
void MacShellAppStateBridge::openCapture() { m_appState.setPendingRoute(MacRoute::of(MacRoute::Kind::capture)); }
void MacShellAppStateBridge::requestSidebarBugReport() { m_appState.requestSidebarBugReport(); }

std::optional<QString> MacShellAppStateBridge::toolbarContext(MacSurface surface) const
{
    const auto &context = m_appState.toolbarContext();
    const auto it = context.constFind(surface);
    if (it == context.constEnd())
        return std::nullopt;
    return *it;
}

} // namespace pacted
