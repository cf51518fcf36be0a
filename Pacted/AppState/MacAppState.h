#pragma once

// The main window's one navigation and view-state object: which surface is
// shown, what is open on it, the back and forward history, the requests one
// part of the window leaves for another and a few per-machine view settings.
// It holds no records of the account.
//
// Observation: every observed property is read through its getter; a write of
// an equal value stays silent, a write of a different value emits
// `changed(name)` with the property's name. The navigation history always
// notifies when written.

#include "Pacted/AppState/MacNavigationHistory.h"
#include "Pacted/AppState/MacShellDestination.h"
#include "PactedKit/Config/SidebarModules.h"
#include "PactedKit/Records/Folder.h"
#include "PactedKit/Support/Clock.h"

#include <QtCore/QHash>
#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QVariant>

#include <functional>
#include <optional>

namespace pacted {

class SettingsStore;

using MacShellHistory = MacNavigationHistory<MacShellDestination>;
using MacToolbarContext = QMap<MacSurface, QString>;

// Where the optional sidebar rows are remembered, and the keys whose presence
// marks an installation that existed before the rows were simplified.
struct MacSidebarVisibilityPreference {
    SettingsStore *defaults = nullptr;
    QStringList markerKeys;

    static QString rowKey(MacSurface surface);
    static const QStringList &standardMarkerKeys();
    // Stores the choice; only the Plan row can be hidden.
    void setRowVisible(MacSurface surface, bool visible) const;
};

enum class MacRouteOpenOutcome { opened = 0, unavailable = 1, held = 2 };

class MacAppState : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype historyLimit = 50;
    static constexpr double minimumPlanHourDensity = 22;
    static constexpr double maximumPlanHourDensity = 120;
    static constexpr qint64 newNoteReleaseDelayMs = 560;

    MacAppState(MacSidebarVisibilityPreference sidebarVisibility, SettingsStore *calendarZoomDefaults,
                Clock &clock = Clock::system(), QObject *parent = nullptr);
    ~MacAppState() override;

    // ---- construction helpers -------------------------------------------------
    static bool migrateSidebarRows(SettingsStore &defaults, const QStringList &markerKeys);
    static QMap<QString, bool> loadOptionalRowVisibility(const MacSidebarVisibilityPreference &preference);
    static double readPlanHourDensity(const SettingsStore &defaults);
    static QList<MacSurface> reachableSurfaces(const std::optional<AppConfiguration> &configuration);
    static double zoomedPlanHourDensity(bool continuous, double current, double delta);
    static QString surfaceContextName(MacSurface surface);

    // ---- observed properties ----------------------------------------------------
#define PACTED_OBSERVED(Type, getter, Setter)                                                                        \
public:                                                                                                              \
    const Type &getter() const { return m_##getter; }                                                                \
    void set##Setter(const Type &value) { write(m_##getter, value, #getter); }                                       \
                                                                                                                     \
private:                                                                                                             \
    Type m_##getter{};                                                                                               \
                                                                                                                     \
public:

    PACTED_OBSERVED(bool, showCommandPalette, ShowCommandPalette)
    PACTED_OBSERVED(std::optional<MacAssistantEntryRequest>, pendingAssistantEntry, PendingAssistantEntry)
    PACTED_OBSERVED(std::optional<MacAccountScope>, initialConfigurationScope, InitialConfigurationScope)
    PACTED_OBSERVED(std::optional<MacAccountScope>, settledInitialConfigurationScope, SettledInitialConfigurationScope)
    PACTED_OBSERVED(bool, calendarHourAxisVisible, CalendarHourAxisVisible)
    PACTED_OBSERVED(MacToolbarContext, toolbarContext, ToolbarContext)
    PACTED_OBSERVED(bool, showShortcuts, ShowShortcuts)
    PACTED_OBSERVED(bool, showMCPSetup, ShowMCPSetup)
    PACTED_OBSERVED(std::optional<MacBugReportRequest>, pendingBugReport, PendingBugReport)
    PACTED_OBSERVED(std::optional<QString>, onboardingResumeAct, OnboardingResumeAct)
    PACTED_OBSERVED(std::optional<MacRoute>, pendingRoute, PendingRoute)
    PACTED_OBSERVED(std::optional<MacCaptureDoorRequest>, pendingCaptureDoor, PendingCaptureDoor)
    PACTED_OBSERVED(QVariant, firstTaskCelebration, FirstTaskCelebration)
    PACTED_OBSERVED(bool, inspectorExpanded, InspectorExpanded)
    PACTED_OBSERVED(bool, showAssigneePicker, ShowAssigneePicker)
    PACTED_OBSERVED(std::optional<QUuid>, openNoteID, OpenNoteID)
    PACTED_OBSERVED(std::optional<QUuid>, openGoalID, OpenGoalID)
    PACTED_OBSERVED(std::optional<QUuid>, openTaskID, OpenTaskID)
    PACTED_OBSERVED(std::optional<QUuid>, openEventID, OpenEventID)
    PACTED_OBSERVED(qint64, pendingGoalBuilderRouteRequests, PendingGoalBuilderRouteRequests)
    PACTED_OBSERVED(qint64, goalBuilderRouteAuthorityRevision, GoalBuilderRouteAuthorityRevision)
    PACTED_OBSERVED(MacEventDetailState, eventDetailSession, EventDetailSession)
    PACTED_OBSERVED(std::optional<QUuid>, eventDetailEventID, EventDetailEventID)
    PACTED_OBSERVED(std::optional<MacRoute>, heldEventDetailDestination, HeldEventDetailDestination)
    PACTED_OBSERVED(std::optional<MacEventDetailLeavePrompt>, eventDetailLeavePrompt, EventDetailLeavePrompt)
    PACTED_OBSERVED(bool, ignoringEventDetailSessionReports, IgnoringEventDetailSessionReports)
    PACTED_OBSERVED(std::optional<MacEventDetailLeavePrompt>, cancelledEventDetailLeavePrompt,
                    CancelledEventDetailLeavePrompt)
    PACTED_OBSERVED(QString, notesSearchQuery, NotesSearchQuery)
    PACTED_OBSERVED(QList<Folder>, notesFolderCatalog, NotesFolderCatalog)
    PACTED_OBSERVED(std::optional<MacTodayNavigationLocation>, todayNavigationLocation, TodayNavigationLocation)
    PACTED_OBSERVED(std::optional<MacTodayNavigationNotice>, todayNavigationNotice, TodayNavigationNotice)
    PACTED_OBSERVED(std::optional<MacNotesNavigationRequest>, notesNavigationRequest, NotesNavigationRequest)
    PACTED_OBSERVED(qint64, destinationRecordSuspendCount, DestinationRecordSuspendCount)
    PACTED_OBSERVED(bool, restoringDestination, RestoringDestination)
    PACTED_OBSERVED(std::optional<MacHeldHistoryTraversal>, pendingHistoryTraversalAfterHold,
                    PendingHistoryTraversalAfterHold)
    PACTED_OBSERVED(bool, requestMakeRoom, RequestMakeRoom)
    PACTED_OBSERVED(std::optional<MacNoteRowActionRequest>, pendingNoteRowAction, PendingNoteRowAction)
    PACTED_OBSERVED(std::optional<QString>, pendingNotesBrowserSelectionRaw, PendingNotesBrowserSelectionRaw)
    PACTED_OBSERVED(bool, notesTitleHiddenForMove, NotesTitleHiddenForMove)
    PACTED_OBSERVED(qint64, notesTitleFocusRequests, NotesTitleFocusRequests)
    PACTED_OBSERVED(qint64, newNoteRequests, NewNoteRequests)
    PACTED_OBSERVED(bool, newNoteRequestInFlight, NewNoteRequestInFlight)
    PACTED_OBSERVED(qint64, consumedNewNoteRequest, ConsumedNewNoteRequest)
    PACTED_OBSERVED(qint64, goalBuilderRequests, GoalBuilderRequests)
    PACTED_OBSERVED(qint64, notesSearchFocusRequests, NotesSearchFocusRequests)
#undef PACTED_OBSERVED

    // Written with side effects (flush of the notes editors, diagnostics, history).
    MacSurface surface() const { return m_surface; }
    void setSurface(MacSurface surface);
    const std::optional<QUuid> &selectedNoteID() const { return m_selectedNoteID; }
    void setSelectedNoteID(const std::optional<QUuid> &id);

    const MacAppConfigurationResolution &appConfiguration() const { return m_appConfiguration; }
    const QList<MacSurface> &reachableSurfaces() const { return m_reachableSurfaces; }
    const QList<MacSurface> &visibleSurfaces() const { return m_visibleSurfaces; }
    const QMap<QString, bool> &optionalRowVisibility() const { return m_optionalRowVisibility; }
    const std::optional<QSet<OptionalSidebarModule>> &accountSidebarModules() const { return m_accountSidebarModules; }
    const MacShellHistory &navigationHistory() const { return m_navigationHistory; }
    qint64 assistantSessionGeneration() const { return m_assistantSessionGeneration; }

    // Plain fields, never observed.
    const std::optional<QUuid> &surfaceOwnerID() const { return m_surfaceOwnerID; }
    const QHash<QUuid, MacSurface> &lastSurfaceByOwner() const { return m_lastSurfaceByOwner; }
    bool accountLandingPending() const { return m_accountLandingPending; }
    void setFirstTaskReminderWork(std::function<void()> cancel) { m_firstTaskReminderCancel = std::move(cancel); }

    // ---- account change and configuration scopes ------------------------------
    void resetForAccountChange();
    void resetInitialConfigurationScopes();
    bool isInitialConfigurationSettled(const std::optional<MacAccountScope> &scope) const;
    void requestGoalBuilderRoute();
    void beginInitialConfigurationScope(const MacAccountScope &scope);
    void settleInitialConfigurationScope(const MacAccountScope &scope);
    void applyAccountLanding(const QUuid &userID);

    // ---- routes -------------------------------------------------------------------
    static bool isRouteAllowed(const MacRoute &route, const MacAppConfigurationResolution &resolution);
    static const QList<MacRoute::Kind> &payloadFreeRoutes();
    MacRouteOpenOutcome openRoute(const MacRoute &route);
    void openSurfaceRoute(int index);
    MacRouteOpenOutcome consumePendingRoute(bool goalBuilderAllowed);
    void showSurface(MacSurface surface);
    bool routeLeavesEventDetail(const MacRoute &route) const;

    // ---- surface extras -------------------------------------------------------------
    void requestSidebarBugReport();
    // Clamps to 22...120 and persists a changed value under "calendar.pointsPerHour.mac".
    void setPlanHourDensity(double pointsPerHour);
    double planHourDensity() const { return m_planHourDensity; }

    // ---- event detail hold ----------------------------------------------------------
    void holdRoute(const MacRoute &route);
    void reportEventDetailSession(const MacEventDetailState &state, const std::optional<QUuid> &eventID);
    void withdrawEventDetailLeavePrompt(const QUuid &promptID);
    void keepEditingEventDetail(const QUuid &promptID);
    std::optional<MacRoute> discardAndLeaveEventDetail(const QUuid &promptID);
    void resetEventDetail();

    // ---- gating ---------------------------------------------------------------------
    void applyAppConfiguration(const MacAppConfigurationResolution &resolution);
    bool isOptionalRowVisible(MacSurface surface) const;
    bool isOptionalRowOffered(MacSurface surface) const;
    void setOptionalRowVisible(bool visible, MacSurface surface);
    void setAccountSidebarModules(const std::optional<QSet<OptionalSidebarModule>> &modules);
    bool isSurfaceVisible(MacSurface surface, const QList<MacSurface> &reachable) const;
    QList<MacSurface> computeVisibleSurfaces(const QList<MacSurface> &reachable) const;

    // ---- destinations and history ---------------------------------------------------
    MacShellDestination currentDestination() const;
    void replaceCurrentNotesLocation(const MacNotesNavigationLocation &location);
    void recordNotesLocation(const MacNotesNavigationLocation &location);
    std::optional<MacShellDestination> backTarget() const;
    std::optional<MacShellDestination> forwardTarget() const;
    bool canGoBack() const { return backTarget().has_value(); }
    bool canGoForward() const { return forwardTarget().has_value(); }
    void recordCurrentDestination();
    void navigateBack();
    void performBack();
    void traverseBack(bool force);
    void traverseForward(bool force);
    void restoreDestination(const MacShellDestination &destination);
    bool isDestinationAvailable(const MacShellDestination &destination) const;
    bool mustHoldForEventDetail(const MacShellDestination &destination) const;
    void beginTemporaryRoute();
    void endTemporaryRoute();
    std::optional<QUuid> backNoteID() const;
    void resetNavigation();
    // The notes screen's first chance at Back; cleared only by the owner that set it.
    void setNotesBackInterceptor(const void *owner, std::function<bool()> interceptor);
    void clearNotesBackInterceptor(const void *owner);

    // ---- Today ------------------------------------------------------------------------
    void showTodayOverview(const QString &date, const MacAccountScope &scope);
    void openTodayDestination(const MacTodayDestination &destination, const QString &date, const MacAccountScope &scope);
    void fallBackFromTodayPriority(const QUuid &priorityID, const QString &date, const MacAccountScope &scope);
    std::optional<MacTodayNavigationLocation> historyTodayLocation() const;

    // ---- notes ------------------------------------------------------------------------
    void openNotesLocation(const MacNotesNavigationLocation &location);
    void openDailyNote(const std::optional<QUuid> &noteID);
    void acknowledgeNotesNavigationRequest(const QUuid &requestID);
    bool requestNewNote();
    bool consumeNewNoteRequest(qint64 request);
    void finishNewNoteRequest(bool delayRelease);
    void scheduleNewNoteRequestRelease();
    void closeTask(const std::optional<QUuid> &taskID);
    void closeEvent(const std::optional<QUuid> &eventID);

signals:
    // An observed property changed; `property` is its getter's name.
    void changed(const QByteArray &property);
    // Notes is being left: the notes editors flush their pending edits.
    void flushNoteEditorsForLeavingNotes();
    // The assistant session was stopped and a new one begins (account change).
    void assistantSessionReplaced();
    // The command palette's cached index was emptied (account change).
    void commandPaletteIndexCleared();

private:
    template <class T>
    bool write(T &field, const T &value, const char *name)
    {
        if (field == value)
            return false;
        field = value;
        emit changed(QByteArray(name));
        return true;
    }
    void raise(qint64 &counter, const char *name, qint64 by = 1);
    void writeHistory(const std::function<void(MacShellHistory &)> &change);
    bool leavesEventDetail(const MacRoute &route) const;
    bool isSurfaceSwitchedOff(MacSurface surface, const MacAppConfigurationResolution &resolution) const;
    void releaseHeldRoute(const MacRoute &route);
    void leaveNotes();
    void traverse(MacHeldHistoryTraversal direction, bool force);

    MacSurface m_surface = MacSurface::today;
    std::optional<QUuid> m_selectedNoteID;
    MacAppConfigurationResolution m_appConfiguration;
    QList<MacSurface> m_reachableSurfaces;
    QList<MacSurface> m_visibleSurfaces;
    QMap<QString, bool> m_optionalRowVisibility;
    std::optional<QSet<OptionalSidebarModule>> m_accountSidebarModules;
    MacShellHistory m_navigationHistory{historyLimit};
    qint64 m_assistantSessionGeneration = 0;
    double m_planHourDensity = 52;

    MacSidebarVisibilityPreference m_sidebarVisibility;
    SettingsStore *m_calendarZoomDefaults = nullptr;
    Clock &m_clock;
    std::optional<QUuid> m_surfaceOwnerID;
    QHash<QUuid, MacSurface> m_lastSurfaceByOwner;
    bool m_accountLandingPending = false;
    std::function<void()> m_firstTaskReminderCancel;
    TimerHandle m_newNoteRequestRelease;
    const void *m_notesBackInterceptorOwner = nullptr;
    std::function<bool()> m_notesBackInterceptor;
};

// The route that shows a surface (fuel: the body route).
MacRoute routeOfSurface(MacSurface surface);
// The surfaces of the list, in navigation order (duplicates and settings dropped).
QList<MacSurface> inNavigationOrder(const QList<MacSurface> &surfaces);
// Whether two configurations differ in the calendar, notes, tasks, body or habits gate.
bool moduleGatesDiffer(const std::optional<AppConfiguration> &a, const std::optional<AppConfiguration> &b);
// The system's calendar privacy settings link.
const QUrl &calendarPrivacySettingsURL();

} // namespace pacted
