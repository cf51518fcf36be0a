#include "PactedKit/Backend/Realtime.h"

#include <QtNetwork/QNetworkRequest>
#include <QtWebSockets/QWebSocket>

#include <qcoro/qcorosignal.h>

#include "PactedKit/Backend/BackendClient.h"
#include "PactedKit/Backend/WireText.h"
#include "PactedKit/Support/JsonText.h"
#include "PactedKit/Support/Log.h"

namespace pacted::backend {

namespace {

const pacted::Logger &realtimeLog()
{
    static const pacted::Logger log("app.pacted.backend", "realtime");
    return log;
}

nlohmann::json orNull(const QString &text)
{
    return text.isEmpty() ? nlohmann::json() : nlohmann::json(text.toStdString());
}

// The state of one presence meta: the meta without the server's refs.
nlohmann::json presenceStateOf(nlohmann::json meta)
{
    if (meta.is_object()) {
        meta.erase("phx_ref");
        meta.erase("phx_ref_prev");
    }
    return meta;
}

} // namespace

// One push waiting for its reply (or a join waiting for its outcome).
class PushWaiter : public QObject {
    Q_OBJECT
public:
    bool finished = false;
    QString status; // "ok", "error", "timeout", "closed"
    nlohmann::json response;
    void finish(const QString &s, const nlohmann::json &r = nlohmann::json::object())
    {
        if (finished)
            return;
        finished = true;
        status = s;
        response = r;
        emit done();
    }
signals:
    void done();
};

namespace {

QCoro::Task<void> waitFor(std::shared_ptr<PushWaiter> waiter)
{
    if (!waiter->finished)
        co_await qCoro(waiter.get(), &PushWaiter::done);
}

Result<void> outcomeOf(const PushWaiter &waiter, const QString &what)
{
    if (waiter.status == QLatin1String("ok"))
        return {};
    if (waiter.status == QLatin1String("timeout"))
        return fail(RealtimeError{RealtimeError::Kind::TimedOut, what + QStringLiteral(" timed out"), waiter.response});
    if (waiter.status == QLatin1String("closed"))
        return fail(RealtimeError{RealtimeError::Kind::Closed, what + QStringLiteral(" ended: the channel closed"), waiter.response});
    QString reason = jsonText(waiter.response, "reason");
    if (reason.isEmpty())
        reason = waiter.response.is_null() ? QString() : QString::fromStdString(waiter.response.dump());
    return fail(RealtimeError{RealtimeError::Kind::Refused, what + QStringLiteral(" refused: ") + reason, waiter.response});
}

} // namespace

// ---- wire types ------------------------------------------------------------

nlohmann::json RealtimeMessage::toJson() const
{
    return nlohmann::json{{"topic", topic.toStdString()},
                          {"event", event.toStdString()},
                          {"payload", payload.is_null() ? nlohmann::json::object() : payload},
                          {"ref", orNull(ref)},
                          {"join_ref", orNull(joinRef)}};
}

std::optional<RealtimeMessage> RealtimeMessage::fromJson(const nlohmann::json &json)
{
    if (!json.is_object() || !json.contains("topic") || !json.contains("event"))
        return std::nullopt;
    RealtimeMessage message;
    message.topic = jsonText(json, "topic");
    message.event = jsonText(json, "event");
    message.payload = json.value("payload", nlohmann::json::object());
    message.ref = jsonText(json, "ref");
    message.joinRef = jsonText(json, "join_ref");
    return message;
}

nlohmann::json PostgresChangeFilter::toJson() const
{
    nlohmann::json out{{"event", event.toStdString()}, {"schema", schema.toStdString()}};
    if (!table.isEmpty())
        out["table"] = table.toStdString();
    if (!filter.isEmpty())
        out["filter"] = filter.toStdString();
    return out;
}

// ---- RealtimeChannel -------------------------------------------------------

RealtimeChannel::RealtimeChannel(RealtimeClient *client, QString name, ChannelOptions options)
    : QObject(client)
    , m_client(client)
    , m_name(std::move(name))
    , m_options(std::move(options))
{
}

int RealtimeChannel::onPostgresChanges(const PostgresChangeFilter &filter)
{
    if (m_joinedOnce)
        return -1;
    m_bindings.append(filter);
    m_bindingIds.append(std::nullopt);
    return int(m_bindings.size()) - 1;
}

void RealtimeChannel::setStatus(ChannelStatus status)
{
    if (m_status == status)
        return;
    m_status = status;
    emit statusChanged(status);
}

nlohmann::json RealtimeChannel::joinPayload() const
{
    nlohmann::json changes = nlohmann::json::array();
    for (const auto &binding : m_bindings)
        changes.push_back(binding.toJson());
    const bool presenceEnabled = m_options.presenceEnabled || !m_options.presenceKey.isEmpty();
    nlohmann::json payload{
        {"config",
         {{"broadcast", {{"ack", m_options.broadcastAck}, {"self", m_options.broadcastSelf}}},
          {"presence", {{"key", m_options.presenceKey.toStdString()}, {"enabled", presenceEnabled}}},
          {"postgres_changes", changes},
          {"private", m_options.isPrivate}}}};
    if (!m_client->accessToken().isEmpty())
        payload["access_token"] = m_client->accessToken().toStdString();
    return payload;
}

std::shared_ptr<PushWaiter> RealtimeChannel::sendPush(const QString &event, const nlohmann::json &payload, bool waitForReply)
{
    auto waiter = std::make_shared<PushWaiter>();
    RealtimeMessage message{topic(), event, payload, m_client->makeRef(), m_joinRef};
    if (waitForReply) {
        m_pending[message.ref] = waiter;
        const QString ref = message.ref;
        QPointer<RealtimeChannel> self(this);
        m_client->clock().schedule(m_client->pushTimeoutMs(), this, [self, ref] {
            if (!self)
                return;
            const auto it = self->m_pending.find(ref);
            if (it == self->m_pending.end())
                return;
            auto w = it->second;
            self->m_pending.erase(it);
            w->finish(QStringLiteral("timeout"));
        });
    }
    m_client->send(message);
    if (!waitForReply)
        waiter->finish(QStringLiteral("ok"));
    return waiter;
}

void RealtimeChannel::sendJoin()
{
    m_joinRef = m_client->makeRef();
    m_joinedOnce = true;
    RealtimeMessage message{topic(), QStringLiteral("phx_join"), joinPayload(), m_joinRef, m_joinRef};
    m_client->send(message);
}

QCoro::Task<Result<void>> RealtimeChannel::subscribe()
{
    if (m_status == ChannelStatus::Subscribed)
        co_return Result<void>();
    QPointer<RealtimeChannel> self(this);
    std::shared_ptr<PushWaiter> waiter = m_joinWaiter;
    if (!waiter) {
        waiter = std::make_shared<PushWaiter>();
        m_joinWaiter = waiter;
        m_wantJoined = true;
        setStatus(ChannelStatus::Subscribing);
        m_joinTimer.cancel();
        m_joinTimer = m_client->clock().schedule(m_client->pushTimeoutMs(), this, [self, waiter] {
            if (!self || waiter->finished)
                return;
            if (self->m_joinWaiter == waiter)
                self->m_joinWaiter.reset();
            self->m_wantJoined = false;
            self->setStatus(ChannelStatus::Unsubscribed);
            waiter->finish(QStringLiteral("timeout"));
        });
        m_client->connectSocket();
        if (m_client->status() == RealtimeSocketStatus::Connected)
            sendJoin();
        // Otherwise the join goes out when the socket opens (RealtimeClient::onConnected).
    }
    co_await waitFor(waiter);
    co_return outcomeOf(*waiter, QStringLiteral("join of ") + (self ? self->topic() : QStringLiteral("channel")));
}

void RealtimeChannel::handleJoinReply(const QString &status, const nlohmann::json &response)
{
    auto waiter = m_joinWaiter;
    m_joinWaiter.reset();
    m_joinTimer.cancel();
    if (status == QLatin1String("ok")) {
        // The server answers the bindings it accepted, in our order, with their ids.
        const nlohmann::json serverBindings = response.is_object() ? response.value("postgres_changes", nlohmann::json())
                                                                   : nlohmann::json();
        bool mismatch = false;
        if (serverBindings.is_array()) {
            for (int i = 0; i < m_bindings.size(); ++i) {
                if (i >= int(serverBindings.size())) {
                    mismatch = true;
                    break;
                }
                const auto &server = serverBindings[size_t(i)];
                const auto &mine = m_bindings.at(i);
                if (jsonText(server, "event") != mine.event || jsonText(server, "schema") != mine.schema
                    || jsonText(server, "table") != mine.table || jsonText(server, "filter") != mine.filter) {
                    mismatch = true;
                    break;
                }
                const auto id = server.find("id");
                if (id != server.end() && id->is_number_integer())
                    m_bindingIds[i] = id->get<qint64>();
            }
        }
        if (mismatch) {
            realtimeLog().warning(QStringLiteral("server and client postgres bindings differ; leaving %1").arg(topic()));
            m_wantJoined = false;
            m_client->send(RealtimeMessage{topic(), QStringLiteral("phx_leave"), nlohmann::json::object(),
                                           m_client->makeRef(), m_joinRef});
            setStatus(ChannelStatus::Unsubscribed);
            if (waiter)
                waiter->finish(QStringLiteral("error"),
                               nlohmann::json{{"reason", "mismatch between server and client bindings for postgres changes"}});
            return;
        }
        setStatus(ChannelStatus::Subscribed);
        if (waiter)
            waiter->finish(QStringLiteral("ok"), response);
        return;
    }
    m_wantJoined = false;
    setStatus(ChannelStatus::Unsubscribed);
    if (waiter)
        waiter->finish(status, response);
}

QCoro::Task<Result<void>> RealtimeChannel::unsubscribe()
{
    m_wantJoined = false;
    m_joinTimer.cancel();
    if (auto waiter = m_joinWaiter) {
        m_joinWaiter.reset();
        waiter->finish(QStringLiteral("closed"));
    }
    if (m_status == ChannelStatus::Unsubscribed || m_client->status() != RealtimeSocketStatus::Connected) {
        setStatus(ChannelStatus::Unsubscribed);
        co_return Result<void>();
    }
    QPointer<RealtimeChannel> self(this);
    setStatus(ChannelStatus::Unsubscribing);
    auto waiter = sendPush(QStringLiteral("phx_leave"), nlohmann::json::object(), true);
    co_await waitFor(waiter);
    if (self)
        self->setStatus(ChannelStatus::Unsubscribed);
    // A leave that times out or finds the socket gone still leaves the channel.
    if (waiter->status == QLatin1String("timeout") || waiter->status == QLatin1String("closed"))
        co_return Result<void>();
    co_return outcomeOf(*waiter, QStringLiteral("leave"));
}

QCoro::Task<Result<void>> RealtimeChannel::push(QString event, nlohmann::json payload, bool waitForReply)
{
    if (m_status != ChannelStatus::Subscribed)
        co_return fail(RealtimeError{RealtimeError::Kind::NotJoined, QStringLiteral("the channel %1 is not joined").arg(topic()), {}});
    auto waiter = sendPush(event, payload, waitForReply);
    co_await waitFor(waiter);
    co_return outcomeOf(*waiter, event);
}

QCoro::Task<Result<void>> RealtimeChannel::broadcast(const QString &event, const nlohmann::json &payload)
{
    return push(QStringLiteral("broadcast"),
                nlohmann::json{{"type", "broadcast"}, {"event", event.toStdString()}, {"payload", payload}},
                m_options.broadcastAck);
}

QCoro::Task<Result<void>> RealtimeChannel::track(const nlohmann::json &state)
{
    return push(QStringLiteral("presence"), nlohmann::json{{"type", "presence"}, {"event", "track"}, {"payload", state}}, true);
}

QCoro::Task<Result<void>> RealtimeChannel::untrack()
{
    return push(QStringLiteral("presence"), nlohmann::json{{"type", "presence"}, {"event", "untrack"}}, true);
}

std::map<QString, nlohmann::json> RealtimeChannel::presenceState() const
{
    std::map<QString, nlohmann::json> out;
    for (const auto &[key, metas] : m_presence)
        if (!metas.isEmpty())
            out[key] = presenceStateOf(metas.last());
    return out;
}

void RealtimeChannel::finishPending(const QString &status)
{
    auto pending = std::move(m_pending);
    m_pending.clear();
    for (auto &[ref, waiter] : pending)
        waiter->finish(status);
}

void RealtimeChannel::socketClosed()
{
    finishPending(QStringLiteral("closed"));
    if (m_wantJoined)
        setStatus(ChannelStatus::Subscribing);
    else
        setStatus(ChannelStatus::Unsubscribed);
}

void RealtimeChannel::handle(const RealtimeMessage &message)
{
    QPointer<RealtimeChannel> self(this);
    const QString &event = message.event;
    if (event == QLatin1String("phx_reply")) {
        const QString status = jsonText(message.payload, "status");
        const nlohmann::json response = message.payload.value("response", nlohmann::json::object());
        if (message.ref == m_joinRef && !m_joinRef.isEmpty() && m_status == ChannelStatus::Subscribing) {
            handleJoinReply(status, response);
        } else if (const auto it = m_pending.find(message.ref); it != m_pending.end()) {
            auto waiter = it->second;
            m_pending.erase(it);
            waiter->finish(status, response);
        }
    } else if (event == QLatin1String("phx_close") || event == QLatin1String("phx_error")) {
        // Only the current membership's close counts; a late close of an earlier join is ignored.
        if (!message.joinRef.isEmpty() && message.joinRef != m_joinRef)
            return;
        m_wantJoined = false;
        m_joinTimer.cancel();
        if (auto waiter = m_joinWaiter) {
            m_joinWaiter.reset();
            waiter->finish(event == QLatin1String("phx_error") ? QStringLiteral("error") : QStringLiteral("closed"),
                           message.payload);
        }
        finishPending(QStringLiteral("closed"));
        if (self)
            setStatus(ChannelStatus::Unsubscribed);
    } else if (event == QLatin1String("postgres_changes")) {
        handlePostgresChange(message.payload);
    } else if (event == QLatin1String("broadcast")) {
        emit broadcastReceived(jsonText(message.payload, "event"), message.payload);
    } else if (event == QLatin1String("presence_state")) {
        applyPresenceState(message.payload);
    } else if (event == QLatin1String("presence_diff")) {
        applyPresenceDiff(message.payload);
    } else if (event == QLatin1String("system")) {
        emit systemMessage(message);
    }
    if (self)
        emit messageReceived(message);
}

void RealtimeChannel::handlePostgresChange(const nlohmann::json &payload)
{
    const nlohmann::json data = payload.value("data", nlohmann::json::object());
    PostgresChange change;
    const QString type = jsonText(data, "type").toUpper();
    if (type == QLatin1String("INSERT"))
        change.type = PostgresChangeType::Insert;
    else if (type == QLatin1String("UPDATE"))
        change.type = PostgresChangeType::Update;
    else if (type == QLatin1String("DELETE"))
        change.type = PostgresChangeType::Delete;
    else
        return;
    change.schema = jsonText(data, "schema");
    change.table = jsonText(data, "table");
    change.commitTimestamp = jsonText(data, "commit_timestamp");
    change.record = change.type == PostgresChangeType::Delete ? nlohmann::json::object()
                                                              : data.value("record", nlohmann::json::object());
    change.oldRecord = change.type == PostgresChangeType::Insert ? nlohmann::json::object()
                                                                 : data.value("old_record", nlohmann::json::object());

    std::vector<qint64> ids;
    if (const auto it = payload.find("ids"); it != payload.end() && it->is_array())
        for (const auto &id : *it)
            if (id.is_number_integer())
                ids.push_back(id.get<qint64>());

    QPointer<RealtimeChannel> self(this);
    for (int i = 0; i < m_bindings.size() && self; ++i) {
        const auto &binding = m_bindings.at(i);
        const bool eventMatches = binding.event == QLatin1String("*") || binding.event.toUpper() == type;
        bool matches = false;
        if (m_bindingIds.at(i) && !ids.empty()) {
            matches = std::find(ids.begin(), ids.end(), *m_bindingIds.at(i)) != ids.end() && eventMatches;
        } else {
            matches = eventMatches && (binding.schema == QLatin1String("*") || binding.schema == change.schema)
                      && (binding.table.isEmpty() || binding.table == QLatin1String("*") || binding.table == change.table);
        }
        if (!matches)
            continue;
        PostgresChange copy = change;
        copy.bindingIndex = i;
        emit postgresChange(copy);
    }
}

void RealtimeChannel::applyPresenceState(const nlohmann::json &state)
{
    if (!state.is_object())
        return;
    PresenceDiff diff;
    std::map<QString, QList<nlohmann::json>> next;
    for (auto it = state.begin(); it != state.end(); ++it) {
        const QString key = QString::fromStdString(it.key());
        QList<nlohmann::json> metas;
        if (const auto m = it->find("metas"); m != it->end() && m->is_array())
            for (const auto &meta : *m)
                metas.append(meta);
        if (metas.isEmpty())
            continue;
        diff.joins[key] = presenceStateOf(metas.last());
        next[key] = metas;
    }
    for (const auto &[key, metas] : m_presence)
        if (!next.count(key) && !metas.isEmpty())
            diff.leaves[key] = presenceStateOf(metas.last());
    m_presence = std::move(next);
    emit presenceChanged(diff);
}

void RealtimeChannel::applyPresenceDiff(const nlohmann::json &payload)
{
    if (!payload.is_object())
        return;
    PresenceDiff diff;
    const nlohmann::json leaves = payload.value("leaves", nlohmann::json::object());
    const nlohmann::json joins = payload.value("joins", nlohmann::json::object());
    if (leaves.is_object()) {
        for (auto it = leaves.begin(); it != leaves.end(); ++it) {
            const QString key = QString::fromStdString(it.key());
            QList<nlohmann::json> &current = m_presence[key];
            if (const auto m = it->find("metas"); m != it->end() && m->is_array()) {
                for (const auto &meta : *m) {
                    const QString ref = jsonText(meta, "phx_ref");
                    current.removeIf([&](const nlohmann::json &held) { return jsonText(held, "phx_ref") == ref; });
                    diff.leaves[key] = presenceStateOf(meta);
                }
            }
            if (current.isEmpty())
                m_presence.erase(key);
        }
    }
    if (joins.is_object()) {
        for (auto it = joins.begin(); it != joins.end(); ++it) {
            const QString key = QString::fromStdString(it.key());
            if (const auto m = it->find("metas"); m != it->end() && m->is_array()) {
                for (const auto &meta : *m) {
                    m_presence[key].append(meta);
                    diff.joins[key] = presenceStateOf(meta);
                }
            }
        }
    }
    emit presenceChanged(diff);
}

// ---- RealtimeClient --------------------------------------------------------

RealtimeClient::RealtimeClient(BackendClient *client)
    : QObject(client)
    , m_client(client)
{
    qRegisterMetaType<pacted::backend::ChannelStatus>();
    qRegisterMetaType<pacted::backend::RealtimeSocketStatus>();
    qRegisterMetaType<pacted::backend::HeartbeatStatus>();
    qRegisterMetaType<pacted::backend::PostgresChange>();
    qRegisterMetaType<pacted::backend::PresenceDiff>();
    qRegisterMetaType<pacted::backend::RealtimeMessage>();
}

RealtimeClient::~RealtimeClient()
{
    m_heartbeatTimer.cancel();
    m_reconnectTimer.cancel();
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
    }
}

pacted::Clock &RealtimeClient::clock() const { return m_client->clock(); }

int RealtimeClient::pushTimeoutMs() const { return m_client->options().realtime.pushTimeoutMs; }

QString RealtimeClient::makeRef() { return QString::number(++m_ref); }

QUrl RealtimeClient::endpointUrl() const { return m_client->realtimeUrl(); }

RealtimeChannel *RealtimeClient::channel(const QString &name, const ChannelOptions &options)
{
    auto *channel = new RealtimeChannel(this, name, options);
    m_channels.append(channel);
    return channel;
}

QList<RealtimeChannel *> RealtimeClient::channels() const
{
    QList<RealtimeChannel *> out;
    for (const auto &channel : m_channels)
        if (channel)
            out.append(channel);
    return out;
}

QCoro::Task<void> RealtimeClient::removeChannel(RealtimeChannel *channel)
{
    QPointer<RealtimeChannel> guarded(channel);
    QPointer<RealtimeClient> self(this);
    if (!guarded)
        co_return;
    if (guarded->status() != ChannelStatus::Unsubscribed)
        co_await guarded->unsubscribe();
    if (!self)
        co_return;
    m_channels.removeIf([&](const QPointer<RealtimeChannel> &c) { return !c || c == guarded; });
    if (guarded) {
        guarded->m_wantJoined = false;
        guarded->m_joinTimer.cancel();
        guarded->finishPending(QStringLiteral("closed"));
        guarded->deleteLater();
    }
    if (m_channels.isEmpty())
        disconnectSocket();
}

QCoro::Task<void> RealtimeClient::removeAllChannels()
{
    const auto all = channels();
    for (auto *channel : all)
        co_await removeChannel(channel);
}

void RealtimeClient::setAuth(const QString &token)
{
    if (token == m_accessToken)
        return;
    m_accessToken = token;
    if (token.isEmpty())
        return;
    for (const auto &channel : channels()) {
        if (channel->status() == ChannelStatus::Subscribed)
            send(RealtimeMessage{channel->topic(), QStringLiteral("access_token"),
                                 nlohmann::json{{"access_token", token.toStdString()}}, makeRef(), channel->m_joinRef});
    }
}

void RealtimeClient::setStatus(RealtimeSocketStatus status)
{
    if (m_status == status)
        return;
    m_status = status;
    emit statusChanged(status);
}

void RealtimeClient::connectSocket()
{
    m_wantConnected = true;
    if (m_socket)
        return;
    m_reconnectTimer.cancel();
    const QUrl url = endpointUrl();
    QUrl httpForm = url;
    httpForm.setScheme(url.scheme() == QLatin1String("wss") ? QStringLiteral("https") : QStringLiteral("http"));
    if (auto refused = m_client->http().admit("GET", httpForm, m_client->baseHeaders())) {
        realtimeLog().warning(QStringLiteral("realtime socket refused before opening · code=%1").arg(refused->code));
        setStatus(RealtimeSocketStatus::Disconnected);
        scheduleReconnect();
        return;
    }
    m_socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    m_closing = false;
    connect(m_socket, &QWebSocket::connected, this, &RealtimeClient::onConnected);
    connect(m_socket, &QWebSocket::disconnected, this, &RealtimeClient::onDisconnected);
    connect(m_socket, &QWebSocket::textMessageReceived, this, &RealtimeClient::onTextMessage);
    connect(m_socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, [this](QAbstractSocket::SocketError) {
        // A failed open emits no disconnected(); treat it as one.
        if (m_socket && m_socket->state() == QAbstractSocket::UnconnectedState)
            onDisconnected();
    });
    setStatus(RealtimeSocketStatus::Connecting);
    m_socket->open(QNetworkRequest(url));
}

void RealtimeClient::disconnectSocket()
{
    m_wantConnected = false;
    m_reconnectTimer.cancel();
    m_heartbeatTimer.cancel();
    m_pendingHeartbeat.clear();
    m_sendBuffer.clear();
    if (m_socket) {
        QWebSocket *socket = m_socket;
        m_socket = nullptr;
        socket->disconnect(this);
        socket->close();
        socket->deleteLater();
    }
    for (const auto &channel : channels())
        channel->socketClosed();
    setStatus(RealtimeSocketStatus::Disconnected);
}

void RealtimeClient::onConnected()
{
    m_reconnectTries = 0;
    setStatus(RealtimeSocketStatus::Connected);
    const auto buffered = std::move(m_sendBuffer);
    m_sendBuffer.clear();
    for (const auto &message : buffered)
        send(message);
    // (Re)join every channel that wants to be joined, with its bindings and the token of now.
    for (const auto &channel : channels())
        if (channel->m_wantJoined)
            channel->sendJoin();
    m_pendingHeartbeat.clear();
    scheduleHeartbeat();
}

void RealtimeClient::onDisconnected()
{
    if (!m_socket)
        return;
    QWebSocket *socket = m_socket;
    m_socket = nullptr;
    socket->disconnect(this);
    socket->deleteLater();
    m_heartbeatTimer.cancel();
    m_pendingHeartbeat.clear();
    m_sendBuffer.clear();
    realtimeLog().info(QStringLiteral("realtime socket closed"));
    for (const auto &channel : channels())
        channel->socketClosed();
    setStatus(RealtimeSocketStatus::Disconnected);
    emit heartbeat(HeartbeatStatus::Disconnected);
    if (m_wantConnected)
        scheduleReconnect();
}

void RealtimeClient::scheduleReconnect()
{
    const QList<int> delays = m_client->options().realtime.reconnectDelaysMs;
    const int delay = delays.isEmpty() ? 10000 : delays.at(std::min<int>(m_reconnectTries, int(delays.size()) - 1));
    ++m_reconnectTries;
    m_reconnectTimer.cancel();
    m_reconnectTimer = clock().schedule(delay, this, [this] {
        if (m_wantConnected && !m_socket)
            connectSocket();
    });
}

void RealtimeClient::scheduleHeartbeat()
{
    m_heartbeatTimer.cancel();
    m_heartbeatTimer = clock().schedule(m_client->options().realtime.heartbeatIntervalMs, this, [this] { sendHeartbeat(); });
}

void RealtimeClient::sendHeartbeat()
{
    if (!m_socket || m_status != RealtimeSocketStatus::Connected)
        return;
    if (!m_pendingHeartbeat.isEmpty()) {
        // The last heartbeat was never answered: the connection is dead.
        m_pendingHeartbeat.clear();
        emit heartbeat(HeartbeatStatus::Timeout);
        realtimeLog().warning(QStringLiteral("realtime heartbeat timed out; reconnecting"));
        if (m_socket)
            m_socket->abort();
        onDisconnected();
        return;
    }
    m_pendingHeartbeat = makeRef();
    send(RealtimeMessage{QStringLiteral("phoenix"), QStringLiteral("heartbeat"), nlohmann::json::object(), m_pendingHeartbeat, {}});
    emit heartbeat(HeartbeatStatus::Sent);
    scheduleHeartbeat();
}

bool RealtimeClient::send(const RealtimeMessage &message)
{
    if (!m_socket || m_status != RealtimeSocketStatus::Connected) {
        // Joins are re-sent on open; other pushes wait in the buffer.
        if (message.event != QLatin1String("phx_join") && message.event != QLatin1String("heartbeat"))
            m_sendBuffer.append(message);
        return false;
    }
    m_socket->sendTextMessage(QString::fromStdString(message.toJson().dump()));
    return true;
}

void RealtimeClient::onTextMessage(const QString &text)
{
    const auto json = wire::parseBounded(text.toStdString());
    const auto message = RealtimeMessage::fromJson(json);
    if (!message) {
        realtimeLog().warning(QStringLiteral("realtime frame without topic or event ignored"));
        return;
    }
    if (message->topic == QLatin1String("phoenix")) {
        if (message->event == QLatin1String("phx_reply") && message->ref == m_pendingHeartbeat && !m_pendingHeartbeat.isEmpty()) {
            m_pendingHeartbeat.clear();
            emit heartbeat(jsonText(message->payload, "status") == QLatin1String("ok") ? HeartbeatStatus::Ok : HeartbeatStatus::Error);
        }
        return;
    }
    for (const auto &channel : channels())
        if (channel && channel->topic() == message->topic)
            channel->handle(*message);
}

} // namespace pacted::backend

#include "Realtime.moc"
