#pragma once

// The values the main window's navigation passes around besides surfaces and
// routes: one entry of the back and forward history, the places inside Today
// and inside notes, and the small requests one part of the window leaves for
// another (open this notes location, open the assistant, show a bug report).

#include "Pacted/AppState/MacNavigation.h"
#include "Pacted/Store/MacAccountScope.h"
#include "PactedKit/Config/AppConfiguration.h"
#include "PactedKit/Telemetry/BugReport.h"
#include "PactedKit/Telemetry/HabitBuilderStageSpool.h"

#include <QtCore/QString>
#include <QtCore/QUuid>

#include <optional>

namespace pacted {

struct MacTodayDestination {
    std::optional<QUuid> priority; // none: the overview
    static MacTodayDestination overview() { return {}; }
    static MacTodayDestination priorityPage(const QUuid &id) { return {id}; }
    friend bool operator==(const MacTodayDestination &, const MacTodayDestination &) = default;
};

struct MacTodayNavigationLocation {
    QString date;
    MacAccountScope scope;
    MacTodayDestination destination;
    friend bool operator==(const MacTodayNavigationLocation &, const MacTodayNavigationLocation &) = default;
};

enum class MacTodayNavigationNotice { priorityUnavailable };

struct MacNotesNavigationLocation {
    QString browserSelectionRaw = QStringLiteral("all");
    std::optional<QUuid> selectedNoteID;
    bool todayDraft = false;
    friend bool operator==(const MacNotesNavigationLocation &, const MacNotesNavigationLocation &) = default;
};

struct MacNotesNavigationRequest {
    QUuid id;
    MacNotesNavigationLocation location;
    friend bool operator==(const MacNotesNavigationRequest &, const MacNotesNavigationRequest &) = default;
};

// One entry of the navigation history: a whole surface, a place inside notes
// (possibly not yet known) or a place inside Today.
struct MacShellDestination {
    enum class Kind { surface, notes, today };
    Kind kind = Kind::surface;
    MacSurface surface = MacSurface::today; // the surface case only
    std::optional<MacNotesNavigationLocation> notes;
    std::optional<MacTodayNavigationLocation> today;

    static MacShellDestination ofSurface(MacSurface s) { return {Kind::surface, s, {}, {}}; }
    static MacShellDestination ofNotes(std::optional<MacNotesNavigationLocation> location)
    {
        return {Kind::notes, MacSurface::today, std::move(location), {}};
    }
    static MacShellDestination ofToday(MacTodayNavigationLocation location)
    {
        return {Kind::today, MacSurface::today, {}, std::move(location)};
    }
    friend bool operator==(const MacShellDestination &, const MacShellDestination &) = default;
};

enum class MacAssistantEntryPoint { assistant, habitBuilder, onboarding, coach };

struct MacAssistantEntryRequest {
    QString seed;
    MacAssistantEntryPoint entryPoint = MacAssistantEntryPoint::assistant;
    std::optional<HabitBuilderJourney> habitBuilderJourney;
    bool autoSubmitSeed = false;
    friend bool operator==(const MacAssistantEntryRequest &, const MacAssistantEntryRequest &) = default;
};

struct MacBugReportRequest {
    QUuid id;
    BugReportTrigger trigger = BugReportTrigger::other;
    QString contextSurface;
    friend bool operator==(const MacBugReportRequest &, const MacBugReportRequest &) = default;
};

// The account's resolved app configuration: configured, or (no configuration
// yet, or none readable) open to everything.
struct MacAppConfigurationResolution {
    std::optional<AppConfiguration> configuration; // none: legacy fail-open

    static MacAppConfigurationResolution legacyFailOpen() { return {}; }
    static MacAppConfigurationResolution configured(AppConfiguration c) { return {std::move(c)}; }
    bool isLegacyFailOpen() const { return !configuration.has_value(); }
    // Off only under a configuration whose module map holds the gate as false.
    bool isGateOff(ModuleGate gate) const { return configuration && !isEnabled(gate, configuration->modules); }
    friend bool operator==(const MacAppConfigurationResolution &, const MacAppConfigurationResolution &) = default;
};

// What the plan view's event detail panel last reported of itself.
struct MacEventDetailState {
    bool isEditing = false;
    bool hasDraft = false;
    bool isBusy = false; // a save or delete is in flight
    // Unsaved edits or work in flight: leaving must wait.
    bool isActive() const { return isBusy || (isEditing && hasDraft); }
    friend bool operator==(const MacEventDetailState &, const MacEventDetailState &) = default;
};

struct MacEventDetailLeavePrompt {
    QUuid id;
    MacRoute destination; // the held route
    friend bool operator==(const MacEventDetailLeavePrompt &, const MacEventDetailLeavePrompt &) = default;
};

struct MacNoteRowActionRequest {
    QUuid noteID;
    QString action;
    friend bool operator==(const MacNoteRowActionRequest &, const MacNoteRowActionRequest &) = default;
};

struct MacCaptureDoorRequest {
    MacRoute route;
    QString entry; // where the capture came from
    friend bool operator==(const MacCaptureDoorRequest &, const MacCaptureDoorRequest &) = default;
};

enum class MacHeldHistoryTraversal { back, forward };

} // namespace pacted
