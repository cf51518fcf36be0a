#pragma once
// Realtime channels over Phoenix frames at /realtime/v1/websocket: join with
// postgres_changes bindings, heartbeat, access_token, leave, and a change message after
// every write to each subscribed channel that may read the row (deletes go to every
// subscriber of the table, as row security and filters do not apply to them); presence
// with its joins and leaves; broadcast as JSON frames and as the binary frames of
// protocol 2.0.0; private channels joined by the rule of their topic's family (README).
// Frames follow the client's protocol version (objects for 1.0.0, arrays for 2.0.0).

#include "LocalService/Context.h"

#include <QObject>

#include <memory>
#include <vector>

class QTimer;
class QWebSocket;

namespace pacted::localservice {

class RealtimeHub : public QObject {
    Q_OBJECT
public:
    explicit RealtimeHub(ServiceContext& context);
    ~RealtimeHub() override;

    void accept(std::unique_ptr<QWebSocket> socket);
    void publish(const RowChange& change);
    nlohmann::json state() const;
    void closeAll();
    // The next `times` joins are answered with an error carrying `reason` (as a hosted
    // service does while its change feed is unavailable).
    void refuseJoins(int times, std::string reason);

private:
    struct Binding {
        int64_t id = 0;
        nlohmann::json definition;          // as the client sent it
    };
    struct Channel {
        std::string topic;
        nlohmann::json joinRef;
        std::string userId;           // empty for anon
        qint64 tokenExpiry = 0;       // seconds since 1970; 0 when no token
        bool bindingsRefused = false;
        bool broadcastSelf = false;
        bool broadcastAck = false;
        bool isPrivate = false;
        std::string presenceKey;
        std::vector<Binding> bindings;
    };
    struct Connection {
        QWebSocket* socket = nullptr;
        bool arrayFrames = false;
        qint64 lastHeartbeatMs = 0;
        qint64 lastMessageMs = 0;     // a socket silent for 60 s is closed, as Phoenix does
        std::map<std::string, Channel> channels;
        std::map<std::string, nlohmann::json> presence;   // topic -> tracked meta
    };

    void onMessage(Connection& c, const QString& text);
    void onBinary(Connection& c, const QByteArray& bytes);
    void sendBinary(Connection& c, const QByteArray& frame);
    void send(Connection& c, const std::string& topic, const std::string& event, const nlohmann::json& payload,
              const nlohmann::json& ref, const nlohmann::json& joinRef);
    void reply(Connection& c, const std::string& topic, const nlohmann::json& ref, const nlohmann::json& joinRef,
               const std::string& status, const nlohmann::json& response);
    void join(Connection& c, const std::string& topic, const nlohmann::json& payload, const nlohmann::json& ref,
              const nlohmann::json& joinRef);
    void presenceDiff(const std::string& topic, const nlohmann::json& joins, const nlohmann::json& leaves);
    bool bindingMatches(const Binding& b, const RowChange& change, const Table& table) const;
    // Why a private topic may not be joined by this user (empty user: the anon key only).
    std::optional<std::string> privateRefusal(const std::string& topic, const std::string& userId) const;
    std::optional<std::string> userOfToken(const std::string& token, QString* failure, qint64* expiry) const;
    // Closes the connection's channels whose token has expired, as the hosted service does.
    void closeExpired(Connection& c);

    void closeIdle();

    ServiceContext& ctx_;
    int refuseJoins_ = 0;
    std::string refuseReason_;
    QTimer* idleSweep_ = nullptr;
    std::vector<std::unique_ptr<Connection>> connections_;
    int64_t nextBindingId_ = 1000;
    int presenceRef_ = 1;
};

} // namespace pacted::localservice
