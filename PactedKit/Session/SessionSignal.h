#pragma once

#include <QtCore/QDateTime>
#include <QtCore/QString>

#include <functional>

namespace pacted {

class SettingsStore;

// The session-start signal of an analytics session, recorded once for each new
// sign-in: the time under "analytics.lastSessionEventAt.<ID>" and a
// "session_start" event with trigger "authenticated".
class SessionSignal {
public:
    static void recordAuthenticated(const QString &userID, const QDateTime &at, SettingsStore &defaults);
    // Ids suppressed in this process record nothing.
    static void suppress(const QString &userID);
};

// The purges of a deleted account's spooled analytics records. The telemetry
// subsystem installs its spools here; with none installed there is nothing
// spooled, and the purge succeeds.
struct AnalyticsPurges {
    static std::function<bool(const QString &userID)> eventSpoolPurge;
    static std::function<bool(const QString &userID)> habitBuilderStagePurge;
};

} // namespace pacted
