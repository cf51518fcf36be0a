#pragma once
// The listening socket and the HTTP/1.1 connections of the local service. Each connection
// reads one request at a time: its headers are bounded, its body is bounded before it is
// read (whether its length is declared or it comes in chunks), and the next request is
// read only once the answer went out, so answers keep the order of the requests. A first
// request asking to upgrade to "websocket" hands the connection to the WebSocket server.
// TLS is done when configured.

#include "LocalService/Http.h"

#include <QPointer>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QWebSocketServer>

#include <functional>
#include <optional>

class QTcpSocket;

namespace pacted::localservice {

// A request whose body is a file to store (an upload to storage), not JSON.
bool carriesFile(const QByteArray& method, const QString& path);

// What a body may weigh: uploads of stored objects have their own bound.
struct BodyLimits {
    qint64 maxBodyBytes = 1024 * 1024;
    qint64 maxUploadBytes = 50 * 1024 * 1024;

    qint64 limitFor(const QByteArray& method, const QString& path) const;
};

// A request refused while its body was being read (too large in chunks, malformed).
struct RefusedRequest {
    HttpRequest request;          // method, path, query, headers; `body` holds at most a prefix
    qint64 bodySize = 0;          // declared, or read until the refusal
    HttpResponse response;
};

class HttpListener : public QTcpServer {
public:
    static constexpr qint64 kMaxHeaderBytes = 64 * 1024;
    static constexpr int kListenBacklog = 4096;

    HttpListener();

    std::optional<QSslConfiguration> tls;
    BodyLimits limits;
    QWebSocketServer webSockets{QStringLiteral("pacted-localservice"), QWebSocketServer::NonSecureMode};

    // A whole request; the service answers it through answer(), at once or later.
    std::function<void(HttpRequest, QPointer<QTcpSocket>)> onRequest;
    // A request refused while its body was read; its answer has gone out and the connection
    // closes. One refused on its head alone (a declared length beyond the bound) was never
    // received and is not handed on.
    std::function<void(const RefusedRequest&)> onRefused;

    // Writes the answer and lets the connection read its next request (or closes it).
    static void answer(QTcpSocket* socket, const HttpResponse& response, bool keepAlive);

protected:
    void incomingConnection(qintptr descriptor) override;
};

} // namespace pacted::localservice
