#include "PactedKit/Sync/RealtimeGating.h"

#include <algorithm>

namespace pacted {

namespace {
struct TriggerName
{
    PactedRealtimeTrigger trigger;
    const char *raw;
};
constexpr TriggerName kTriggers[] = {
    {PactedRealtimeTrigger::socketDropped, "socketDropped"},
    {PactedRealtimeTrigger::channelClosed, "channelClosed"},
    {PactedRealtimeTrigger::wake, "wake"},
    {PactedRealtimeTrigger::networkRegained, "networkRegained"},
    {PactedRealtimeTrigger::tokenRefreshed, "tokenRefreshed"},
    {PactedRealtimeTrigger::foreground, "foreground"},
    {PactedRealtimeTrigger::unhealthyTick, "unhealthyTick"},
};
} // namespace

QString rawValue(PactedRealtimeTrigger trigger)
{
    for (const auto &t : kTriggers)
        if (t.trigger == trigger)
            return QString::fromLatin1(t.raw);
    return {};
}

std::optional<PactedRealtimeTrigger> realtimeTriggerFromRaw(const QString &raw)
{
    for (const auto &t : kTriggers)
        if (raw == QLatin1String(t.raw))
            return t.trigger;
    return std::nullopt;
}

const QList<PactedRealtimeTrigger> &allRealtimeTriggers()
{
    static const QList<PactedRealtimeTrigger> all = [] {
        QList<PactedRealtimeTrigger> list;
        for (const auto &t : kTriggers)
            list.append(t.trigger);
        return list;
    }();
    return all;
}

void PactedRealtimeHealth::markSubscribeStarted(double at)
{
    subscribedAt = at;
    lastRebuild = at;
    channelJoined = false;
}

void PactedRealtimeHealth::markRebuildStarted(double at)
{
    channelJoined = false;
    subscribedAt.reset();
    lastRebuild = at;
}

void PactedRealtimeHealth::noteSocketStatus(bool live, double at)
{
    socketLive = live;
    if (live)
        lastHeartbeatOK = at;
}

bool PactedRealtimeHealth::isHealthy(double now) const
{
    return socketLive && channelJoined && lastHeartbeatOK && now - *lastHeartbeatOK <= heartbeatFreshness;
}

bool PactedRealtimeHealth::isPollDue(double now) const
{
    if (isHealthy(now))
        return false;
    if (!subscribedAt)
        return true;
    return now - *subscribedAt >= joinGrace;
}

bool PactedRealtimeHealth::shouldRebuild(PactedRealtimeTrigger trigger, double now, std::optional<double> timeAway) const
{
    switch (trigger) {
    case PactedRealtimeTrigger::socketDropped:
    case PactedRealtimeTrigger::channelClosed:
    case PactedRealtimeTrigger::wake:
    case PactedRealtimeTrigger::networkRegained:
    case PactedRealtimeTrigger::tokenRefreshed:
        return true;
    case PactedRealtimeTrigger::foreground:
        if (isHealthy(now))
            return timeAway && *timeAway >= foregroundAwayThreshold;
        return true;
    case PactedRealtimeTrigger::unhealthyTick:
        if (isHealthy(now))
            return false;
        if (subscribedAt && now - *subscribedAt < joinGrace)
            return false;
        if (!lastRebuild)
            return true;
        return now - *lastRebuild >= rebuildSpacing;
    }
    return false;
}

bool PactedSyncGate::tryPass(double now)
{
    if (last && minInterval > now - *last)
        return false;
    last = now;
    return true;
}

double PactedDebounceCeiling::nextDelay(double now)
{
    const double start = burstStartedAt.value_or(now);
    burstStartedAt = start;
    const double wait = std::min(start + ceiling - now, delay);
    return wait >= 0 ? wait : 0;
}

} // namespace pacted
