#include "Pacted/AppState/MacAppState.h"

#include "Pacted/App/CrashReporter.h"
#include "PactedKit/Support/Settings.h"

#include <QtCore/QUrl>

#include <cmath>

namespace pacted {

namespace {

const QString pointsPerHourKey = QStringLiteral("calendar.pointsPerHour.mac");
const QString hourScaleKey = QStringLiteral("plan.hourScale");
const QString rowsStampKey = QStringLiteral("sidebar.rows.simplificationV2Stamped");

double clampDensity(double value)
{
    if (std::isnan(value))
        return MacAppState::minimumPlanHourDensity;
    return std::clamp(value, MacAppState::minimumPlanHourDensity, MacAppState::maximumPlanHourDensity);
}

std::optional<ModuleGate> gateOfRoute(MacRoute::Kind kind)
{
    using K = MacRoute::Kind;
    switch (kind) {
    case K::note:
    case K::notes:
        return ModuleGate::notes;
    case K::task:
    case K::tasks:
    case K::focusStart:
        return ModuleGate::tasks;
    case K::event:
    case K::calendar:
        return ModuleGate::calendar;
    case K::habits:
    case K::completeHabit:
    case K::habitsModuleOff:
        return ModuleGate::habits;
    default:
        return std::nullopt;
    }
}

bool isBodyRoute(MacRoute::Kind kind)
{
    return kind == MacRoute::Kind::body || kind == MacRoute::Kind::mealLog || kind == MacRoute::Kind::bodyModuleOff;
}

} // namespace

// ---- sidebar rows -------------------------------------------------------------------------

QString MacSidebarVisibilityPreference::rowKey(MacSurface surface)
{
    return QStringLiteral("sidebar.row.visible.") + MacSurfaces::rawValue(surface);
}

const QStringList &MacSidebarVisibilityPreference::standardMarkerKeys()
{
    static const QStringList keys{"sidebar.rows.upgradeStamped", "flag.macEffectiveOwner",     "pacted.mac.theme.mode",
                                  "calendar.pointsPerHour.mac",  "plan.hourScale",             "focus.macSession.v2",
                                  "focus.macSession.v1",         "pacted.mac.import.enabled",  "pacted.mac.push.device-token",
                                  "feature.yourDay",             "privacy.onDeviceOnly"};
    return keys;
}

void MacSidebarVisibilityPreference::setRowVisible(MacSurface surface, bool visible) const
{
    if (surface != MacSurface::plan || !defaults)
        return;
    defaults->set(rowKey(surface), visible);
}

bool MacAppState::migrateSidebarRows(SettingsStore &defaults, const QStringList &markerKeys)
{
    if (defaults.boolValue(rowsStampKey) == true)
        return false;
    defaults.set(rowsStampKey, true);
    const bool existing = std::any_of(markerKeys.begin(), markerKeys.end(),
                                      [&](const QString &key) { return defaults.contains(key); });
    const QString planKey = MacSidebarVisibilityPreference::rowKey(MacSurface::plan);
    if (existing && !defaults.contains(planKey))
        defaults.set(planKey, true);
    return true;
}

QMap<QString, bool> MacAppState::loadOptionalRowVisibility(const MacSidebarVisibilityPreference &preference)
{
    bool plan = true;
    if (preference.defaults) {
        migrateSidebarRows(*preference.defaults, preference.markerKeys);
        plan = preference.defaults->boolValue(MacSidebarVisibilityPreference::rowKey(MacSurface::plan)).value_or(true);
    }
    return {{MacSurfaces::rawValue(MacSurface::plan), plan}};
}

// ---- construction -------------------------------------------------------------------------

double MacAppState::readPlanHourDensity(const SettingsStore &defaults)
{
    if (const auto v = defaults.doubleValue(pointsPerHourKey))
        return clampDensity(*v);
    if (const auto s = defaults.doubleValue(hourScaleKey)) {
        if (std::isnan(*s) || *s <= 0.6)
            return 22;
        if (*s <= 1.0)
            return 22 + (*s - 0.6) / 0.4 * 30;
        if (*s < 2.4)
            return 52 + (*s - 1) / 1.4 * 68;
        return 120;
    }
    return 52;
}

QList<MacSurface> MacAppState::reachableSurfaces(const std::optional<AppConfiguration> &configuration)
{
    QList<MacSurface> out;
    for (MacSurface s : MacSurfaces::all()) {
        if (!configuration) {
            if (s != MacSurface::fuel)
                out << s;
            continue;
        }
        const auto &modules = configuration->modules;
        const auto &tabs = configuration->tabs;
        bool reachable = false;
        switch (s) {
        case MacSurface::today:
            reachable = tabs.contains(AppModule::today);
            break;
        case MacSurface::plan:
            reachable = isEnabled(ModuleGate::calendar, modules);
            break;
        case MacSurface::notes:
            reachable = isEnabled(ModuleGate::notes, modules);
            break;
        case MacSurface::goals:
        case MacSurface::settings:
            reachable = true;
            break;
        case MacSurface::focus:
            reachable = tabs.contains(AppModule::tasks) && isEnabled(ModuleGate::tasks, modules);
            break;
        case MacSurface::habits:
            reachable = isEnabled(ModuleGate::habits, modules);
            break;
        case MacSurface::fuel:
            break;
        }
        if (reachable)
            out << s;
    }
    return out;
}

double MacAppState::zoomedPlanHourDensity(bool continuous, double current, double delta)
{
    double step = 0;
    if (continuous) {
        if (!std::isnan(delta) && std::abs(delta) >= 0.5)
            step = std::clamp(delta * 0.5, -8.0, 8.0);
    } else if (std::isnan(delta) || delta < 0) {
        step = -8;
    } else if (delta > 0) {
        step = 8;
    }
    return clampDensity(current + step);
}

QString MacAppState::surfaceContextName(MacSurface surface)
{
    switch (surface) {
    case MacSurface::plan:
        return QStringLiteral("calendar");
    case MacSurface::focus:
        return QStringLiteral("tasks");
    case MacSurface::fuel:
        return QStringLiteral("body");
    default:
        return MacSurfaces::rawValue(surface);
    }
}

MacAppState::MacAppState(MacSidebarVisibilityPreference sidebarVisibility, SettingsStore *calendarZoomDefaults,
                         Clock &clock, QObject *parent)
    : QObject(parent), m_sidebarVisibility(std::move(sidebarVisibility)), m_calendarZoomDefaults(calendarZoomDefaults),
      m_clock(clock)
{
    m_calendarHourAxisVisible = true;
    if (m_calendarZoomDefaults)
        m_planHourDensity = readPlanHourDensity(*m_calendarZoomDefaults);
    m_optionalRowVisibility = loadOptionalRowVisibility(m_sidebarVisibility);
    m_reachableSurfaces = reachableSurfaces(std::nullopt);
    for (MacSurface s : m_reachableSurfaces)
        if (m_optionalRowVisibility.value(MacSurfaces::rawValue(s), true))
            m_visibleSurfaces << s;
    const MacShellDestination start = currentDestination();
    writeHistory([&](MacShellHistory &h) { h.record(start); });
}

MacAppState::~MacAppState() { m_newNoteRequestRelease.cancel(); }

void MacAppState::raise(qint64 &counter, const char *name, qint64 by)
{
    if (by == 0)
        return;
    counter += by;
    emit changed(QByteArray(name));
}

void MacAppState::writeHistory(const std::function<void(MacShellHistory &)> &change)
{
    change(m_navigationHistory);
    emit changed(QByteArrayLiteral("navigationHistory"));
}

// ---- surface and selection ---------------------------------------------------------------

void MacAppState::setSurface(MacSurface surface)
{
    if (surface == m_surface)
        return;
    if (m_surface == MacSurface::notes && surface != MacSurface::notes) {
        emit flushNoteEditorsForLeavingNotes();
        setNotesSearchQuery(QString());
        if (m_navigationHistory.temporaryRoute())
            writeHistory([](MacShellHistory &h) { h.endTemporaryRoute(); });
    }
    m_surface = surface;
    emit changed(QByteArrayLiteral("surface"));
    MacDiagnosticsContext::shared().set(QStringLiteral("surface"), surfaceContextName(surface));
    if (m_destinationRecordSuspendCount == 0 && !m_restoringDestination)
        recordCurrentDestination();
}

void MacAppState::setSelectedNoteID(const std::optional<QUuid> &id)
{
    if (!write(m_selectedNoteID, id, "selectedNoteID"))
        return;
    std::optional<QString> value;
    if (id)
        value = id->toString(QUuid::WithoutBraces).toLower();
    MacDiagnosticsContext::shared().set(QStringLiteral("open_note_id"), value);
}

void MacAppState::requestSidebarBugReport()
{
    if (m_pendingBugReport)
        return;
    setPendingBugReport(MacBugReportRequest{QUuid::createUuid(), BugReportTrigger::sidebar, surfaceContextName(m_surface)});
}

void MacAppState::setPlanHourDensity(double pointsPerHour)
{
    const double clamped = clampDensity(pointsPerHour);
    if (clamped == m_planHourDensity)
        return;
    m_planHourDensity = clamped;
    emit changed(QByteArrayLiteral("planHourDensity"));
    if (m_calendarZoomDefaults)
        m_calendarZoomDefaults->set(pointsPerHourKey, clamped);
}

// ---- routes ---------------------------------------------------------------------------------

bool MacAppState::isRouteAllowed(const MacRoute &route, const MacAppConfigurationResolution &resolution)
{
    if (resolution.isLegacyFailOpen())
        return true;
    if (isBodyRoute(route.kind))
        return false;
    if (const auto gate = gateOfRoute(route.kind))
        return !resolution.isGateOff(*gate);
    return true;
}

const QList<MacRoute::Kind> &MacAppState::payloadFreeRoutes()
{
    using K = MacRoute::Kind;
    static const QList<K> order{K::today,    K::calendar,      K::notes,      K::goals,         K::tasks,
                                K::habits,   K::body,          K::settings,   K::mealLog,       K::bodyModuleOff,
                                K::focusStart, K::completeHabit, K::habitsModuleOff, K::goalBuilder};
    return order;
}

void MacAppState::openSurfaceRoute(int index)
{
    if (index < 0 || index >= payloadFreeRoutes().size())
        return;
    openRoute(MacRoute::of(payloadFreeRoutes().at(index)));
}

bool MacAppState::leavesEventDetail(const MacRoute &route) const
{
    using K = MacRoute::Kind;
    if (route.kind == K::capture || route.kind == K::task)
        return false;
    if (route.kind == K::event && m_surface == MacSurface::plan && m_eventDetailEventID == route.id)
        return false;
    if (route.kind == K::calendar && m_surface == MacSurface::plan)
        return false;
    return true;
}

bool MacAppState::routeLeavesEventDetail(const MacRoute &route) const { return leavesEventDetail(route); }

MacRouteOpenOutcome MacAppState::openRoute(const MacRoute &requested)
{
    using K = MacRoute::Kind;
    const MacRoute route = isBodyRoute(requested.kind) ? MacRoute::of(K::today) : requested;
    if (!isRouteAllowed(route, m_appConfiguration))
        return MacRouteOpenOutcome::unavailable;
    const bool leaves = leavesEventDetail(route);
    if (leaves && m_eventDetailSession.isActive()) {
        holdRoute(route);
        return MacRouteOpenOutcome::held;
    }
    if (leaves) {
        setHeldEventDetailDestination(std::nullopt);
        setEventDetailLeavePrompt(std::nullopt);
        if (!(route.kind == K::note && m_pendingNoteRowAction && m_pendingNoteRowAction->noteID == route.id))
            setPendingNoteRowAction(std::nullopt);
    }
    switch (route.kind) {
    case K::capture:
        break;
    case K::note:
        showSurface(MacSurface::notes);
        setOpenNoteID(route.id);
        break;
    case K::goal:
        showSurface(MacSurface::goals);
        setOpenGoalID(route.id);
        break;
    case K::task:
        setOpenTaskID(route.id);
        break;
    case K::event:
        showSurface(MacSurface::plan);
        setOpenEventID(route.id);
        break;
    case K::calendar:
        showSurface(MacSurface::plan);
        break;
    case K::notes:
        showSurface(MacSurface::notes);
        break;
    case K::goals:
        showSurface(MacSurface::goals);
        break;
    case K::tasks:
    case K::focusStart:
        showSurface(MacSurface::focus);
        break;
    case K::habits:
        showSurface(MacSurface::habits);
        break;
    case K::settings:
        showSurface(MacSurface::settings);
        break;
    case K::goalBuilder: {
        showSurface(MacSurface::goals);
        const qint64 waiting = m_pendingGoalBuilderRouteRequests;
        raise(m_goalBuilderRequests, "goalBuilderRequests", waiting >= 2 ? waiting : 1);
        if (waiting != 0)
            setPendingGoalBuilderRouteRequests(0);
        break;
    }
    default: // today and the routes that lead to it
        showSurface(MacSurface::today);
        break;
    }
    return MacRouteOpenOutcome::opened;
}

void MacAppState::showSurface(MacSurface surface)
{
    raise(m_destinationRecordSuspendCount, "destinationRecordSuspendCount");
    setSurface(surface == MacSurface::fuel ? MacSurface::today : surface);
    raise(m_destinationRecordSuspendCount, "destinationRecordSuspendCount", -1);
    if (m_destinationRecordSuspendCount == 0 && !m_restoringDestination)
        recordCurrentDestination();
}

MacRouteOpenOutcome MacAppState::consumePendingRoute(bool goalBuilderAllowed)
{
    if (!m_pendingRoute)
        return MacRouteOpenOutcome::opened;
    if (const auto waiting = m_pendingHistoryTraversalAfterHold) {
        setPendingHistoryTraversalAfterHold(std::nullopt);
        setPendingRoute(std::nullopt);
        traverse(*waiting, true);
        return MacRouteOpenOutcome::opened;
    }
    const MacRoute route = *m_pendingRoute;
    if (route.kind == MacRoute::Kind::goalBuilder && !goalBuilderAllowed)
        return MacRouteOpenOutcome::held;
    const MacRouteOpenOutcome outcome = openRoute(route);
    setPendingRoute(std::nullopt);
    return outcome;
}

void MacAppState::requestGoalBuilderRoute()
{
    raise(m_pendingGoalBuilderRouteRequests, "pendingGoalBuilderRouteRequests");
    setPendingRoute(MacRoute::of(MacRoute::Kind::goalBuilder));
}

// ---- event detail hold ----------------------------------------------------------------------

void MacAppState::holdRoute(const MacRoute &route)
{
    if (!(route.kind == MacRoute::Kind::note && m_pendingNoteRowAction && m_pendingNoteRowAction->noteID == route.id))
        setPendingNoteRowAction(std::nullopt);
    if (route.kind != MacRoute::Kind::notes)
        setPendingNotesBrowserSelectionRaw(std::nullopt);
    setCancelledEventDetailLeavePrompt(std::nullopt);
    setHeldEventDetailDestination(route);
    if (m_eventDetailSession.isBusy)
        setEventDetailLeavePrompt(std::nullopt);
    else
        setEventDetailLeavePrompt(MacEventDetailLeavePrompt{QUuid::createUuid(), route});
}

void MacAppState::reportEventDetailSession(const MacEventDetailState &state, const std::optional<QUuid> &eventID)
{
    if (m_ignoringEventDetailSessionReports) {
        if (state.isActive())
            return;
        setIgnoringEventDetailSessionReports(false);
    }
    setEventDetailEventID(eventID);
    setEventDetailSession(state);
    if (!m_heldEventDetailDestination)
        return;
    const MacRoute held = *m_heldEventDetailDestination;
    if (state.isBusy) {
        setEventDetailLeavePrompt(std::nullopt);
    } else if (state.isEditing && state.hasDraft) {
        if (!m_eventDetailLeavePrompt || m_eventDetailLeavePrompt->destination != held)
            setEventDetailLeavePrompt(MacEventDetailLeavePrompt{QUuid::createUuid(), held});
    } else {
        setHeldEventDetailDestination(std::nullopt);
        setEventDetailLeavePrompt(std::nullopt);
        setPendingHistoryTraversalAfterHold(std::nullopt);
        setPendingRoute(held);
    }
}

void MacAppState::withdrawEventDetailLeavePrompt(const QUuid &promptID)
{
    if (!m_eventDetailLeavePrompt || m_eventDetailLeavePrompt->id != promptID)
        return;
    setCancelledEventDetailLeavePrompt(m_eventDetailLeavePrompt);
    setHeldEventDetailDestination(std::nullopt);
    setEventDetailLeavePrompt(std::nullopt);
    setPendingRoute(std::nullopt);
    setPendingHistoryTraversalAfterHold(std::nullopt);
}

void MacAppState::keepEditingEventDetail(const QUuid &promptID)
{
    const bool shown = m_eventDetailLeavePrompt && m_eventDetailLeavePrompt->id == promptID;
    if (shown) {
        setHeldEventDetailDestination(std::nullopt);
        setEventDetailLeavePrompt(std::nullopt);
        setPendingRoute(std::nullopt);
    }
    if (!shown && !(m_cancelledEventDetailLeavePrompt && m_cancelledEventDetailLeavePrompt->id == promptID))
        return;
    setCancelledEventDetailLeavePrompt(std::nullopt);
    setPendingNoteRowAction(std::nullopt);
    setPendingNotesBrowserSelectionRaw(std::nullopt);
    setPendingHistoryTraversalAfterHold(std::nullopt);
}

std::optional<MacRoute> MacAppState::discardAndLeaveEventDetail(const QUuid &promptID)
{
    std::optional<MacRoute> destination;
    if (m_eventDetailLeavePrompt && m_eventDetailLeavePrompt->id == promptID && m_heldEventDetailDestination)
        destination = m_heldEventDetailDestination;
    else if (m_cancelledEventDetailLeavePrompt && m_cancelledEventDetailLeavePrompt->id == promptID)
        destination = m_cancelledEventDetailLeavePrompt->destination;
    if (!destination)
        return std::nullopt;
    setCancelledEventDetailLeavePrompt(std::nullopt);
    setIgnoringEventDetailSessionReports(true);
    setHeldEventDetailDestination(std::nullopt);
    setEventDetailLeavePrompt(std::nullopt);
    setEventDetailSession(MacEventDetailState{});
    setEventDetailEventID(std::nullopt);
    const MacRoute &route = *destination;
    if (!(route.kind == MacRoute::Kind::note && m_pendingNoteRowAction && m_pendingNoteRowAction->noteID == route.id))
        setPendingNoteRowAction(std::nullopt);
    if (route.kind != MacRoute::Kind::notes)
        setPendingNotesBrowserSelectionRaw(std::nullopt);
    setPendingRoute(route);
    return destination;
}

void MacAppState::resetEventDetail()
{
    setIgnoringEventDetailSessionReports(true);
    setCancelledEventDetailLeavePrompt(std::nullopt);
    setHeldEventDetailDestination(std::nullopt);
    setEventDetailLeavePrompt(std::nullopt);
    setPendingHistoryTraversalAfterHold(std::nullopt);
    setEventDetailSession(MacEventDetailState{});
    setEventDetailEventID(std::nullopt);
    setOpenEventID(std::nullopt);
    setPendingNoteRowAction(std::nullopt);
    setPendingNotesBrowserSelectionRaw(std::nullopt);
}

// ---- gating -----------------------------------------------------------------------------------

bool MacAppState::isSurfaceSwitchedOff(MacSurface surface, const MacAppConfigurationResolution &resolution) const
{
    switch (surface) {
    case MacSurface::plan:
        return resolution.isGateOff(ModuleGate::calendar);
    case MacSurface::notes:
        return resolution.isGateOff(ModuleGate::notes);
    case MacSurface::focus:
        return resolution.isGateOff(ModuleGate::tasks);
    case MacSurface::habits:
        return resolution.isGateOff(ModuleGate::habits);
    case MacSurface::fuel:
        return true;
    default:
        return false;
    }
}

bool MacAppState::isSurfaceVisible(MacSurface surface, const QList<MacSurface> &reachable) const
{
    if (surface == MacSurface::fuel)
        return false;
    if (m_optionalRowVisibility.value(MacSurfaces::rawValue(surface), true) == false)
        return false;
    if (surface == MacSurface::habits && m_accountSidebarModules)
        return m_accountSidebarModules->contains(OptionalSidebarModule::habits);
    return reachable.contains(surface);
}

QList<MacSurface> MacAppState::computeVisibleSurfaces(const QList<MacSurface> &reachable) const
{
    QList<MacSurface> out;
    for (MacSurface s : MacSurfaces::all())
        if (isSurfaceVisible(s, reachable))
            out << s;
    return out;
}

void MacAppState::applyAppConfiguration(const MacAppConfigurationResolution &resolution)
{
    const QList<MacSurface> reachable = reachableSurfaces(resolution.configuration);
    write(m_reachableSurfaces, reachable, "reachableSurfaces");
    const QList<MacSurface> visible = computeVisibleSurfaces(reachable);
    const bool wasListed = m_visibleSurfaces.contains(m_surface);
    const bool switchedOff = isSurfaceSwitchedOff(m_surface, resolution);
    write(m_appConfiguration, resolution, "appConfiguration");
    write(m_visibleSurfaces, visible, "visibleSurfaces");
    if (switchedOff || (wasListed && !visible.contains(m_surface)))
        setSurface(MacSurface::today);
    if (resolution.isLegacyFailOpen())
        return;
    if (resolution.isGateOff(ModuleGate::notes)) {
        setOpenNoteID(std::nullopt);
        setPendingNoteRowAction(std::nullopt);
    }
    if (resolution.isGateOff(ModuleGate::tasks)) {
        setOpenTaskID(std::nullopt);
        setInspectorExpanded(false);
    }
    if (resolution.isGateOff(ModuleGate::calendar)) {
        setOpenEventID(std::nullopt);
        resetEventDetail();
    }
}

bool MacAppState::isOptionalRowVisible(MacSurface surface) const
{
    return m_optionalRowVisibility.value(MacSurfaces::rawValue(surface), true);
}

bool MacAppState::isOptionalRowOffered(MacSurface surface) const
{
    return surface == MacSurface::plan && !m_appConfiguration.isGateOff(ModuleGate::calendar);
}

void MacAppState::setOptionalRowVisible(bool visible, MacSurface surface)
{
    if (surface != MacSurface::plan || visible == isOptionalRowVisible(surface))
        return;
    m_sidebarVisibility.setRowVisible(surface, visible);
    m_optionalRowVisibility[MacSurfaces::rawValue(surface)] = visible;
    emit changed(QByteArrayLiteral("optionalRowVisibility"));
    applyAppConfiguration(m_appConfiguration);
}

void MacAppState::setAccountSidebarModules(const std::optional<QSet<OptionalSidebarModule>> &modules)
{
    if (!write(m_accountSidebarModules, modules, "accountSidebarModules"))
        return;
    write(m_visibleSurfaces, computeVisibleSurfaces(m_reachableSurfaces), "visibleSurfaces");
}

// ---- small shared functions -------------------------------------------------------------------

QList<MacSurface> inNavigationOrder(const QList<MacSurface> &surfaces)
{
    QList<MacSurface> out;
    for (MacSurface s : MacSurfaces::navigationOrder())
        if (surfaces.contains(s))
            out << s;
    return out;
}

bool moduleGatesDiffer(const std::optional<AppConfiguration> &a, const std::optional<AppConfiguration> &b)
{
    const auto open = [](const std::optional<AppConfiguration> &c, ModuleGate gate) {
        return !c || isEnabled(gate, c->modules);
    };
    for (ModuleGate gate : {ModuleGate::calendar, ModuleGate::notes, ModuleGate::tasks, ModuleGate::body, ModuleGate::habits})
        if (open(a, gate) != open(b, gate))
            return true;
    return false;
}

const QUrl &calendarPrivacySettingsURL()
{
    // The desktop's settings have no stable per-privacy-pane address; this is the
    // link the calendar access views hand to the desktop's URL handler.
    static const QUrl url(QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_Calendars"));
    return url;
}

} // namespace pacted
