#pragma once

// What Analytics::track does once the app has installed the spooling sink, the
// diagnostic breadcrumbs beside it, and the small vocabularies of telemetry.
//
// The sink runs on the caller's thread and does no input or output: it stamps
// "capture_origin_version" on opens and session starts, tells the diagnostic
// sink, reads the source and the signed-in user, filters the properties and
// hands the event to the spool's serial queue.

#include "PactedKit/Config/AnalyticsEvent.h"
#include "PactedKit/Telemetry/EventProperties.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QUuid>

#include <functional>
#include <optional>

namespace pacted {

class EventSpool;

// Failure points of the Top 3 acceptance flow and refused realtime bindings;
// they reach the diagnostic sink only.
enum class DiagnosticBreadcrumbEvent {
    top3AcceptOffline,
    top3AcceptBusy,
    top3AcceptNoConsent,
    top3AcceptStaleDay,
    top3AcceptStaleHTTP,
    top3AcceptStaleReadback,
    top3AcceptFailedNoAccount,
    top3AcceptFailedReadback,
    top3AcceptFailedResponseDecode,
    top3AcceptFailedServer,
    top3AcceptFailedLease,
    top3AcceptFailedCancelled,
    top3AcceptFailedUnexpected,
    realtimeBindingsRejected,
    realtimeTableRejected,
};
QString rawValue(DiagnosticBreadcrumbEvent event);
std::optional<DiagnosticBreadcrumbEvent> diagnosticBreadcrumbFromRaw(const QString &raw);

// Where the quick-capture panel was opened from ("entry" of capture events).
enum class CaptureEntry {
    fab,
    starterSlip,
    todayChip,
    deepLink,
    intent,
    widget,
    hotkey,
    menuBar,
    sidebar,
    commandPalette,
    onboardingStep,
    receipt,
    other,
};
QList<CaptureEntry> allCaptureEntries();
QString rawValue(CaptureEntry entry);
std::optional<CaptureEntry> captureEntryFromRaw(const QString &raw);

namespace Tracking {

using DiagnosticSink = std::function<void(const QString &name, const QDateTime &at)>;

// Process-wide settings, written at start-up and read on every event.
void setSource(const std::optional<QString> &source);
std::optional<QString> source();
void setDiagnosticSink(DiagnosticSink sink);

// The signed-in user as tracking sees it (upper-case UUID text): the app keeps
// it current from the session, so that tracking never reads the session store.
void setSignedInUser(const std::optional<QUuid> &user);
std::optional<QString> signedInUser();

// "capture_origin_version" = "1" on "app_open" and "session_start".
EventProperties stampedProperties(AnalyticsEvent event, EventProperties props);

// Tells the diagnostic sink, when one is installed.
void recordBreadcrumb(DiagnosticBreadcrumbEvent event, const QDateTime &at);

// The sink of Analytics::track that feeds `spool`.
Analytics::Sink spoolingSink(EventSpool &spool);
// Installs spoolingSink(spool) as the sink of Analytics::track.
void installSpool(EventSpool &spool);

} // namespace Tracking

} // namespace pacted
