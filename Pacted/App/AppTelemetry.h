#pragma once

// The application's side of telemetry: at start-up it gives product events
// their spool (uploaded through the service API client), stamps them with the
// source "mac", keeps the signed-in user that tracking reads in step with the
// session, keeps the latest event and breadcrumb names for crash and feedback
// reports, and sends one "app_open" a second after launch.

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QString>

namespace pacted {

class AuthManager;
class Clock;

namespace AppTelemetry {

constexpr int recentNameCapacity = 20;
constexpr qint64 appOpenDelayMs = 1000;

// Once per process; before any event that should be kept.
void install();
// Mirrors the manager's user into what tracking reads, now and on every change.
void followSignedInUser(AuthManager &auth);
// "app_open" once, one second from now, with the application's state then.
void scheduleAppOpen(Clock &clock);
// The newest names the diagnostic sink saw, oldest first.
QList<QPair<QString, QDateTime>> recentNames();

} // namespace AppTelemetry

} // namespace pacted
