#pragma once

// The store's realtime side: one channel per subscribe on the backend client's
// Phoenix client, whose change notices only name a table that is read again
// after a short debounce; the watches that keep the channel's health record;
// the triggers that rebuild it; the 10 s health tick with its poll fallback.
//
// Channel: topic "pacted-mac-" + a fresh lower-case UUID, one postgres change
// binding per streamed table (schema "public", every event, no filter), joined
// through the owner guard (only the account's own bearer). A refused join is
// retried after 1, 2, 4, 8, 16, then 30 s.
//
// Gaps: after any join that follows a gap (a refused or timed-out join, a
// dropped socket the client rejoined by itself, a rebuild) every streamed table
// is read again, because changes made while the channel was down never arrive
// as notices.
//
// Time: every wait runs on the store's clock; "now" for the health record is
// that clock's monotonic time in seconds.

#include "Pacted/Store/MacAccountScope.h"
#include "PactedKit/Support/Clock.h"
#include "PactedKit/Sync/RealtimeGating.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QStringList>
#include <QtCore/QUuid>

#include <qcoro/qcorotask.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace pacted {

namespace backend {
class BackendClient;
class RealtimeChannel;
struct PostgresChange;
} // namespace backend

class MacStore;
class Reachability;
class SystemWakeWatcher;

class MacRealtimeSync : public QObject {
    Q_OBJECT
public:
    struct Environment {
        // The backend client whose realtime side carries the channel (default: the process's).
        std::function<backend::BackendClient *()> client;
        // The user of the client's current session, or none.
        std::function<std::optional<QUuid>()> sessionOwner;
        Reachability *reachability = nullptr; // default: the shared one
        bool agentsAvailable = false;          // two more streamed tables
        bool watchSystemSleep = true;          // logind's PrepareForSleep, else a clock jump
        static Environment process();
    };

    static constexpr qint64 debounceMs = 600;
    static constexpr qint64 debounceCeilingMs = 1500;
    static constexpr qint64 pollIntervalMs = 10000;
    static constexpr qint64 socketDropGraceMs = 2000;
    static constexpr double notesFocusSpacing = 1;
    static constexpr int traceCapacity = 256;
    // Wall time running this much ahead of monotonic time between two ticks means the
    // machine slept.
    static constexpr qint64 wakeJumpMs = 15000;

    MacRealtimeSync(MacStore &store, Clock &clock, Environment environment, QObject *parent = nullptr);
    ~MacRealtimeSync() override;

    static QStringList streamedTables(bool agentsAvailable);
    QStringList streamedTables() const { return streamedTables(m_env.agentsAvailable); }
    // Read again by the activation refetch.
    static const QStringList &activationRefetchTables();
    static qint64 retryDelayMs(int attempt);
    static QString topicPrefix() { return QStringLiteral("pacted-mac-"); }

    // --- channel
    QCoro::Task<void> subscribeRealtime(MacAccountScope scope, int attempt = 1);
    // Cancels every watch of the channel and hands the channel back (none when there was none).
    backend::RealtimeChannel *detachRealtimeChannel();
    // Unsubscribes the channel, then removes it from the client; never fails.
    QCoro::Task<void> removeRealtimeChannel(QPointer<backend::RealtimeChannel> channel);

    // --- triggers and rebuilds
    void triggerRealtime(PactedRealtimeTrigger reason);
    void rebuildRealtime(MacAccountScope scope, PactedRealtimeTrigger reason);
    void requestNotesDelta(bool forced);
    void installRealtimeLifecycleObservers();
    void stopRealtimeLifecycle();
    // Stops everything of the account: the lifecycle, the channel (removed in the
    // background) and pending re-reads.
    void stopAccountRealtime();

    // --- health tick
    // Answers whether a poll re-read started.
    bool checkRealtimeHealth(const MacAccountScope &scope, double now);
    void realtimePollTick();

    // --- notices
    void noteRealtimeChange(const QString &table);
    void handleChange(const backend::PostgresChange &change);
    // The machine woke from sleep.
    void noteWake();

    // --- state
    double now() const;
    const PactedRealtimeHealth &health() const { return m_health; }
    bool isHealthy() const { return m_health.isHealthy(now()); }
    QStringList trace() const;
    backend::RealtimeChannel *channel() const { return m_channel; }
    QString channelTopic() const { return m_channelTopic; }
    bool hasChannel() const { return m_channelId != 0; }
    bool rebuildInFlight() const { return m_rebuildInFlight; }
    bool lifecycleInstalled() const { return m_lifecycleInstalled; }
    bool pollRefreshRunning() const { return m_pollRefreshRunning; }
    bool retryPending() const { return m_retry.isActive(); }
    QSet<QString> pendingTables() const { return m_pendingTables; }
    bool watchingSystemSleep() const;
    // Diagnostics and tests: replaces the health record as the watches would have left it.
    void restoreHealth(const PactedRealtimeHealth &health);

signals:
    void healthChanged();
    void channelChanged();
    void traced(const QString &entry);
    // A join refused with its reason code and the attempt number.
    void joinRefused(int attempt, const QString &code);
    void joined();

private:
    backend::BackendClient *client() const;
    void appendTrace(const QString &entry);
    void setChannelJoined(bool joined);
    void setSocketLive(bool live);
    void watchChannel(backend::RealtimeChannel *channel, quint64 channelId, MacAccountScope scope);
    void handleRefusal(quint64 channelId, MacAccountScope scope, int attempt, const QString &code);
    void scheduleRealtimeRetry(quint64 channelId, MacAccountScope scope, int attempt);
    QCoro::Task<void> runRebuild(MacAccountScope scope, PactedRealtimeTrigger reason, std::shared_ptr<bool> cancelled);
    QCoro::Task<void> runPollRefresh(MacAccountScope scope, quint64 revision);
    void readAfterGap(const MacAccountScope &scope);
    void observeReachability(quint64 revision, bool armedOnline);
    bool scopeMatches(const MacAccountScope &scope) const;

    MacStore &m_store;
    Clock &m_clock;
    Environment m_env;

    QPointer<backend::RealtimeChannel> m_channel;
    quint64 m_channelId = 0; // identity of the current channel (0: none); outlives the object
    quint64 m_nextChannelId = 0;
    quint64 m_joiningChannelId = 0; // the channel whose join is running (0: none)
    QString m_channelTopic;
    std::vector<QMetaObject::Connection> m_channelWatches;
    TimerHandle m_retry;
    QSet<QString> m_pendingTables;
    TimerHandle m_debounce;
    PactedDebounceCeiling m_debounceCeiling{debounceMs / 1000.0, debounceCeilingMs / 1000.0};
    PactedRealtimeHealth m_health;
    std::deque<QString> m_trace;

    bool m_lifecycleInstalled = false;
    std::vector<QMetaObject::Connection> m_lifecycleWatches;
    std::unique_ptr<SystemWakeWatcher> m_wakeWatcher;
    quint64 m_reachabilityRevision = 0;
    TimerHandle m_pollTimer;
    std::optional<std::pair<qint64, qint64>> m_lastTickClocks; // wall, monotonic
    std::shared_ptr<bool> m_rebuildCancelled;
    bool m_rebuildInFlight = false;
    bool m_pollRefreshRunning = false;
    quint64 m_pollRefreshRevision = 0;
    PactedSyncGate m_notesFocusGate{notesFocusSpacing};
};

} // namespace pacted
