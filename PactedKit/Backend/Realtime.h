#pragma once

// Realtime channels: a Phoenix-channel client over one QWebSocket.
//
// Socket: <ws(s) base>/realtime/v1/websocket?apikey=<anon key>&vsn=1.0.0, opened
// when the first channel subscribes. Frames are JSON objects
//   {"topic", "event", "payload", "ref", "join_ref"}
// A heartbeat {"topic":"phoenix","event":"heartbeat","payload":{},"ref":..}
// goes out every `heartbeatIntervalMs`; its reply reports Ok (or Error). A
// heartbeat still unanswered when the next one is due reports Timeout and
// closes the socket.
//
// Channels: topic "realtime:" + name. Joining sends "phx_join" with
//   {"config": {"broadcast": {"ack", "self"}, "presence": {"key", "enabled"},
//               "postgres_changes": [{"event","schema","table"[,"filter"]}, ...],
//               "private": bool},
//    "access_token": <current token>}   (no "access_token" without a token)
// and waits `pushTimeoutMs` for the reply. Postgres bindings are registered
// before the join; the server's reply gives each its id.
//
// Tokens: setAuth() keeps the token for every later join and pushes
// {"access_token": token} to every joined channel.
//
// Drops: when the socket closes without being asked to, every channel that was
// joined or joining goes back to Subscribing, and the socket reconnects after
// the configured delays (1, 2, 5, 10, 10 ... seconds). Once open again it
// rejoins those channels with all their bindings and the token current at that
// moment. A channel the server closes (phx_close) or reports broken
// (phx_error) becomes Unsubscribed and is not rejoined.
//
// Timers run on the client's Clock, so tests drive heartbeats, time-outs and
// reconnects with a ManualClock.

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <functional>
#include <map>
#include <memory>

#include <qcoro/qcorotask.h>

#include "PactedKit/Backend/BackendError.h"
#include "PactedKit/Support/Clock.h"

class QWebSocket;

namespace pacted::backend {

class BackendClient;
class RealtimeClient;
class PushWaiter;

enum class RealtimeSocketStatus { Disconnected, Connecting, Connected };
enum class HeartbeatStatus { Sent, Ok, Error, Timeout, Disconnected };
enum class ChannelStatus { Unsubscribed, Subscribing, Subscribed, Unsubscribing };

struct RealtimeMessage {
    QString topic;
    QString event;
    nlohmann::json payload;
    QString ref;
    QString joinRef;

    nlohmann::json toJson() const;
    static std::optional<RealtimeMessage> fromJson(const nlohmann::json &json);
};

struct PostgresChangeFilter {
    QString event = QStringLiteral("*"); // "*", "INSERT", "UPDATE" or "DELETE"
    QString schema = QStringLiteral("public");
    QString table;
    QString filter; // e.g. "id=eq.5"; empty: none
    nlohmann::json toJson() const;
};

enum class PostgresChangeType { Insert, Update, Delete };

struct PostgresChange {
    PostgresChangeType type = PostgresChangeType::Insert;
    QString schema;
    QString table;
    QString commitTimestamp;
    nlohmann::json record;    // the new row (insert, update); {} otherwise
    nlohmann::json oldRecord; // the old row (update, delete); {} otherwise
    int bindingIndex = -1;    // which onPostgresChanges binding matched
};

// Presence changes by presence key. Each state is the key's latest meta object
// without the server's "phx_ref" / "phx_ref_prev".
struct PresenceDiff {
    std::map<QString, nlohmann::json> joins;
    std::map<QString, nlohmann::json> leaves;
};

struct ChannelOptions {
    bool isPrivate = false;
    QString presenceKey;
    bool presenceEnabled = false; // also turned on by presenceKey
    bool broadcastSelf = false;
    bool broadcastAck = false;    // wait for the server's reply to broadcasts
};

class RealtimeChannel : public QObject {
    Q_OBJECT
public:
    QString name() const { return m_name; }
    QString topic() const { return QStringLiteral("realtime:") + m_name; }
    ChannelStatus status() const { return m_status; }
    const ChannelOptions &options() const { return m_options; }

    // Registers a postgres change binding; only before the first subscribe.
    // Answers the binding's index (-1 when the channel was already joined).
    int onPostgresChanges(const PostgresChangeFilter &filter);
    QList<PostgresChangeFilter> postgresBindings() const { return m_bindings; }

    // Joins. Ok once the server accepted; RealtimeError Refused (with the
    // server's response) or TimedOut otherwise, the channel then Unsubscribed.
    // A refused join also fails when the server's bindings do not match ours.
    QCoro::Task<Result<void>> subscribe();
    // Leaves (phx_leave) and waits for the reply; Unsubscribed afterwards.
    QCoro::Task<Result<void>> unsubscribe();
    // {"type":"broadcast","event":event,"payload":payload}. Without acknowledgement
    // this succeeds once sent; the channel must be joined.
    QCoro::Task<Result<void>> broadcast(const QString &event, const nlohmann::json &payload);
    // Presence of this device: {"type":"presence","event":"track","payload":state}.
    QCoro::Task<Result<void>> track(const nlohmann::json &state);
    QCoro::Task<Result<void>> untrack();
    // Presence by key as last synced (key -> state).
    std::map<QString, nlohmann::json> presenceState() const;

    // The join payload as it would be sent now.
    nlohmann::json joinPayload() const;

signals:
    void statusChanged(pacted::backend::ChannelStatus status);
    void postgresChange(const pacted::backend::PostgresChange &change);
    // `message` is the broadcast payload as received: {"type","event","payload"}.
    void broadcastReceived(const QString &event, const nlohmann::json &message);
    void presenceChanged(const pacted::backend::PresenceDiff &diff);
    // "system" messages (for example the refusal of postgres_changes bindings).
    void systemMessage(const pacted::backend::RealtimeMessage &message);
    // Every message for this topic, after it was handled.
    void messageReceived(const pacted::backend::RealtimeMessage &message);

private:
    friend class RealtimeClient;
    RealtimeChannel(RealtimeClient *client, QString name, ChannelOptions options);

    void setStatus(ChannelStatus status);
    void sendJoin();
    void handle(const RealtimeMessage &message);
    void handleJoinReply(const QString &status, const nlohmann::json &response);
    void handlePostgresChange(const nlohmann::json &payload);
    void applyPresenceState(const nlohmann::json &state);
    void applyPresenceDiff(const nlohmann::json &diff);
    void socketClosed();
    void finishPending(const QString &status);
    QCoro::Task<Result<void>> push(QString event, nlohmann::json payload, bool waitForReply);
    std::shared_ptr<PushWaiter> sendPush(const QString &event, const nlohmann::json &payload, bool waitForReply);

    RealtimeClient *m_client;
    QString m_name;
    ChannelOptions m_options;
    ChannelStatus m_status = ChannelStatus::Unsubscribed;
    bool m_wantJoined = false;
    bool m_joinedOnce = false;
    QString m_joinRef;
    QList<PostgresChangeFilter> m_bindings;
    QList<std::optional<qint64>> m_bindingIds;
    std::shared_ptr<PushWaiter> m_joinWaiter;
    pacted::TimerHandle m_joinTimer;
    std::map<QString, std::shared_ptr<PushWaiter>> m_pending;
    std::map<QString, QList<nlohmann::json>> m_presence; // key -> metas
};

class RealtimeClient : public QObject {
    Q_OBJECT
public:
    explicit RealtimeClient(BackendClient *client);
    ~RealtimeClient() override;

    // A new channel for `name` (topic "realtime:" + name), owned by this client.
    RealtimeChannel *channel(const QString &name, const ChannelOptions &options = {});
    QList<RealtimeChannel *> channels() const;
    // Leaves the channel when joined, forgets it and deletes it later. The
    // socket closes when no channel is left.
    QCoro::Task<void> removeChannel(RealtimeChannel *channel);
    QCoro::Task<void> removeAllChannels();

    // The token for joins; pushed to every joined channel when it changes.
    // An empty token means none (joins then carry no "access_token").
    void setAuth(const QString &token);
    QString accessToken() const { return m_accessToken; }

    void connectSocket();
    void disconnectSocket();
    RealtimeSocketStatus status() const { return m_status; }
    QUrl endpointUrl() const;

signals:
    void statusChanged(pacted::backend::RealtimeSocketStatus status);
    void heartbeat(pacted::backend::HeartbeatStatus status);

private:
    friend class RealtimeChannel;
    QString makeRef();
    bool send(const RealtimeMessage &message);
    void setStatus(RealtimeSocketStatus status);
    void onConnected();
    void onDisconnected();
    void onTextMessage(const QString &text);
    void scheduleHeartbeat();
    void sendHeartbeat();
    void scheduleReconnect();
    pacted::Clock &clock() const;
    int pushTimeoutMs() const;

    BackendClient *m_client;
    QWebSocket *m_socket = nullptr;
    RealtimeSocketStatus m_status = RealtimeSocketStatus::Disconnected;
    QList<QPointer<RealtimeChannel>> m_channels;
    QList<RealtimeMessage> m_sendBuffer;
    QString m_accessToken;
    quint64 m_ref = 0;
    QString m_pendingHeartbeat;
    pacted::TimerHandle m_heartbeatTimer;
    pacted::TimerHandle m_reconnectTimer;
    int m_reconnectTries = 0;
    bool m_wantConnected = false;
    bool m_closing = false;
};

} // namespace pacted::backend

Q_DECLARE_METATYPE(pacted::backend::ChannelStatus)
Q_DECLARE_METATYPE(pacted::backend::RealtimeSocketStatus)
Q_DECLARE_METATYPE(pacted::backend::HeartbeatStatus)
Q_DECLARE_METATYPE(pacted::backend::PostgresChange)
Q_DECLARE_METATYPE(pacted::backend::PresenceDiff)
Q_DECLARE_METATYPE(pacted::backend::RealtimeMessage)
