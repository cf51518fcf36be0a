// MacAppState: the back and forward history, places inside Today and notes,
// new-note requests and what happens when the signed-in account changes.

#include "Pacted/AppState/MacAppState.h"

#include <QtCore/QPointer>

namespace pacted {

MacRoute routeOfSurface(MacSurface surface)
{
    using K = MacRoute::Kind;
    switch (surface) {
    case MacSurface::today:
        return MacRoute::of(K::today);
    case MacSurface::plan:
        return MacRoute::of(K::calendar);
    case MacSurface::notes:
        return MacRoute::of(K::notes);
    case MacSurface::goals:
        return MacRoute::of(K::goals);
    case MacSurface::focus:
        return MacRoute::of(K::tasks);
    case MacSurface::habits:
        return MacRoute::of(K::habits);
    case MacSurface::fuel:
        return MacRoute::of(K::body);
    case MacSurface::settings:
        return MacRoute::of(K::settings);
    }
    return MacRoute::of(K::today);
}

namespace {

MacRoute routeOfDestination(const MacShellDestination &destination)
{
    switch (destination.kind) {
    case MacShellDestination::Kind::notes:
        return MacRoute::of(MacRoute::Kind::notes);
    case MacShellDestination::Kind::today:
        return MacRoute::of(MacRoute::Kind::today);
    case MacShellDestination::Kind::surface:
        break;
    }
    return routeOfSurface(destination.surface);
}

} // namespace

// ---- destinations ------------------------------------------------------------------------------

MacShellDestination MacAppState::currentDestination() const
{
    if (m_surface == MacSurface::notes) {
        const auto &current = m_navigationHistory.current();
        if (current && current->kind == MacShellDestination::Kind::notes)
            return *current;
        return MacShellDestination::ofNotes(std::nullopt);
    }
    if (m_surface == MacSurface::today && m_todayNavigationLocation)
        return MacShellDestination::ofToday(*m_todayNavigationLocation);
    return MacShellDestination::ofSurface(m_surface);
}

void MacAppState::replaceCurrentNotesLocation(const MacNotesNavigationLocation &location)
{
    if (m_surface != MacSurface::notes)
        return;
    // In place: the stacks and any excursion stay as they are.
    const auto destination = MacShellDestination::ofNotes(location);
    writeHistory([&](MacShellHistory &h) { h.setCurrent(destination); });
}

void MacAppState::recordNotesLocation(const MacNotesNavigationLocation &location)
{
    const auto destination = MacShellDestination::ofNotes(location);
    writeHistory([&](MacShellHistory &h) { h.record(destination); });
}

std::optional<MacShellDestination> MacAppState::backTarget() const
{
    if (const auto target = m_navigationHistory.backTarget(); target && isDestinationAvailable(*target))
        return target;
    const auto &back = m_navigationHistory.backStack();
    for (auto it = back.rbegin(); it != back.rend(); ++it)
        if (isDestinationAvailable(*it))
            return *it;
    return std::nullopt;
}

std::optional<MacShellDestination> MacAppState::forwardTarget() const
{
    const auto &forward = m_navigationHistory.forwardStack();
    if (!forward.isEmpty() && forward.last().current && isDestinationAvailable(*forward.last().current))
        return forward.last().current;
    const auto targets = m_navigationHistory.forwardTargets();
    for (auto it = targets.rbegin(); it != targets.rend(); ++it)
        if (isDestinationAvailable(*it))
            return *it;
    return std::nullopt;
}

// ---- history ---------------------------------------------------------------------------------------

void MacAppState::recordCurrentDestination()
{
    const MacShellDestination destination = currentDestination();
    if (destination.kind != MacShellDestination::Kind::notes && m_navigationHistory.temporaryRoute())
        writeHistory([](MacShellHistory &h) { h.endTemporaryRoute(); });
    writeHistory([&](MacShellHistory &h) { h.record(destination); });
}

bool MacAppState::isDestinationAvailable(const MacShellDestination &destination) const
{
    switch (destination.kind) {
    case MacShellDestination::Kind::surface:
        return destination.surface != MacSurface::fuel
               && isRouteAllowed(routeOfSurface(destination.surface), m_appConfiguration);
    case MacShellDestination::Kind::notes:
        return isRouteAllowed(MacRoute::of(MacRoute::Kind::notes), m_appConfiguration);
    case MacShellDestination::Kind::today:
        return isRouteAllowed(MacRoute::of(MacRoute::Kind::today), m_appConfiguration) && m_todayNavigationLocation
               && m_todayNavigationLocation->scope == destination.today->scope
               && m_todayNavigationLocation->date == destination.today->date;
    }
    return false;
}

bool MacAppState::mustHoldForEventDetail(const MacShellDestination &destination) const
{
    return m_eventDetailSession.isActive() && leavesEventDetail(routeOfDestination(destination));
}

void MacAppState::traverse(MacHeldHistoryTraversal direction, bool force)
{
    const bool back = direction == MacHeldHistoryTraversal::back;
    for (;;) {
        std::optional<MacShellDestination> target;
        if (back) {
            target = m_navigationHistory.backTarget();
        } else if (!m_navigationHistory.forwardStack().isEmpty()) {
            target = m_navigationHistory.forwardStack().last().current;
        }
        if (!target)
            return;
        if (!isDestinationAvailable(*target)) {
            writeHistory([back](MacShellHistory &h) { back ? h.goBack() : h.goForward(); });
            continue;
        }
        if (!force && mustHoldForEventDetail(*target)) {
            holdRoute(routeOfDestination(*target));
            setPendingHistoryTraversalAfterHold(direction);
            return;
        }
        setRestoringDestination(true);
        std::optional<MacShellDestination> reached;
        writeHistory([&](MacShellHistory &h) { reached = back ? h.goBack() : h.goForward(); });
        if (reached)
            restoreDestination(*reached);
        setRestoringDestination(false);
        return;
    }
}

void MacAppState::traverseBack(bool force) { traverse(MacHeldHistoryTraversal::back, force); }

void MacAppState::traverseForward(bool force) { traverse(MacHeldHistoryTraversal::forward, force); }

void MacAppState::restoreDestination(const MacShellDestination &destination)
{
    switch (destination.kind) {
    case MacShellDestination::Kind::surface:
        showSurface(destination.surface);
        return;
    case MacShellDestination::Kind::notes:
        if (destination.notes)
            setNotesNavigationRequest(MacNotesNavigationRequest{QUuid::createUuid(), *destination.notes});
        showSurface(MacSurface::notes);
        return;
    case MacShellDestination::Kind::today:
        setTodayNavigationLocation(destination.today);
        setTodayNavigationNotice(std::nullopt);
        showSurface(MacSurface::today);
        return;
    }
}

void MacAppState::navigateBack()
{
    if (m_surface == MacSurface::notes && m_notesBackInterceptor && m_notesBackInterceptor())
        return;
    performBack();
}

void MacAppState::performBack()
{
    const auto &current = m_navigationHistory.current();
    const bool notesTop = current && current->kind == MacShellDestination::Kind::notes && current->notes
                          && !current->notes->selectedNoteID && !current->notes->todayDraft
                          && current->notes->browserSelectionRaw == QStringLiteral("all");
    if (m_surface == MacSurface::notes && notesTop && !m_navigationHistory.temporaryRoute()) {
        leaveNotes();
        return;
    }
    traverseBack(false);
}

void MacAppState::leaveNotes()
{
    setRestoringDestination(true);
    for (;;) {
        std::optional<MacShellDestination> reached;
        writeHistory([&](MacShellHistory &h) { reached = h.goBack(); });
        if (reached && reached->kind == MacShellDestination::Kind::notes)
            continue;
        if (reached) {
            restoreDestination(*reached);
        } else {
            writeHistory([](MacShellHistory &h) { h.setCurrent(MacShellDestination::ofSurface(MacSurface::today)); });
            showSurface(MacSurface::today);
        }
        break;
    }
    setRestoringDestination(false);
}

void MacAppState::beginTemporaryRoute()
{
    writeHistory([](MacShellHistory &h) { h.beginTemporaryRoute(); });
}

void MacAppState::endTemporaryRoute()
{
    writeHistory([](MacShellHistory &h) { h.endTemporaryRoute(); });
}

std::optional<QUuid> MacAppState::backNoteID() const
{
    const auto target = backTarget();
    if (target && target->kind == MacShellDestination::Kind::notes && target->notes)
        return target->notes->selectedNoteID;
    return std::nullopt;
}

void MacAppState::resetNavigation()
{
    writeHistory([](MacShellHistory &h) { h.reset(); });
    setNotesNavigationRequest(std::nullopt);
    setNotesFolderCatalog({});
    setPendingHistoryTraversalAfterHold(std::nullopt);
}

void MacAppState::setNotesBackInterceptor(const void *owner, std::function<bool()> interceptor)
{
    m_notesBackInterceptorOwner = owner;
    m_notesBackInterceptor = std::move(interceptor);
}

void MacAppState::clearNotesBackInterceptor(const void *owner)
{
    if (m_notesBackInterceptorOwner != owner)
        return;
    m_notesBackInterceptorOwner = nullptr;
    m_notesBackInterceptor = nullptr;
}

// ---- Today -------------------------------------------------------------------------------------------

std::optional<MacTodayNavigationLocation> MacAppState::historyTodayLocation() const
{
    const auto &current = m_navigationHistory.current();
    if (current && current->kind == MacShellDestination::Kind::today)
        return current->today;
    return std::nullopt;
}

void MacAppState::showTodayOverview(const QString &date, const MacAccountScope &scope)
{
    const MacTodayNavigationLocation overview{date, scope, MacTodayDestination::overview()};
    if (m_todayNavigationLocation && m_todayNavigationLocation->scope != scope) {
        setTodayNavigationLocation(overview);
        setTodayNavigationNotice(std::nullopt);
        writeHistory([&](MacShellHistory &h) {
            h.reset();
            h.record(MacShellDestination::ofToday(overview));
        });
        return;
    }
    if (!m_todayNavigationLocation)
        setTodayNavigationLocation(overview);
    if (m_surface != MacSurface::today)
        return;
    const auto inHistory = historyTodayLocation();
    if (inHistory && inHistory->scope == scope && inHistory->date == date) {
        setTodayNavigationLocation(inHistory);
        return;
    }
    setTodayNavigationLocation(overview);
    writeHistory([&](MacShellHistory &h) { h.replaceCurrent(MacShellDestination::ofToday(overview)); });
}

void MacAppState::openTodayDestination(const MacTodayDestination &destination, const QString &date,
                                       const MacAccountScope &scope)
{
    if (m_surface != MacSurface::today || !m_todayNavigationLocation || m_todayNavigationLocation->scope != scope)
        return;
    const MacTodayNavigationLocation location{date, scope, destination};
    setTodayNavigationNotice(std::nullopt);
    setTodayNavigationLocation(location);
    writeHistory([&](MacShellHistory &h) { h.record(MacShellDestination::ofToday(location)); });
}

void MacAppState::fallBackFromTodayPriority(const QUuid &priorityID, const QString &date, const MacAccountScope &scope)
{
    const MacTodayNavigationLocation page{date, scope, MacTodayDestination::priorityPage(priorityID)};
    if (m_navigationHistory.current() != MacShellDestination::ofToday(page))
        return;
    const MacTodayNavigationLocation overview{date, scope, MacTodayDestination::overview()};
    setTodayNavigationLocation(overview);
    setTodayNavigationNotice(MacTodayNavigationNotice::priorityUnavailable);
    writeHistory([&](MacShellHistory &h) { h.replaceCurrent(MacShellDestination::ofToday(overview)); });
}

// ---- notes ------------------------------------------------------------------------------------------

void MacAppState::openNotesLocation(const MacNotesNavigationLocation &location)
{
    bool recorded = false;
    writeHistory([&](MacShellHistory &h) { recorded = h.record(MacShellDestination::ofNotes(location)); });
    if (recorded || location.todayDraft)
        setNotesNavigationRequest(MacNotesNavigationRequest{QUuid::createUuid(), location});
}

void MacAppState::openDailyNote(const std::optional<QUuid> &noteID)
{
    setPendingNotesBrowserSelectionRaw(QStringLiteral("daily"));
    setPendingRoute(noteID ? MacRoute::withID(MacRoute::Kind::note, *noteID) : MacRoute::of(MacRoute::Kind::notes));
}

void MacAppState::acknowledgeNotesNavigationRequest(const QUuid &requestID)
{
    if (m_notesNavigationRequest && m_notesNavigationRequest->id == requestID)
        setNotesNavigationRequest(std::nullopt);
}

bool MacAppState::requestNewNote()
{
    if (m_surface != MacSurface::notes)
        return false;
    if (!m_newNoteRequestInFlight) {
        m_newNoteRequestRelease.cancel();
        m_newNoteRequestRelease = {};
        setNewNoteRequestInFlight(true);
        raise(m_newNoteRequests, "newNoteRequests");
        return true;
    }
    // A second request while the note is being created never makes a second note.
    if (m_consumedNewNoteRequest == m_newNoteRequests)
        scheduleNewNoteRequestRelease();
    return false;
}

bool MacAppState::consumeNewNoteRequest(qint64 request)
{
    if (!m_newNoteRequestInFlight || request != m_newNoteRequests || m_consumedNewNoteRequest >= request)
        return false;
    setConsumedNewNoteRequest(request);
    return true;
}

void MacAppState::finishNewNoteRequest(bool delayRelease)
{
    if (!m_newNoteRequestInFlight)
        return;
    if (delayRelease) {
        scheduleNewNoteRequestRelease();
        return;
    }
    m_newNoteRequestRelease.cancel();
    m_newNoteRequestRelease = {};
    setNewNoteRequestInFlight(false);
}

void MacAppState::scheduleNewNoteRequestRelease()
{
    const qint64 remembered = m_newNoteRequests;
    m_newNoteRequestRelease.cancel();
    QPointer<MacAppState> self(this);
    m_newNoteRequestRelease = m_clock.schedule(newNoteReleaseDelayMs, this, [self, remembered] {
        if (!self || self->m_newNoteRequests != remembered)
            return;
        self->setNewNoteRequestInFlight(false);
        self->m_newNoteRequestRelease = {};
    });
}

void MacAppState::closeTask(const std::optional<QUuid> &taskID)
{
    if (taskID && taskID != m_openTaskID)
        return;
    setOpenTaskID(std::nullopt);
    setInspectorExpanded(false);
    setShowAssigneePicker(false);
}

void MacAppState::closeEvent(const std::optional<QUuid> &eventID)
{
    if (eventID && eventID != m_openEventID)
        return;
    setOpenEventID(std::nullopt);
}

// ---- account change ---------------------------------------------------------------------------------

void MacAppState::resetInitialConfigurationScopes()
{
    setInitialConfigurationScope(std::nullopt);
    setSettledInitialConfigurationScope(std::nullopt);
    raise(m_goalBuilderRouteAuthorityRevision, "goalBuilderRouteAuthorityRevision");
}

bool MacAppState::isInitialConfigurationSettled(const std::optional<MacAccountScope> &scope) const
{
    return scope && m_initialConfigurationScope == scope && m_settledInitialConfigurationScope == scope;
}

void MacAppState::beginInitialConfigurationScope(const MacAccountScope &scope)
{
    setInitialConfigurationScope(scope);
    setSettledInitialConfigurationScope(std::nullopt);
    raise(m_goalBuilderRouteAuthorityRevision, "goalBuilderRouteAuthorityRevision");
    applyAccountLanding(scope.userID);
}

void MacAppState::settleInitialConfigurationScope(const MacAccountScope &scope)
{
    if (m_initialConfigurationScope != scope)
        return;
    setSettledInitialConfigurationScope(scope);
    raise(m_goalBuilderRouteAuthorityRevision, "goalBuilderRouteAuthorityRevision");
}

void MacAppState::applyAccountLanding(const QUuid &userID)
{
    if (m_surfaceOwnerID == userID)
        return;
    m_surfaceOwnerID = userID;
    if (!m_accountLandingPending)
        return;
    m_accountLandingPending = false;
    const MacSurface landing = m_lastSurfaceByOwner.value(userID, MacSurface::today);
    if (m_surface != landing) {
        raise(m_destinationRecordSuspendCount, "destinationRecordSuspendCount");
        setSurface(landing);
        raise(m_destinationRecordSuspendCount, "destinationRecordSuspendCount", -1);
    }
    writeHistory([](MacShellHistory &h) { h.reset(); });
    const MacShellDestination start = currentDestination();
    writeHistory([&](MacShellHistory &h) { h.record(start); });
}

void MacAppState::resetForAccountChange()
{
    if (m_surfaceOwnerID)
        m_lastSurfaceByOwner.insert(*m_surfaceOwnerID, m_surface);
    m_surfaceOwnerID.reset();
    m_accountLandingPending = true;
    const bool keepGoalBuilder = m_pendingRoute && m_pendingRoute->kind == MacRoute::Kind::goalBuilder;
    const qint64 goalBuilderCount = m_pendingGoalBuilderRouteRequests;
    resetInitialConfigurationScopes();
    setShowCommandPalette(false);
    setShowShortcuts(false);
    setShowMCPSetup(false);
    setPendingBugReport(std::nullopt);
    setOnboardingResumeAct(std::nullopt);
    setPendingAssistantEntry(std::nullopt);
    setPendingRoute(keepGoalBuilder ? std::optional(MacRoute::of(MacRoute::Kind::goalBuilder)) : std::nullopt);
    setPendingGoalBuilderRouteRequests(keepGoalBuilder ? goalBuilderCount : 0);
    setGoalBuilderRequests(0);
    setOpenNoteID(std::nullopt);
    setOpenGoalID(std::nullopt);
    setOpenTaskID(std::nullopt);
    setInspectorExpanded(false);
    setShowAssigneePicker(false);
    setOpenEventID(std::nullopt);
    resetEventDetail();
    setSelectedNoteID(std::nullopt);
    setNotesSearchQuery(QString());
    resetNavigation();
    setRequestMakeRoom(false);
    setPendingNoteRowAction(std::nullopt);
    setPendingNotesBrowserSelectionRaw(std::nullopt);
    if (auto cancel = std::exchange(m_firstTaskReminderCancel, nullptr))
        cancel();
    setFirstTaskCelebration(QVariant());
    ++m_assistantSessionGeneration;
    emit assistantSessionReplaced();
    emit commandPaletteIndexCleared();
    applyAppConfiguration(MacAppConfigurationResolution::legacyFailOpen());
}

} // namespace pacted
