#include "tests/support/PhoenixServer.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtNetwork/QHostAddress>
#include <QtWebSockets/QWebSocket>
#include <QtWebSockets/QWebSocketServer>

namespace pacted::test {

namespace {

QString text(const nlohmann::json &object, const char *key)
{
    if (!object.is_object())
        return {};
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return {};
    return it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString::fromStdString(it->dump());
}

} // namespace

QString PhoenixFrame::topic() const { return text(frame, "topic"); }
QString PhoenixFrame::event() const { return text(frame, "event"); }
QString PhoenixFrame::ref() const { return text(frame, "ref"); }
QString PhoenixFrame::joinRef() const { return text(frame, "join_ref"); }
nlohmann::json PhoenixFrame::payload() const
{
    return frame.is_object() ? frame.value("payload", nlohmann::json::object()) : nlohmann::json::object();
}

PhoenixServer::PhoenixServer(QObject *parent)
    : QObject(parent)
    , m_server(new QWebSocketServer(QStringLiteral("phoenix-test"), QWebSocketServer::NonSecureMode, this))
    , m_joinHandler(&PhoenixServer::acceptJoin)
{
    connect(m_server, &QWebSocketServer::newConnection, this, &PhoenixServer::onNewConnection);
}

PhoenixServer::~PhoenixServer()
{
    for (const auto &socket : std::as_const(m_sockets))
        if (socket) {
            socket->disconnect(this);
            socket->abort();
        }
}

bool PhoenixServer::listen()
{
    if (!m_server->listen(QHostAddress::LocalHost, 0))
        return false;
    m_port = m_server->serverPort();
    return true;
}

quint16 PhoenixServer::port() const { return m_port; }

void PhoenixServer::stopListening() { m_server->close(); }

bool PhoenixServer::resumeListening() { return m_server->listen(QHostAddress::LocalHost, m_port); }

QUrl PhoenixServer::httpBase() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port())); }

int PhoenixServer::openConnections() const
{
    int open = 0;
    for (const auto &socket : m_sockets)
        if (socket && socket->state() == QAbstractSocket::ConnectedState)
            ++open;
    return open;
}

QList<PhoenixFrame> PhoenixServer::frames(const QString &event, const QString &topic) const
{
    QList<PhoenixFrame> out;
    for (const auto &f : m_frames)
        if (f.event() == event && (topic.isEmpty() || f.topic() == topic))
            out.append(f);
    return out;
}

nlohmann::json PhoenixServer::acceptJoin(const PhoenixFrame &join)
{
    nlohmann::json accepted = nlohmann::json::array();
    const auto config = join.payload().value("config", nlohmann::json::object());
    const auto bindings = config.value("postgres_changes", nlohmann::json::array());
    qint64 id = 1;
    for (const auto &binding : bindings) {
        nlohmann::json entry = binding;
        entry["id"] = id++;
        accepted.push_back(entry);
    }
    return nlohmann::json{{"status", "ok"}, {"response", {{"postgres_changes", accepted}}}};
}

void PhoenixServer::onNewConnection()
{
    while (QWebSocket *socket = m_server->nextPendingConnection()) {
        const int index = int(m_sockets.size());
        m_sockets.append(socket);
        m_urls.append(socket->requestUrl());
        socket->setParent(this);
        connect(socket, &QWebSocket::textMessageReceived, this, [this, index](const QString &t) { onText(index, t); });
        connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void PhoenixServer::onText(int connection, const QString &message)
{
    PhoenixFrame frame{connection, nlohmann::json::parse(message.toStdString(), nullptr, false)};
    m_frames.append(frame);
    emit frameReceived(frame);
    const QString event = frame.event();
    if (event == QLatin1String("heartbeat")) {
        if (m_autoHeartbeat)
            reply(connection, frame, {{"status", "ok"}, {"response", nlohmann::json::object()}});
    } else if (event == QLatin1String("phx_join")) {
        const auto answer = m_joinHandler ? m_joinHandler(frame) : acceptJoin(frame);
        if (!answer.is_discarded())
            reply(connection, frame, answer);
    } else if (event == QLatin1String("phx_leave")) {
        reply(connection, frame, {{"status", "ok"}, {"response", nlohmann::json::object()}});
        push(frame.topic(), QStringLiteral("phx_close"), nlohmann::json::object(), frame.joinRef(), frame.joinRef(), connection);
    } else if (event == QLatin1String("presence") || event == QLatin1String("broadcast")
               || event == QLatin1String("access_token")) {
        reply(connection, frame, {{"status", "ok"}, {"response", nlohmann::json::object()}});
    }
}

void PhoenixServer::reply(int connection, const PhoenixFrame &to, const nlohmann::json &replyPayload)
{
    push(to.topic(), QStringLiteral("phx_reply"), replyPayload, to.ref(), to.joinRef(), connection);
}

void PhoenixServer::push(const QString &topic, const QString &event, const nlohmann::json &payload, const QString &ref,
                         const QString &joinRef, int connection)
{
    const nlohmann::json frame{{"topic", topic.toStdString()},
                               {"event", event.toStdString()},
                               {"payload", payload},
                               {"ref", ref.isEmpty() ? nlohmann::json() : nlohmann::json(ref.toStdString())},
                               {"join_ref", joinRef.isEmpty() ? nlohmann::json() : nlohmann::json(joinRef.toStdString())}};
    sendRaw(QString::fromStdString(frame.dump()), connection);
}

void PhoenixServer::sendRaw(const QString &message, int connection)
{
    for (int i = 0; i < m_sockets.size(); ++i) {
        if (connection >= 0 && i != connection)
            continue;
        const auto &socket = m_sockets.at(i);
        if (socket && socket->state() == QAbstractSocket::ConnectedState)
            socket->sendTextMessage(message);
    }
}

void PhoenixServer::dropAll()
{
    for (const auto &socket : std::as_const(m_sockets))
        if (socket && socket->state() == QAbstractSocket::ConnectedState)
            socket->abort();
}

bool PhoenixServer::waitForFrame(const std::function<bool(const PhoenixFrame &)> &predicate, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    qsizetype checked = 0;
    while (true) {
        for (; checked < m_frames.size(); ++checked)
            if (predicate(m_frames.at(checked)))
                return true;
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
}

bool PhoenixServer::waitForFrames(const QString &event, int count, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (frames(event).size() < count && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    return frames(event).size() >= count;
}

bool PhoenixServer::waitForConnections(int count, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (connectionCount() < count && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    return connectionCount() >= count;
}

} // namespace pacted::test
