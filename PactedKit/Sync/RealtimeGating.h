#pragma once

// The rules with which realtime sync judges its channel (healthy, poll due, rebuild now),
// spaces gated actions and debounces table reads. Plain values: every rule takes the
// current moment (seconds since a fixed reference) and reads no clock.

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

namespace pacted {

enum class PactedRealtimeTrigger {
    socketDropped,
    channelClosed,
    wake,
    networkRegained,
    tokenRefreshed,
    foreground,
    unhealthyTick,
};

QString rawValue(PactedRealtimeTrigger trigger);
std::optional<PactedRealtimeTrigger> realtimeTriggerFromRaw(const QString &raw);
const QList<PactedRealtimeTrigger> &allRealtimeTriggers();
inline size_t qHash(PactedRealtimeTrigger trigger, size_t seed = 0) { return qHash(rawValue(trigger), seed); }

struct PactedRealtimeHealth
{
    static constexpr double heartbeatInterval = 25;
    static constexpr double heartbeatFreshness = 60;
    static constexpr double joinGrace = 10;
    static constexpr double healthCheckInterval = 10;
    static constexpr double rebuildSpacing = 30;
    static constexpr double foregroundAwayThreshold = 20;

    bool socketLive = false;
    bool channelJoined = false;
    std::optional<double> subscribedAt;
    std::optional<double> lastHeartbeatOK;
    std::optional<double> lastRebuild;

    void markSubscribeStarted(double at);
    void markRebuildStarted(double at);
    void noteSocketStatus(bool live, double at);
    void noteHeartbeat(bool ok, double at) { noteSocketStatus(ok, at); }

    bool isHealthy(double now) const;
    bool isPollDue(double now) const;
    bool shouldRebuild(PactedRealtimeTrigger trigger, double now, std::optional<double> timeAway = std::nullopt) const;

    bool operator==(const PactedRealtimeHealth &) const = default;
};

// Lets an action pass at most once per minimum interval.
struct PactedSyncGate
{
    double minInterval = 0;
    std::optional<double> last;

    explicit PactedSyncGate(double minInterval = 0) : minInterval(minInterval) {}
    bool tryPass(double now);
    bool operator==(const PactedSyncGate &) const = default;
};

// A debounce whose wait never runs past `ceiling` from the first event of a burst.
struct PactedDebounceCeiling
{
    double delay = 0;
    double ceiling = 0;
    std::optional<double> burstStartedAt;

    PactedDebounceCeiling(double delay = 0, double ceiling = 0) : delay(delay), ceiling(ceiling) {}
    double nextDelay(double now);
    void reset() { burstStartedAt.reset(); }
    bool operator==(const PactedDebounceCeiling &) const = default;
};

} // namespace pacted
