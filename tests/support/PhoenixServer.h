#pragma once

// A loopback WebSocket peer speaking Phoenix channel frames (vsn 1.0.0, JSON
// objects {"topic","event","payload","ref","join_ref"}), for tests of realtime
// clients.
//
// It records every connection (with the URL it was opened on) and every frame a
// client sends, and answers by default:
//   - "heartbeat" on "phoenix": {"status":"ok","response":{}} (unless
//     setAutoHeartbeat(false));
//   - "phx_join": the join handler's answer; the default accepts and gives each
//     postgres_changes binding an id (1, 2, ...), echoing its event, schema,
//     table and filter;
//   - "phx_leave": ok, followed by "phx_close";
//   - "presence", "broadcast", "access_token": ok.
// Tests push server frames with push(), cut connections with dropAll(), and
// wait for frames with waitForFrame().

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QUrl>

#include <functional>

#include <nlohmann/json.hpp>

class QWebSocket;
class QWebSocketServer;

namespace pacted::test {

struct PhoenixFrame {
    int connection = -1; // index into connections()
    nlohmann::json frame;
    QString topic() const;
    QString event() const;
    QString ref() const;
    QString joinRef() const;
    nlohmann::json payload() const;
};

class PhoenixServer : public QObject {
    Q_OBJECT
public:
    // Answers a join frame with the reply payload ({"status":..,"response":..}),
    // or with a discarded JSON value to send no reply at all.
    using JoinHandler = std::function<nlohmann::json(const PhoenixFrame &join)>;

    explicit PhoenixServer(QObject *parent = nullptr);
    ~PhoenixServer() override;

    bool listen();
    quint16 port() const;
    // Stops accepting connections (new ones are refused) and starts again on
    // the same port.
    void stopListening();
    bool resumeListening();
    // "http://127.0.0.1:<port>": the base URL a backend client is given.
    QUrl httpBase() const;

    void setAutoHeartbeat(bool on) { m_autoHeartbeat = on; }
    void setJoinHandler(JoinHandler handler) { m_joinHandler = std::move(handler); }
    static nlohmann::json acceptJoin(const PhoenixFrame &join);

    // URLs the clients opened, in connection order.
    QList<QUrl> connectionUrls() const { return m_urls; }
    int connectionCount() const { return int(m_urls.size()); }
    int openConnections() const;
    QList<PhoenixFrame> frames() const { return m_frames; }
    // Frames with that event (and topic, when given).
    QList<PhoenixFrame> frames(const QString &event, const QString &topic = {}) const;
    void clearFrames() { m_frames.clear(); }

    // Sends a frame to every open connection (or to one).
    void push(const QString &topic, const QString &event, const nlohmann::json &payload,
              const QString &ref = {}, const QString &joinRef = {}, int connection = -1);
    void sendRaw(const QString &text, int connection = -1);
    // Closes every open connection abruptly (no close handshake).
    void dropAll();

    bool waitForFrame(const std::function<bool(const PhoenixFrame &)> &predicate, int timeoutMs = 5000);
    bool waitForFrames(const QString &event, int count, int timeoutMs = 5000);
    bool waitForConnections(int count, int timeoutMs = 5000);

signals:
    void frameReceived(const pacted::test::PhoenixFrame &frame);

private:
    void onNewConnection();
    void onText(int connection, const QString &text);
    void reply(int connection, const PhoenixFrame &to, const nlohmann::json &replyPayload);

    QWebSocketServer *m_server = nullptr;
    quint16 m_port = 0;
    QList<QPointer<QWebSocket>> m_sockets;
    QList<QUrl> m_urls;
    QList<PhoenixFrame> m_frames;
    bool m_autoHeartbeat = true;
    JoinHandler m_joinHandler;
};

} // namespace pacted::test
