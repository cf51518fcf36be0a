#include "LocalService/Realtime.h"

#include "LocalService/Jwt.h"
#include "LocalService/Rest.h"

#include <QDateTime>
#include <QTimeZone>
#include <QPointer>
#include <QTimer>
#include <QUrlQuery>
#include <QWebSocket>

#include <array>
#include <tuple>

namespace pacted::localservice {

namespace {

constexpr qint64 kIdleTimeoutMs = 60 * 1000;

// Binary frames of protocol 2.0.0: a broadcast pushed by a client, and one delivered to it.
constexpr quint8 kUserBroadcastPush = 3;
constexpr quint8 kUserBroadcast = 4;
constexpr quint8 kJsonEncoding = 1;

std::string channelName(const std::string& topic)
{
    return topic.rfind("realtime:", 0) == 0 ? topic.substr(9) : topic;
}

// Orders two stored values as PostgreSQL orders values of one column type.
std::optional<int> compareStored(const SqlValue& a, const SqlValue& b)
{
    if (std::holds_alternative<std::monostate>(a) || std::holds_alternative<std::monostate>(b))
        return std::nullopt;
    const auto number = [](const SqlValue& v) -> std::optional<double> {
        if (const auto* i = std::get_if<int64_t>(&v))
            return double(*i);
        if (const auto* d = std::get_if<double>(&v))
            return *d;
        return std::nullopt;
    };
    if (const auto* x = std::get_if<int64_t>(&a))
        if (const auto* y = std::get_if<int64_t>(&b))
            return *x < *y ? -1 : (*x > *y ? 1 : 0);
    if (const auto x = number(a), y = number(b); x && y)
        return *x < *y ? -1 : (*x > *y ? 1 : 0);
    const auto* x = std::get_if<std::string>(&a);
    const auto* y = std::get_if<std::string>(&b);
    if (!x || !y)
        return std::nullopt;
    const int c = x->compare(*y);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

} // namespace

RealtimeHub::RealtimeHub(ServiceContext& context) : ctx_(context)
{
    idleSweep_ = new QTimer(this);
    idleSweep_->setInterval(1000);
    connect(idleSweep_, &QTimer::timeout, this, [this] { closeIdle(); });
    idleSweep_->start();
}

void RealtimeHub::closeIdle()
{
    // Closing emits "disconnected" at once, which takes the connection out of the list:
    // pick the sockets first.
    const qint64 now = ctx_.nowMs();
    QList<QPointer<QWebSocket>> idle;
    for (auto& c : connections_)
        if (c->socket && now - c->lastMessageMs > kIdleTimeoutMs)
            idle.append(c->socket);
    for (auto& socket : idle)
        if (socket)
            socket->close(QWebSocketProtocol::CloseCodeNormal, QStringLiteral("heartbeat timeout"));
}

RealtimeHub::~RealtimeHub() { closeAll(); }

void RealtimeHub::closeAll()
{
    auto connections = std::move(connections_);
    connections_.clear();
    for (auto& c : connections) {
        if (c->socket) {
            c->socket->disconnect(this);
            c->socket->abort();
            c->socket->deleteLater();
        }
    }
}

void RealtimeHub::refuseJoins(int times, std::string reason)
{
    refuseJoins_ = std::max(0, times);
    refuseReason_ = std::move(reason);
}

nlohmann::json RealtimeHub::state() const
{
    nlohmann::json sockets = nlohmann::json::array();
    for (const auto& c : connections_) {
        nlohmann::json channels = nlohmann::json::array();
        for (const auto& [topic, ch] : c->channels) {
            nlohmann::json tables = nlohmann::json::array();
            for (const auto& b : ch.bindings)
                tables.push_back(b.definition.value("table", std::string("*")));
            channels.push_back({{"topic", topic}, {"user_id", ch.userId}, {"tables", tables}, {"refused", ch.bindingsRefused}});
        }
        sockets.push_back({{"channels", channels}, {"last_heartbeat_ms", c->lastHeartbeatMs}, {"array_frames", c->arrayFrames}});
    }
    return {{"sockets", sockets}};
}

std::optional<std::string> RealtimeHub::userOfToken(const std::string& token, QString* failure, qint64* expiry) const
{
    const auto claims = verifyJwt(QByteArray::fromStdString(token), ctx_.jwtSecret, ctx_.nowSeconds());
    if (!claims) {
        *failure = jwtFailureText(claims.error());
        return std::nullopt;
    }
    *expiry = claims->contains("exp") && (*claims)["exp"].is_number() ? (*claims)["exp"].get<qint64>() : 0;
    if (claims->value("role", std::string()) == "authenticated") {
        const auto sub = normalizeUuid(QString::fromStdString(claims->value("sub", std::string())));
        if (!sub) {
            *failure = QStringLiteral("invalid JWT: sub claim is not a UUID");
            return std::nullopt;
        }
        return sub->toStdString();
    }
    return std::string();
}

void RealtimeHub::accept(std::unique_ptr<QWebSocket> owned)
{
    QWebSocket* socket = owned.release();
    const QUrl url = socket->requestUrl();
    const QUrlQuery query(url);
    const QByteArray key = query.queryItemValue(QStringLiteral("apikey"), QUrl::FullyDecoded).toUtf8();
    if (!url.path().startsWith(QLatin1String("/realtime/v1/websocket"))
        || (ctx_.options.requireApiKey && key != ctx_.anonKey && key != ctx_.serviceKey)) {
        socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("invalid apikey or path"));
        socket->deleteLater();
        return;
    }
    auto connection = std::make_unique<Connection>();
    connection->socket = socket;
    connection->arrayFrames = query.queryItemValue(QStringLiteral("vsn")) == QLatin1String("2.0.0");
    connection->lastHeartbeatMs = ctx_.nowMs();
    connection->lastMessageMs = connection->lastHeartbeatMs;
    Connection* c = connection.get();
    connections_.push_back(std::move(connection));
    socket->setMaxAllowedIncomingMessageSize(quint64(ctx_.options.maxBodyBytes));
    connect(socket, &QWebSocket::textMessageReceived, this, [this, c](const QString& text) { onMessage(*c, text); });
    connect(socket, &QWebSocket::binaryMessageReceived, this, [this, c](const QByteArray& bytes) { onBinary(*c, bytes); });
    connect(socket, &QWebSocket::disconnected, this, [this, c] {
        for (auto it = connections_.begin(); it != connections_.end(); ++it) {
            if (it->get() != c)
                continue;
            std::vector<std::tuple<std::string, std::string, nlohmann::json>> left;
            for (const auto& [topic, meta] : c->presence)
                left.emplace_back(topic, c->channels.count(topic) ? c->channels[topic].presenceKey : std::string(), meta);
            c->socket->deleteLater();
            connections_.erase(it);
            for (const auto& [topic, key, meta] : left)
                presenceDiff(topic, nlohmann::json::object(), {{key, {{"metas", {meta}}}}});
            return;
        }
    });
}

void RealtimeHub::send(Connection& c, const std::string& topic, const std::string& event, const nlohmann::json& payload,
                       const nlohmann::json& ref, const nlohmann::json& joinRef)
{
    nlohmann::json frame;
    if (c.arrayFrames)
        frame = nlohmann::json::array({joinRef, ref, topic, event, payload});
    else
        frame = {{"topic", topic}, {"event", event}, {"payload", payload}, {"ref", ref}, {"join_ref", joinRef}};
    c.socket->sendTextMessage(QString::fromStdString(frame.dump()));
}

void RealtimeHub::reply(Connection& c, const std::string& topic, const nlohmann::json& ref, const nlohmann::json& joinRef,
                        const std::string& status, const nlohmann::json& response)
{
    send(c, topic, "phx_reply", {{"status", status}, {"response", response}}, ref, joinRef);
}

void RealtimeHub::onMessage(Connection& c, const QString& text)
{
    c.lastMessageMs = ctx_.nowMs();
    const QByteArray utf8 = text.toUtf8();
    if (nestedDeeperThan(utf8))
        return;   // not read: as a frame that is not one
    const auto frame = nlohmann::json::parse(utf8.toStdString(), nullptr, false);
    std::string topic, event;
    nlohmann::json payload, ref, joinRef;
    if (frame.is_array() && frame.size() == 5) {
        c.arrayFrames = true;
        joinRef = frame[0];
        ref = frame[1];
        topic = frame[2].is_string() ? frame[2].get<std::string>() : std::string();
        event = frame[3].is_string() ? frame[3].get<std::string>() : std::string();
        payload = frame[4];
    } else if (frame.is_object()) {
        topic = frame.value("topic", std::string());
        event = frame.value("event", std::string());
        payload = frame.value("payload", nlohmann::json::object());
        ref = frame.value("ref", nlohmann::json());
        joinRef = frame.value("join_ref", nlohmann::json());
    } else {
        return;   // not a frame: ignored, as Phoenix does
    }
    closeExpired(c);
    if (topic == "phoenix" && event == "heartbeat") {
        c.lastHeartbeatMs = ctx_.nowMs();
        reply(c, topic, ref, nullptr, "ok", nlohmann::json::object());
        return;
    }
    if (event == "phx_join") {
        join(c, topic, payload, ref, joinRef);
        return;
    }
    const auto it = c.channels.find(topic);
    if (it == c.channels.end()) {
        reply(c, topic, ref, joinRef, "error", {{"reason", "unmatched topic"}});
        return;
    }
    Channel& ch = it->second;
    if (event == "phx_leave") {
        reply(c, topic, ref, ch.joinRef, "ok", nlohmann::json::object());
        send(c, topic, "phx_close", nlohmann::json::object(), ch.joinRef, ch.joinRef);
        const auto tracked = c.presence.find(topic);
        std::optional<nlohmann::json> meta;
        if (tracked != c.presence.end()) {
            meta = tracked->second;
            c.presence.erase(tracked);
        }
        const std::string key = ch.presenceKey;
        c.channels.erase(it);
        if (meta)
            presenceDiff(topic, nlohmann::json::object(), {{key, {{"metas", {*meta}}}}});
        return;
    }
    if (event == "access_token") {
        QString failure;
        qint64 expiry = 0;
        const std::string token = payload.is_object() ? payload.value("access_token", std::string()) : std::string();
        auto user = userOfToken(token, &failure, &expiry);
        // A private channel is read on the new token's rights: another user may lose it.
        if (user && ch.isPrivate) {
            if (const auto refusal = privateRefusal(topic, *user)) {
                failure = QString::fromStdString(*refusal);
                user.reset();
            }
        }
        if (!user) {
            send(c, topic, "system", {{"channel", topic.substr(topic.find(':') + 1)}, {"extension", "system"},
                                      {"message", failure.toStdString()}, {"status", "error"}}, nullptr, ch.joinRef);
            send(c, topic, "phx_close", nlohmann::json::object(), ch.joinRef, ch.joinRef);
            c.channels.erase(it);
            return;
        }
        ch.userId = *user;
        ch.tokenExpiry = expiry;
        return;
    }
    if (event == "broadcast") {
        for (auto& other : connections_)
            for (auto& [t, och] : other->channels)
                if (t == topic && (other.get() != &c || ch.broadcastSelf))
                    send(*other, topic, "broadcast", payload, nullptr, och.joinRef);
        if (ch.broadcastAck)
            reply(c, topic, ref, ch.joinRef, "ok", nlohmann::json::object());
        return;
    }
    if (event == "presence") {
        const std::string kind = payload.value("event", std::string());
        const auto tracked = c.presence.find(topic);
        if (kind == "track") {
            nlohmann::json meta = payload.value("payload", nlohmann::json::object());
            meta["phx_ref"] = std::to_string(presenceRef_++);
            // Tracking again replaces the state: the old meta leaves as the new one joins.
            nlohmann::json leaves = nlohmann::json::object();
            if (tracked != c.presence.end())
                leaves[ch.presenceKey] = {{"metas", {tracked->second}}};
            c.presence[topic] = meta;
            presenceDiff(topic, {{ch.presenceKey, {{"metas", {meta}}}}}, leaves);
        } else if (kind == "untrack" && tracked != c.presence.end()) {
            const nlohmann::json meta = tracked->second;
            c.presence.erase(tracked);
            presenceDiff(topic, nlohmann::json::object(), {{ch.presenceKey, {{"metas", {meta}}}}});
        }
        reply(c, topic, ref, ch.joinRef, "ok", nlohmann::json::object());
        return;
    }
    reply(c, topic, ref, ch.joinRef, "ok", nlohmann::json::object());
}

void RealtimeHub::join(Connection& c, const std::string& topic, const nlohmann::json& payload, const nlohmann::json& ref,
                       const nlohmann::json& joinRef)
{
    Channel ch;
    ch.topic = topic;
    ch.joinRef = joinRef.is_null() ? ref : joinRef;
    if (refuseJoins_ > 0) {
        --refuseJoins_;
        reply(c, topic, ref, ch.joinRef, "error", {{"reason", refuseReason_}});
        return;
    }
    const nlohmann::json config = payload.is_object() ? payload.value("config", nlohmann::json::object()) : nlohmann::json::object();
    std::string token = payload.is_object() ? payload.value("access_token", std::string()) : std::string();
    if (!token.empty()) {
        QString failure;
        const auto user = userOfToken(token, &failure, &ch.tokenExpiry);
        if (!user) {
            reply(c, topic, ref, ch.joinRef, "error", {{"reason", failure.toStdString()}});
            return;
        }
        ch.userId = *user;
    }
    ch.isPrivate = config.contains("private") && config["private"].is_boolean() && config["private"].get<bool>();
    if (ch.isPrivate) {
        if (const auto refusal = privateRefusal(topic, ch.userId)) {
            reply(c, topic, ref, ch.joinRef, "error", {{"reason", *refusal}});
            return;
        }
    }
    if (config.contains("broadcast") && config["broadcast"].is_object()) {
        ch.broadcastSelf = config["broadcast"].value("self", false);
        ch.broadcastAck = config["broadcast"].value("ack", false);
    }
    if (config.contains("presence") && config["presence"].is_object())
        ch.presenceKey = config["presence"].value("key", std::string());
    if (ch.presenceKey.empty())
        ch.presenceKey = randomUuid().toStdString();
    nlohmann::json echoed = nlohmann::json::array();
    QString refusal;
    for (const auto& definition : config.value("postgres_changes", nlohmann::json::array())) {
        Binding b;
        b.id = nextBindingId_++;
        b.definition = definition;
        nlohmann::json e = definition;
        e["id"] = b.id;
        echoed.push_back(e);
        const std::string table = definition.value("table", std::string());
        const std::string schema = definition.value("schema", std::string("public"));
        if (schema != "public" && schema != "*")
            refusal = QStringLiteral("Unable to subscribe to changes with given parameters: unknown schema");
        else if (!table.empty() && table != "*" && !ctx_.tableVisible(table))
            refusal = QStringLiteral("Unable to subscribe to changes with given parameters: unknown table %1").arg(QString::fromStdString(table));
        else if (ch.userId.empty())
            refusal = QStringLiteral("Unable to subscribe to changes with given parameters: an access token is required");
        ch.bindings.push_back(std::move(b));
    }
    ch.bindingsRefused = !refusal.isEmpty();
    const bool wantsChanges = !ch.bindings.empty();
    const bool presenceEnabled = config.contains("presence") && config["presence"].is_object()
                                 && config["presence"].value("enabled", false);
    c.channels[topic] = ch;
    reply(c, topic, ref, ch.joinRef, "ok", {{"postgres_changes", echoed}});
    if (presenceEnabled) {
        nlohmann::json present = nlohmann::json::object();
        for (const auto& other : connections_)
            if (const auto p = other->presence.find(topic); p != other->presence.end())
                present[other->channels[topic].presenceKey] = {{"metas", {p->second}}};
        send(c, topic, "presence_state", present, nullptr, ch.joinRef);
    }
    if (wantsChanges) {
        const std::string channelName = topic.substr(topic.find(':') + 1);
        if (ch.bindingsRefused)
            send(c, topic, "system", {{"channel", channelName}, {"extension", "postgres_changes"},
                                      {"message", refusal.toStdString()}, {"status", "error"}}, nullptr, ch.joinRef);
        else
            send(c, topic, "system", {{"channel", channelName}, {"extension", "postgres_changes"},
                                      {"message", "Subscribed to PostgreSQL"}, {"status", "ok"}}, nullptr, ch.joinRef);
    }
}

void RealtimeHub::presenceDiff(const std::string& topic, const nlohmann::json& joins, const nlohmann::json& leaves)
{
    for (auto& other : connections_)
        if (auto it = other->channels.find(topic); it != other->channels.end())
            send(*other, topic, "presence_diff", {{"joins", joins}, {"leaves", leaves}}, nullptr, it->second.joinRef);
}

bool RealtimeHub::bindingMatches(const Binding& b, const RowChange& change, const Table& table) const
{
    const QString event = QString::fromStdString(b.definition.value("event", std::string("*")));
    if (event != QLatin1String("*") && event.compare(QString::fromStdString(change.type), Qt::CaseInsensitive) != 0)
        return false;
    const std::string tableName = b.definition.value("table", std::string());
    if (!tableName.empty() && tableName != "*" && tableName != change.table)
        return false;
    const std::string filter = b.definition.value("filter", std::string());
    // Deletes are not filtered: the old row holds only its key.
    if (filter.empty() || change.type == "DELETE")
        return true;
    // "column=op.value" with eq, neq, lt, lte, gt, gte or in, compared as the column's type.
    const auto eq = filter.find('=');
    const auto dot = filter.find('.', eq == std::string::npos ? 0 : eq);
    if (eq == std::string::npos || dot == std::string::npos)
        return false;
    const std::string column = filter.substr(0, eq);
    const std::string op = filter.substr(eq + 1, dot - eq - 1);
    const std::string value = filter.substr(dot + 1);
    const Column* col = table.column(column);
    if (!col || !change.record.contains(column))
        return false;
    const auto stored = toStored(table, *col, change.record[column]);
    if (!stored)
        return false;
    const auto compare = [&](const std::string& text) -> std::optional<int> {
        const auto given = toStored(table, *col, nlohmann::json(text));
        return given ? compareStored(*stored, *given) : std::nullopt;
    };
    if (op == "in") {
        std::string inner = value;
        if (inner.size() >= 2 && inner.front() == '(' && inner.back() == ')')
            inner = inner.substr(1, inner.size() - 2);
        for (const QString& part : QString::fromStdString(inner).split(QLatin1Char(',')))
            if (compare(part.toStdString()) == 0)
                return true;
        return false;
    }
    const auto c = compare(value);
    if (!c)
        return false;   // a null or a value of another type matches nothing
    if (op == "eq")
        return *c == 0;
    if (op == "neq")
        return *c != 0;
    if (op == "lt")
        return *c < 0;
    if (op == "lte")
        return *c <= 0;
    if (op == "gt")
        return *c > 0;
    if (op == "gte")
        return *c >= 0;
    return false;
}

std::optional<std::string> RealtimeHub::privateRefusal(const std::string& topic, const std::string& userId) const
{
    const std::string name = channelName(topic);
    const std::string refusal = "Unauthorized: You do not have permissions to read from this Channel topic: " + name;
    if (userId.empty())
        return refusal;
    const QStringList parts = QString::fromStdString(name).split(QLatin1Char(':'));
    if (parts.size() < 2)
        return refusal;
    const std::string family = parts[0].toStdString();
    const auto id = normalizeUuid(parts[1]);
    if (family == "user")
        return id && id->toStdString() == userId ? std::nullopt : std::optional<std::string>(refusal);
    // "<table>:<row id>": who may read that row.
    const Table* table = ctx_.tableVisible(family) ? ctx_.schema.table(family) : nullptr;
    if (!table || table->primaryKey.size() != 1)
        return refusal;
    const Column* key = table->column(table->primaryKey[0]);
    if (!key)
        return refusal;
    const auto keyValue = toStored(*table, *key, nlohmann::json(parts[1].toStdString()));
    if (!keyValue)
        return refusal;
    const std::string ownerColumn = table->owner.empty() ? table->primaryKey[0] : table->owner;
    auto st = ctx_.db.prepare("SELECT " + quoteIdentifier(ownerColumn) + " FROM " + quoteIdentifier(table->name) + " WHERE "
                              + quoteIdentifier(table->primaryKey[0]) + " = ?1");
    if (!st)
        return refusal;
    if (const auto* i = std::get_if<int64_t>(&*keyValue))
        st->bind(1, *i);
    else if (const auto* t = std::get_if<std::string>(&*keyValue))
        st->bind(1, *t);
    else
        return refusal;
    const auto row = st->step();
    if (!row || !*row)
        return refusal;
    // A shared table's rows are read by every signed-in person.
    if (table->owner.empty() || st->text(0) == userId)
        return std::nullopt;
    return refusal;
}

void RealtimeHub::closeExpired(Connection& c)
{
    const qint64 now = ctx_.nowSeconds();
    for (auto it = c.channels.begin(); it != c.channels.end();) {
        Channel& ch = it->second;
        if (ch.tokenExpiry == 0 || ch.tokenExpiry > now) {
            ++it;
            continue;
        }
        const std::string& topic = it->first;
        send(c, topic, "system", {{"channel", topic.substr(topic.find(':') + 1)}, {"extension", "system"},
                                  {"message", "Token has expired " + std::to_string(now - ch.tokenExpiry) + " seconds ago"},
                                  {"status", "error"}}, nullptr, ch.joinRef);
        send(c, topic, "phx_close", nlohmann::json::object(), ch.joinRef, ch.joinRef);
        it = c.channels.erase(it);
    }
}

void RealtimeHub::publish(const RowChange& change)
{
    const Table* table = ctx_.schema.table(change.table);
    if (!table)
        return;
    nlohmann::json columns = nlohmann::json::array();
    for (const auto& col : table->columns)
        if (ctx_.columnVisible(table->name, col.name))
            columns.push_back({{"name", col.name}, {"type", postgresTypeName(col.type)}});
    const QDateTime commit = QDateTime::fromMSecsSinceEpoch(ctx_.nowMs(), QTimeZone::utc());
    nlohmann::json data = {{"schema", "public"},
                           {"table", change.table},
                           {"commit_timestamp", commit.toString(Qt::ISODateWithMs).toStdString()},
                           {"type", change.type},
                           {"columns", columns},
                           {"errors", nullptr}};
    if (change.type != "DELETE")
        data["record"] = change.record;
    if (change.type != "INSERT")
        data["old_record"] = change.oldRecord;
    const bool isDelete = change.type == "DELETE";
    for (auto& c : connections_) {
        closeExpired(*c);
        for (auto& [topic, ch] : c->channels) {
            if (ch.bindingsRefused || ch.userId.empty())
                continue;
            // Who may read the row hears of it: its owner, or every signed-in person for a
            // shared table. A delete reaches every subscriber of the table.
            if (!isDelete && !table->owner.empty() && ch.userId != change.owner)
                continue;
            nlohmann::json ids = nlohmann::json::array();
            for (const auto& b : ch.bindings)
                if (bindingMatches(b, change, *table))
                    ids.push_back(b.id);
            if (ids.empty())
                continue;
            send(*c, topic, "postgres_changes", {{"ids", ids}, {"data", data}}, nullptr, ch.joinRef);
        }
    }
}

void RealtimeHub::sendBinary(Connection& c, const QByteArray& frame)
{
    c.socket->sendBinaryMessage(frame);
}

void RealtimeHub::onBinary(Connection& c, const QByteArray& bytes)
{
    c.lastMessageMs = ctx_.nowMs();
    // kind, join ref, ref, topic, event and metadata lengths, payload encoding, then the texts.
    if (bytes.size() < 7 || quint8(bytes[0]) != kUserBroadcastPush)
        return;   // not a frame this side takes: ignored, as Phoenix does
    qsizetype offset = 7;
    std::array<QByteArray, 5> texts;   // join ref, ref, topic, event, metadata
    for (size_t i = 0; i < texts.size(); ++i) {
        const qsizetype size = quint8(bytes[qsizetype(1 + i)]);
        if (offset + size > bytes.size())
            return;
        texts[i] = bytes.mid(offset, size);
        offset += size;
    }
    const quint8 encoding = quint8(bytes[6]);
    const QByteArray payload = bytes.mid(offset);
    const nlohmann::json ref = texts[1].isEmpty() ? nlohmann::json(nullptr) : nlohmann::json(texts[1].toStdString());
    const std::string topic = texts[2].toStdString();
    const std::string event = texts[3].toStdString();
    closeExpired(c);
    const auto it = c.channels.find(topic);
    if (it == c.channels.end()) {
        reply(c, topic, ref, texts[0].isEmpty() ? nlohmann::json(nullptr) : nlohmann::json(texts[0].toStdString()), "error",
              {{"reason", "unmatched topic"}});
        return;
    }
    Channel& ch = it->second;
    // Frames of protocol 1.0.0 carry JSON only: they get the broadcast when its payload is JSON.
    nlohmann::json jsonFrame;
    if (encoding == kJsonEncoding && !nestedDeeperThan(payload)) {
        const auto parsed = nlohmann::json::parse(payload.toStdString(), nullptr, false);
        if (!parsed.is_discarded()) {
            jsonFrame = {{"type", "broadcast"}, {"event", event}, {"payload", parsed}};
            const auto meta = nlohmann::json::parse(texts[4].toStdString(), nullptr, false);
            if (!texts[4].isEmpty() && meta.is_object())
                jsonFrame["meta"] = meta;
        }
    }
    QByteArray delivered;
    delivered.append(char(kUserBroadcast));
    delivered.append(char(texts[2].size()));
    delivered.append(char(texts[3].size()));
    delivered.append(char(texts[4].size()));
    delivered.append(char(encoding));
    delivered += texts[2] + texts[3] + texts[4] + payload;
    for (auto& other : connections_)
        for (auto& [t, och] : other->channels) {
            if (t != topic || (other.get() == &c && !ch.broadcastSelf))
                continue;
            if (other->arrayFrames)
                sendBinary(*other, delivered);
            else if (!jsonFrame.is_null())
                send(*other, topic, "broadcast", jsonFrame, nullptr, och.joinRef);
        }
    if (ch.broadcastAck && !ref.is_null())
        reply(c, topic, ref, ch.joinRef, "ok", nlohmann::json::object());
}

} // namespace pacted::localservice
