#include "Pacted/Store/MacRealtimeSync.h"

#include "Pacted/Store/MacStore.h"
#include "Pacted/Store/SystemWakeWatcher.h"
#include "Platform/Reachability/Reachability.h"
#include "PactedKit/Backend/AuthClient.h"
#include "PactedKit/Backend/BackendClient.h"
#include "PactedKit/Backend/Realtime.h"
#include "PactedKit/Session/Supa.h"
#include "PactedKit/Support/Json.h"
#include "PactedKit/Support/Log.h"
#include "PactedKit/Sync/OwnerRealtimeJoin.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QWindow>

#include <cmath>

namespace pacted {

namespace {

const Logger &realtimeLog()
{
    static const Logger log("app.pacted.mac", "realtime");
    return log;
}

QCoro::Task<bool> answer(bool value) { co_return value; }

} // namespace

MacRealtimeSync::Environment MacRealtimeSync::Environment::process()
{
    Environment e;
    e.client = []() -> backend::BackendClient * { return &Supa::client(); };
    e.sessionOwner = [] { return Supa::currentUserID(); };
    return e;
}

MacRealtimeSync::MacRealtimeSync(MacStore &store, Clock &clock, Environment environment, QObject *parent)
    : QObject(parent), m_store(store), m_clock(clock), m_env(std::move(environment))
{
}

MacRealtimeSync::~MacRealtimeSync()
{
    m_retry.cancel();
    m_debounce.cancel();
    m_pollTimer.cancel();
    if (m_rebuildCancelled)
        *m_rebuildCancelled = true;
}

QStringList MacRealtimeSync::streamedTables(bool agentsAvailable)
{
    QStringList tables{"tasks",       "habits",          "habit_groups",   "habit_logs",  "meals",      "workouts",
                       "events",      "notes",           "focus_sessions", "goals",       "goal_entries",
                       "goal_milestones", "subtasks",    "task_comments",  "task_note_links", "task_asks", "lifts",
                       "mood_logs",   "sleep_days",      "daily_plans",    "user_facts"};
    if (agentsAvailable)
        tables << QStringLiteral("task_agent_links") << QStringLiteral("agents");
    return tables;
}

const QStringList &MacRealtimeSync::activationRefetchTables()
{
    static const QStringList tables{"tasks", "notes", "daily_plans", "habits", "habit_logs", "goals", "events", "profiles"};
    return tables;
}

qint64 MacRealtimeSync::retryDelayMs(int attempt)
{
    static constexpr qint64 delays[] = {1000, 2000, 4000, 8000, 16000, 30000};
    return delays[std::clamp(attempt - 1, 0, 5)];
}

backend::BackendClient *MacRealtimeSync::client() const { return m_env.client ? m_env.client() : nullptr; }

double MacRealtimeSync::now() const { return double(m_clock.monotonic()) / 1000.0; }

bool MacRealtimeSync::scopeMatches(const MacAccountScope &scope) const { return m_store.isScopeCurrent(scope); }

bool MacRealtimeSync::watchingSystemSleep() const { return m_wakeWatcher && m_wakeWatcher->isWatching(); }

void MacRealtimeSync::restoreHealth(const PactedRealtimeHealth &health)
{
    m_health = health;
    emit healthChanged();
}

QStringList MacRealtimeSync::trace() const { return QStringList(m_trace.begin(), m_trace.end()); }

void MacRealtimeSync::appendTrace(const QString &entry)
{
    // A ring: the oldest entries give way, so a long-lived store never grows it.
    m_trace.push_back(entry);
    while (m_trace.size() > size_t(traceCapacity))
        m_trace.pop_front();
    emit traced(entry);
}

void MacRealtimeSync::setChannelJoined(bool joined)
{
    if (m_health.channelJoined == joined)
        return;
    m_health.channelJoined = joined;
    emit healthChanged();
}

void MacRealtimeSync::setSocketLive(bool live)
{
    if (m_health.socketLive == live)
        return;
    m_health.socketLive = live;
    emit healthChanged();
}

// --- channel ----------------------------------------------------------------------------

QCoro::Task<void> MacRealtimeSync::subscribeRealtime(MacAccountScope scope, int attempt)
{
    QPointer<MacRealtimeSync> self(this);
    installRealtimeLifecycleObservers();
    QPointer<backend::RealtimeChannel> previous = detachRealtimeChannel();
    if (previous) {
        auto removing = removeRealtimeChannel(previous);
        co_await std::move(removing);
        if (!self)
            co_return;
    }
    if (!scopeMatches(scope))
        co_return;
    backend::BackendClient *backendClient = client();

    const double t = now();
    m_health.subscribedAt = t;
    m_health.lastRebuild = t;
    m_health.channelJoined = false;
    m_health.socketLive =
        backendClient && backendClient->realtime().status() == backend::RealtimeSocketStatus::Connected;
    if (m_health.socketLive)
        m_health.lastHeartbeatOK = t;
    emit healthChanged();
    appendTrace(QStringLiteral("subscribe"));
    if (!backendClient)
        co_return; // no service to join: the health tick keeps polling

    const QString topic = topicPrefix() + QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    backend::RealtimeChannel *created = backendClient->realtime().channel(topic);
    const quint64 id = ++m_nextChannelId;
    m_channel = created;
    m_channelId = id;
    m_channelTopic = topic;
    for (const QString &table : streamedTables()) {
        backend::PostgresChangeFilter filter;
        filter.table = table;
        created->onPostgresChanges(filter);
    }
    watchChannel(created, id, scope);
    emit channelChanged();

    // A join of a channel that was detached meanwhile is no longer wanted: the join then
    // removes the channel itself.
    OwnerRealtimeJoin::CurrencyTest stillWanted = [self, scope, id] {
        return answer(self && self->scopeMatches(scope) && self->m_channelId == id);
    };
    OwnerRealtimeJoin::AllowedTest allowed = [](const QUuid &owner) { return Supa::ownerIsAllowed(owner); };
    if (!Supa::hasClient() || backendClient != &Supa::client())
        allowed = {};
    m_joiningChannelId = id;
    auto joining = OwnerRealtimeJoin::join(created, backendClient, scope.userID, stillWanted, allowed);
    const auto joinedResult = co_await std::move(joining);
    if (!self)
        co_return;
    if (m_joiningChannelId == id)
        m_joiningChannelId = 0;
    if (joinedResult) {
        if (m_channelId != id)
            co_return; // a newer subscribe owns the channel now
        setChannelJoined(true);
        emit joined();
        if (attempt > 1)
            readAfterGap(scope); // the refused attempts were a gap
        co_return;
    }
    if (m_channelId != id || !scopeMatches(scope))
        co_return;
    handleRefusal(id, scope, attempt, OwnerRealtimeJoin::refusalReason(joinedResult.error()));
}

void MacRealtimeSync::watchChannel(backend::RealtimeChannel *channel, quint64 id, MacAccountScope scope)
{
    backend::BackendClient *backendClient = client();

    m_channelWatches.push_back(connect(channel, &backend::RealtimeChannel::postgresChange, this,
                                       [this, id](const backend::PostgresChange &change) {
                                           if (m_channelId == id)
                                               handleChange(change);
                                       }));

    // Socket watch: a socket that drops after having been live asks for a rebuild, once.
    auto socketSeenLive = std::make_shared<bool>(false);
    auto socketWatchEnded = std::make_shared<bool>(false);
    m_channelWatches.push_back(connect(
        &backendClient->realtime(), &backend::RealtimeClient::statusChanged, this,
        [this, id, scope, socketSeenLive, socketWatchEnded](backend::RealtimeSocketStatus status) {
            if (*socketWatchEnded)
                return;
            setSocketLive(status == backend::RealtimeSocketStatus::Connected);
            switch (status) {
            case backend::RealtimeSocketStatus::Connected:
                m_health.lastHeartbeatOK = now();
                *socketSeenLive = true;
                return;
            case backend::RealtimeSocketStatus::Connecting:
                return;
            case backend::RealtimeSocketStatus::Disconnected:
                if (!*socketSeenLive)
                    return;
                *socketWatchEnded = true;
                // The client closes the socket itself once a refused join has removed the
                // last channel: that is no drop, and the retry's back-off stays in charge.
                if (m_channelId == id && scopeMatches(scope) && m_channel
                    && m_channel->status() != backend::ChannelStatus::Unsubscribed) {
                    realtimeLog().notice(
                        QStringLiteral("Pacted realtime socket dropped after being live; rebuilding the subscription"));
                    rebuildRealtime(scope, PactedRealtimeTrigger::socketDropped);
                }
                return;
            }
        }));

    // Channel status watch: joined or not; a joined channel the service closes asks for a
    // rebuild; a channel the client rejoined by itself after a gap reads everything again.
    auto wasJoined = std::make_shared<bool>(false);
    auto lostSinceJoin = std::make_shared<bool>(false);
    auto statusWatchEnded = std::make_shared<bool>(false);
    m_channelWatches.push_back(connect(
        channel, &backend::RealtimeChannel::statusChanged, this,
        [this, id, scope, wasJoined, lostSinceJoin, statusWatchEnded](backend::ChannelStatus status) {
            if (*statusWatchEnded)
                return;
            if (m_channelId != id) {
                *statusWatchEnded = true;
                return;
            }
            const bool subscribed = status == backend::ChannelStatus::Subscribed;
            setChannelJoined(subscribed);
            if (*wasJoined && status == backend::ChannelStatus::Unsubscribed) {
                if (scopeMatches(scope)) {
                    *statusWatchEnded = true;
                    triggerRealtime(PactedRealtimeTrigger::channelClosed);
                }
                return;
            }
            if (*wasJoined && !subscribed)
                *lostSinceJoin = true;
            if (subscribed && *lostSinceJoin) {
                *lostSinceJoin = false;
                if (scopeMatches(scope))
                    readAfterGap(scope);
            }
            if (!*wasJoined)
                *wasJoined = subscribed;
        }));

    // Heartbeat watch: the client's own heartbeat replies keep the record fresh.
    m_channelWatches.push_back(connect(&backendClient->realtime(), &backend::RealtimeClient::heartbeat, this,
                                       [this](backend::HeartbeatStatus status) {
                                           switch (status) {
                                           case backend::HeartbeatStatus::Ok:
                                               m_health.lastHeartbeatOK = now();
                                               setSocketLive(true);
                                               emit healthChanged();
                                               return;
                                           case backend::HeartbeatStatus::Error:
                                           case backend::HeartbeatStatus::Timeout:
                                           case backend::HeartbeatStatus::Disconnected:
                                               setSocketLive(false);
                                               return;
                                           case backend::HeartbeatStatus::Sent:
                                               return;
                                           }
                                       }));
}

void MacRealtimeSync::handleRefusal(quint64 channelId, MacAccountScope scope, int attempt, const QString &code)
{
    m_health.channelJoined = false;
    m_health.subscribedAt.reset();
    m_health.lastRebuild = now();
    emit healthChanged();
    appendTrace(QStringLiteral("joinRefused"));
    appendTrace(QStringLiteral("joinRefused:") + code);
    if (attempt == 1 || attempt % 5 == 0)
        realtimeLog().notice(QStringLiteral("Pacted realtime subscription attempt %1 refused %2; scheduling reconnect")
                                 .arg(attempt)
                                 .arg(code));
    emit joinRefused(attempt, code);
    scheduleRealtimeRetry(channelId, scope, attempt);
}

void MacRealtimeSync::scheduleRealtimeRetry(quint64 channelId, MacAccountScope scope, int attempt)
{
    m_retry.cancel();
    QPointer<MacRealtimeSync> self(this);
    m_retry = m_clock.schedule(retryDelayMs(attempt), this, [self, channelId, scope, attempt] {
        if (!self || self->m_channelId != channelId || !self->scopeMatches(scope))
            return;
        self->m_retry = {};
        auto subscribing = self->subscribeRealtime(scope, attempt + 1);
        Q_UNUSED(subscribing);
    });
}

backend::RealtimeChannel *MacRealtimeSync::detachRealtimeChannel()
{
    m_retry.cancel();
    m_retry = {};
    for (const auto &watch : m_channelWatches)
        disconnect(watch);
    m_channelWatches.clear();
    m_debounce.cancel();
    m_debounce = {};
    m_debounceCeiling.reset();
    m_pendingTables.clear();
    setChannelJoined(false);
    // A channel whose join is still running is left to the join, which removes it.
    backend::RealtimeChannel *held = m_joiningChannelId == m_channelId ? nullptr : m_channel.data();
    const bool had = m_channelId != 0;
    m_channel = nullptr;
    m_channelId = 0;
    m_channelTopic.clear();
    if (had)
        emit channelChanged();
    return held;
}

QCoro::Task<void> MacRealtimeSync::removeRealtimeChannel(QPointer<backend::RealtimeChannel> channel)
{
    backend::BackendClient *backendClient = client();
    if (!channel || !backendClient)
        co_return;
    // The removal belongs to the client: it finishes even when the store is gone meanwhile.
    QPointer<backend::RealtimeClient> realtimeClient = &backendClient->realtime();
    auto leaving = channel->unsubscribe();
    co_await std::move(leaving);
    if (!realtimeClient || !channel)
        co_return;
    auto removing = realtimeClient->removeChannel(channel);
    co_await std::move(removing);
}

// --- notices ----------------------------------------------------------------------------

void MacRealtimeSync::handleChange(const backend::PostgresChange &change)
{
    if (change.table != QLatin1String("notes")) {
        noteRealtimeChange(change.table);
        return;
    }
    if (change.type == backend::PostgresChangeType::Delete) {
        const auto &old = change.oldRecord;
        std::optional<QUuid> id;
        if (old.is_object() && old.contains("id") && old["id"].is_string())
            id = wire::parseUuid(QString::fromStdString(old["id"].get<std::string>()));
        if (!id) {
            noteRealtimeChange(change.table);
            return;
        }
        m_store.applyRealtimeNoteDeletion(*id);
        return;
    }
    noteRealtimeChange(change.table);
}

void MacRealtimeSync::noteRealtimeChange(const QString &table)
{
    m_pendingTables.insert(table);
    const double delay = m_debounceCeiling.nextDelay(now());
    m_debounce.cancel();
    QPointer<MacRealtimeSync> self(this);
    m_debounce = m_clock.schedule(qint64(std::llround(delay * 1000)), this, [self] {
        if (!self)
            return;
        self->m_debounce = {};
        self->m_debounceCeiling.reset();
        QStringList tables(self->m_pendingTables.cbegin(), self->m_pendingTables.cend());
        self->m_pendingTables.clear();
        tables.sort();
        if (!self->m_store.accountScope())
            return;
        auto refreshing = self->m_store.refreshTables(tables);
        Q_UNUSED(refreshing);
    });
}

void MacRealtimeSync::readAfterGap(const MacAccountScope &scope)
{
    if (!scopeMatches(scope))
        return;
    appendTrace(QStringLiteral("gapRead"));
    QStringList tables = streamedTables();
    for (const QString &table : activationRefetchTables())
        if (!tables.contains(table))
            tables << table;
    auto refreshing = m_store.refreshTables(tables);
    Q_UNUSED(refreshing);
}

// --- triggers and rebuilds --------------------------------------------------------------

void MacRealtimeSync::triggerRealtime(PactedRealtimeTrigger reason)
{
    const auto scope = m_store.accountScope();
    if (!scope)
        return;
    const double t = now();
    appendTrace(QStringLiteral("trigger:") + rawValue(reason));
    if (reason != PactedRealtimeTrigger::socketDropped)
        requestNotesDelta(true);
    const PactedRealtimeHealth health = m_health;
    if (health.shouldRebuild(reason, t))
        rebuildRealtime(*scope, reason);
}

void MacRealtimeSync::rebuildRealtime(MacAccountScope scope, PactedRealtimeTrigger reason)
{
    if (m_rebuildInFlight)
        return;
    m_rebuildInFlight = true;
    appendTrace(QStringLiteral("rebuild:") + rawValue(reason));
    auto cancelled = std::make_shared<bool>(false);
    m_rebuildCancelled = cancelled;
    auto rebuilding = runRebuild(scope, reason, cancelled);
    Q_UNUSED(rebuilding);
}

QCoro::Task<void> MacRealtimeSync::runRebuild(MacAccountScope scope, PactedRealtimeTrigger reason,
                                              std::shared_ptr<bool> cancelled)
{
    QPointer<MacRealtimeSync> self(this);
    if (reason == PactedRealtimeTrigger::socketDropped) {
        // A socket that reconnects by itself is given a moment first.
        auto waiting = sleepFor(m_clock, socketDropGraceMs);
        co_await std::move(waiting);
    }
    if (!self || *cancelled)
        co_return;
    if (!scopeMatches(scope)) {
        m_rebuildInFlight = false;
        co_return;
    }
    auto subscribing = subscribeRealtime(scope, 1);
    co_await std::move(subscribing);
    if (!self || *cancelled)
        co_return;
    m_rebuildInFlight = false;
    // Changes made while the old channel was down never arrive as notices.
    readAfterGap(scope);
}

void MacRealtimeSync::requestNotesDelta(bool forced)
{
    const auto scope = m_store.accountScope();
    if (!scope)
        return;
    if (!forced && !m_notesFocusGate.tryPass(now()))
        return;
    appendTrace(QStringLiteral("notesDelta"));
    const QStringList notes{QStringLiteral("notes")};
    if (scopeMatches(*scope)) {
        auto refreshing = m_store.refreshTables(notes);
        Q_UNUSED(refreshing);
    }
}

void MacRealtimeSync::noteWake() { triggerRealtime(PactedRealtimeTrigger::wake); }

void MacRealtimeSync::installRealtimeLifecycleObservers()
{
    if (m_lifecycleInstalled)
        return;
    m_lifecycleInstalled = true;

    if (m_env.watchSystemSleep) {
        m_wakeWatcher = std::make_unique<SystemWakeWatcher>();
        connect(m_wakeWatcher.get(), &SystemWakeWatcher::woke, this, &MacRealtimeSync::noteWake);
    }
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        m_lifecycleWatches.push_back(connect(app, &QGuiApplication::applicationStateChanged, this,
                                             [this](Qt::ApplicationState state) {
                                                 if (state == Qt::ApplicationActive)
                                                     requestNotesDelta(false);
                                             }));
        m_lifecycleWatches.push_back(connect(app, &QGuiApplication::focusWindowChanged, this, [this](QWindow *window) {
            if (window)
                requestNotesDelta(false);
        }));
    }

    Reachability *reachability = m_env.reachability ? m_env.reachability : &Reachability::shared();
    observeReachability(++m_reachabilityRevision, reachability->isOnline());

    m_lastTickClocks = std::pair{m_clock.nowMs(), m_clock.monotonic()};
    QPointer<MacRealtimeSync> self(this);
    m_pollTimer = m_clock.schedule(pollIntervalMs, this, [self] {
        if (self)
            self->realtimePollTick();
    });

    if (backend::BackendClient *backendClient = client()) {
        m_lifecycleWatches.push_back(connect(
            &backendClient->auth(), &backend::AuthClient::authStateChanged, this,
            [this](backend::AuthChangeEvent event, const std::optional<backend::Session> &session) {
                const std::optional<QUuid> owner = session ? std::optional<QUuid>(session->userId()) : std::nullopt;
                switch (event) {
                case backend::AuthChangeEvent::SignedIn:
                case backend::AuthChangeEvent::TokenRefreshed: {
                    const auto scope = m_store.accountScope();
                    if (owner && scope && *owner == scope->userID)
                        triggerRealtime(PactedRealtimeTrigger::tokenRefreshed);
                    return;
                }
                case backend::AuthChangeEvent::SignedOut: {
                    stopRealtimeLifecycle();
                    QPointer<backend::RealtimeChannel> held = detachRealtimeChannel();
                    if (held) {
                        auto removing = removeRealtimeChannel(held);
                        Q_UNUSED(removing);
                    }
                    m_health.channelJoined = false;
                    m_health.subscribedAt.reset();
                    m_health.lastRebuild = now();
                    emit healthChanged();
                    return;
                }
                default:
                    return;
                }
            }));
    }
}

void MacRealtimeSync::observeReachability(quint64 revision, bool armedOnline)
{
    Reachability *reachability = m_env.reachability ? m_env.reachability : &Reachability::shared();
    auto armed = std::make_shared<bool>(armedOnline);
    m_lifecycleWatches.push_back(
        connect(reachability, &Reachability::isOnlineChanged, this, [this, revision, armed, reachability] {
            if (revision != m_reachabilityRevision)
                return;
            const bool online = reachability->isOnline();
            const bool wasOffline = !*armed;
            *armed = online;
            if (online && wasOffline)
                triggerRealtime(PactedRealtimeTrigger::networkRegained);
        }));
}

void MacRealtimeSync::realtimePollTick()
{
    if (!m_lifecycleInstalled)
        return;
    QPointer<MacRealtimeSync> self(this);
    m_pollTimer = m_clock.schedule(pollIntervalMs, this, [self] {
        if (self)
            self->realtimePollTick();
    });
    // Without logind, a sleep shows as wall time running ahead of monotonic time.
    const qint64 wall = m_clock.nowMs();
    const qint64 monotonic = m_clock.monotonic();
    const bool jumped = m_lastTickClocks && (wall - m_lastTickClocks->first) - (monotonic - m_lastTickClocks->second) > wakeJumpMs;
    m_lastTickClocks = std::pair{wall, monotonic};
    if (jumped && !watchingSystemSleep())
        noteWake();
    if (const auto scope = m_store.accountScope())
        checkRealtimeHealth(*scope, now());
}

bool MacRealtimeSync::checkRealtimeHealth(const MacAccountScope &scope, double at)
{
    Reachability *reachability = m_env.reachability ? m_env.reachability : &Reachability::shared();
    if (!reachability->isOnline())
        return false;
    if (m_health.isHealthy(at))
        return false;
    if (m_health.subscribedAt && at - *m_health.subscribedAt < PactedRealtimeHealth::joinGrace)
        return false;
    if (!scopeMatches(scope))
        return false;
    const std::optional<QUuid> owner = m_env.sessionOwner ? m_env.sessionOwner() : std::nullopt;
    if (!owner || *owner != scope.userID)
        return false;
    if (m_pollRefreshRunning)
        return false;
    appendTrace(QStringLiteral("poll"));
    const quint64 revision = ++m_pollRefreshRevision;
    m_pollRefreshRunning = true;
    auto polling = runPollRefresh(scope, revision);
    Q_UNUSED(polling);
    const PactedRealtimeHealth health = m_health;
    if (health.shouldRebuild(PactedRealtimeTrigger::unhealthyTick, at))
        rebuildRealtime(scope, PactedRealtimeTrigger::unhealthyTick);
    return true;
}

QCoro::Task<void> MacRealtimeSync::runPollRefresh(MacAccountScope scope, quint64 revision)
{
    QPointer<MacRealtimeSync> self(this);
    const std::optional<QUuid> owner = m_env.sessionOwner ? m_env.sessionOwner() : std::nullopt;
    if (scopeMatches(scope) && owner == scope.userID) {
        auto refreshing = m_store.refreshTables(QStringList{QStringLiteral("notes")});
        co_await std::move(refreshing);
        if (!self)
            co_return;
    }
    if (m_pollRefreshRevision == revision)
        m_pollRefreshRunning = false;
}

void MacRealtimeSync::stopRealtimeLifecycle()
{
    m_pollTimer.cancel();
    m_pollTimer = {};
    if (m_rebuildCancelled)
        *m_rebuildCancelled = true;
    m_rebuildCancelled.reset();
    ++m_pollRefreshRevision;
    m_pollRefreshRunning = false;
    m_rebuildInFlight = false;
    ++m_reachabilityRevision;
    for (const auto &watch : m_lifecycleWatches)
        disconnect(watch);
    m_lifecycleWatches.clear();
    m_wakeWatcher.reset();
    m_lastTickClocks.reset();
    m_lifecycleInstalled = false;
    setChannelJoined(false);
}

void MacRealtimeSync::stopAccountRealtime()
{
    stopRealtimeLifecycle();
    QPointer<backend::RealtimeChannel> held = detachRealtimeChannel();
    if (held) {
        auto removing = removeRealtimeChannel(held);
        Q_UNUSED(removing);
    }
}

} // namespace pacted
