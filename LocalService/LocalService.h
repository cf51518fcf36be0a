#pragma once
// A loopback stand-in for the hosted backend: GoTrue auth, PostgREST tables and remote
// procedures, realtime channels, storage, the service's own /api/ routes and a control
// plane for tests, all on one port of 127.0.0.1.

#include "LocalService/Context.h"

#include <QObject>
#include <QPointer>
#include <QUrl>

#include <memory>

class QTcpSocket;
class QWebSocket;

namespace pacted::localservice {

class ApiRoutes;
class AuthService;
class ControlPlane;
class HttpListener;
struct RefusedRequest;
class RealtimeHub;
class RestService;
class StorageService;

class LocalService : public QObject {
    Q_OBJECT
public:
    explicit LocalService(LocalServiceOptions options, QObject* parent = nullptr);
    ~LocalService() override;

    // Opens the data, loads the schema and listens on 127.0.0.1.
    tl::expected<void, QString> start();
    void stop();

    quint16 port() const { return port_; }
    bool isHttps() const;
    QUrl baseUrl() const;                 // http(s)://127.0.0.1:port
    QUrl realtimeUrl() const;             // ws(s)://127.0.0.1:port/realtime/v1
    QByteArray anonKey() const;
    QByteArray serviceKey() const;
    // The line printed at start: {"port", "url", "realtime_url", "anon_key", "https"}.
    nlohmann::json startupLine() const;

    ApiRoutes& apiRoutes();
    RestService& rest();
    AuthService& auth();
    ServiceContext& context() { return *context_; }

    // Wipes every row, user, object, journal entry, fault, gate and switch.
    void reset();

private:
    void handleHttp(HttpRequest request, QPointer<QTcpSocket> socket);
    void process(const HttpRequest& request, QPointer<QTcpSocket> socket);
    HttpResponse route(const HttpRequest& request);
    void respond(const HttpRequest& request, QPointer<QTcpSocket> socket, const HttpResponse& response);
    void refused(const RefusedRequest& refused);
    void acceptWebSockets();
    void installControlHooks();

    std::unique_ptr<ServiceContext> context_;
    std::unique_ptr<HttpListener> listener_;
    std::unique_ptr<AuthService> auth_;
    std::unique_ptr<RestService> rest_;
    std::unique_ptr<RealtimeHub> realtime_;
    std::unique_ptr<StorageService> storage_;
    std::unique_ptr<ApiRoutes> api_;
    std::unique_ptr<ControlPlane> control_;
    quint16 port_ = 0;
    quint64 sequence_ = 0;
    std::vector<QPointer<QTcpSocket>> hung_;
};

} // namespace pacted::localservice
