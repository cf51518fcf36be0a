#include "tests/support/HttpFixture.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QTimer>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

namespace pacted::test {

namespace {

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 406: return "Not Acceptable";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 413: return "Payload Too Large";
    case 422: return "Unprocessable Entity";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

bool routeMatches(const QByteArray &routeMethod, const QString &routePath,
                  const QByteArray &method, const QString &path)
{
    if (routeMethod != "*" && routeMethod.toUpper() != method.toUpper())
        return false;
    if (routePath.endsWith(QLatin1Char('*')))
        return path.startsWith(routePath.left(routePath.size() - 1));
    return routePath == path;
}

} // namespace

// ---- RecordedRequest -------------------------------------------------------

QByteArray RecordedRequest::header(const QByteArray &name) const
{
    const QByteArray wanted = name.toLower();
    for (const auto &h : headers)
        if (h.first.toLower() == wanted)
            return h.second;
    return {};
}

bool RecordedRequest::hasHeader(const QByteArray &name) const
{
    const QByteArray wanted = name.toLower();
    for (const auto &h : headers)
        if (h.first.toLower() == wanted)
            return true;
    return false;
}

QList<QPair<QString, QString>> RecordedRequest::queryItems() const
{
    QList<QPair<QString, QString>> items;
    if (rawQuery.isEmpty())
        return items;
    for (const QByteArray &part : rawQuery.split('&')) {
        if (part.isEmpty())
            continue;
        const int eq = part.indexOf('=');
        const QByteArray name = eq < 0 ? part : part.left(eq);
        const QByteArray value = eq < 0 ? QByteArray() : part.mid(eq + 1);
        items.append({QUrl::fromPercentEncoding(name), QUrl::fromPercentEncoding(value)});
    }
    return items;
}

std::optional<QString> RecordedRequest::queryValue(const QString &name) const
{
    for (const auto &item : queryItems())
        if (item.first == name)
            return item.second;
    return std::nullopt;
}

nlohmann::json RecordedRequest::json() const
{
    return nlohmann::json::parse(body.constBegin(), body.constEnd(), nullptr, false);
}

// ---- ScriptedResponse ------------------------------------------------------

ScriptedResponse &ScriptedResponse::withHeader(const QByteArray &name, const QByteArray &value)
{
    headers.append({name, value});
    return *this;
}

ScriptedResponse &ScriptedResponse::withDelay(int ms)
{
    delayMs = ms;
    return *this;
}

ScriptedResponse ScriptedResponse::json(int status, const nlohmann::json &body)
{
    ScriptedResponse r;
    r.status = status;
    r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    const std::string text = body.dump();
    r.body = QByteArray(text.data(), qsizetype(text.size()));
    return r;
}

ScriptedResponse ScriptedResponse::text(int status, const QByteArray &body, const QByteArray &contentType)
{
    ScriptedResponse r;
    r.status = status;
    r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray(contentType)));
    r.body = body;
    return r;
}

ScriptedResponse ScriptedResponse::empty(int status)
{
    ScriptedResponse r;
    r.status = status;
    return r;
}

ScriptedResponse ScriptedResponse::ndjson(const QList<nlohmann::json> &lines, int intervalMs)
{
    ScriptedResponse r;
    r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/x-ndjson")));
    for (const auto &line : lines) {
        const std::string text = line.dump() + "\n";
        r.chunks.append(QByteArray(text.data(), qsizetype(text.size())));
    }
    r.chunkIntervalMs = intervalMs;
    return r;
}

ScriptedResponse ScriptedResponse::sse(const QList<QPair<QByteArray, QByteArray>> &events, int intervalMs)
{
    ScriptedResponse r;
    r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("text/event-stream")));
    r.headers.append(qMakePair(QByteArray("Cache-Control"), QByteArray("no-cache")));
    for (const auto &event : events) {
        QByteArray chunk;
        if (!event.first.isEmpty())
            chunk += "event: " + event.first + "\n";
        for (const QByteArray &line : event.second.split('\n'))
            chunk += "data: " + line + "\n";
        chunk += "\n";
        r.chunks.append(chunk);
    }
    r.chunkIntervalMs = intervalMs;
    return r;
}

ScriptedResponse ScriptedResponse::dropConnection()
{
    ScriptedResponse r;
    r.drop = true;
    return r;
}

// ---- HttpFixture -----------------------------------------------------------

struct HttpFixture::Connection {
    QPointer<QTcpSocket> socket;
    QByteArray buffer;
    bool responding = false;
    bool closed = false;
};

HttpFixture::HttpFixture(QObject *parent)
    : QObject(parent)
    , m_server(new QTcpServer(this))
{
    m_default = ScriptedResponse::json(404, {{"message", "no scripted answer"}});
    connect(m_server, &QTcpServer::newConnection, this, &HttpFixture::onNewConnection);
}

HttpFixture::~HttpFixture()
{
    for (Connection *conn : std::as_const(m_connections)) {
        if (conn->socket) {
            conn->socket->disconnect(this);
            conn->socket->abort();
        }
        delete conn;
    }
    m_connections.clear();
}

bool HttpFixture::listen()
{
    return m_server->listen(QHostAddress::LocalHost, 0);
}

quint16 HttpFixture::port() const
{
    return m_server->serverPort();
}

QUrl HttpFixture::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port()));
}

QUrl HttpFixture::url(const QString &path) const
{
    return QUrl(baseUrl().toString() + path);
}

HttpFixture::Route *HttpFixture::findRoute(const QByteArray &method, const QString &path, bool create)
{
    const QByteArray m = method == "*" ? method : method.toUpper();
    for (Route &route : m_routes)
        if (route.method == m && route.path == path)
            return &route;
    if (!create)
        return nullptr;
    m_routes.append(Route{m, path, std::nullopt, {}, {}});
    return &m_routes.last();
}

HttpFixture::Route *HttpFixture::matchRoute(const QByteArray &method, const QString &path)
{
    // Exact paths first, then wildcard paths; within each, the first defined wins.
    for (int pass = 0; pass < 2; ++pass) {
        for (Route &route : m_routes) {
            const bool wildcard = route.path.endsWith(QLatin1Char('*'));
            if ((pass == 0) == wildcard)
                continue;
            if (!routeMatches(route.method, route.path, method, path))
                continue;
            if (route.queue.isEmpty() && !route.handler && !route.standing)
                continue;
            return &route;
        }
    }
    return nullptr;
}

void HttpFixture::on(const QByteArray &method, const QString &path, const ScriptedResponse &response)
{
    findRoute(method, path, true)->standing = response;
}

void HttpFixture::enqueue(const QByteArray &method, const QString &path, const ScriptedResponse &response)
{
    findRoute(method, path, true)->queue.append(response);
}

void HttpFixture::setHandler(const QByteArray &method, const QString &path, Handler handler)
{
    findRoute(method, path, true)->handler = std::move(handler);
}

void HttpFixture::setDefault(const ScriptedResponse &response)
{
    m_default = response;
}

void HttpFixture::reset()
{
    m_routes.clear();
    m_requests.clear();
    m_default = ScriptedResponse::json(404, {{"message", "no scripted answer"}});
}

QList<RecordedRequest> HttpFixture::requests(const QByteArray &method, const QString &path) const
{
    QList<RecordedRequest> out;
    for (const auto &request : m_requests)
        if (routeMatches(method, path, request.method, request.path))
            out.append(request);
    return out;
}

RecordedRequest HttpFixture::lastRequest() const
{
    return m_requests.isEmpty() ? RecordedRequest{} : m_requests.last();
}

bool HttpFixture::waitForRequests(int count, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (m_requests.size() < count && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    return m_requests.size() >= count;
}

void HttpFixture::dropAllConnections()
{
    const auto connections = m_connections;
    for (Connection *conn : connections)
        dropConnection(conn);
}

ScriptedResponse HttpFixture::answerFor(const RecordedRequest &request)
{
    Route *route = matchRoute(request.method, request.path);
    if (!route)
        return m_default;
    if (!route->queue.isEmpty())
        return route->queue.takeFirst();
    if (route->handler)
        return route->handler(request);
    return *route->standing;
}

void HttpFixture::onNewConnection()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        auto *conn = new Connection;
        conn->socket = socket;
        m_connections.append(conn);
        connect(socket, &QTcpSocket::readyRead, this, [this, conn] { onReadyRead(conn); });
        connect(socket, &QTcpSocket::disconnected, this, [this, conn] {
            // Deleted on the next turn of the event loop: callers up the stack
            // (drop, chunk sender) may still read the connection's flags.
            conn->closed = true;
            m_connections.removeOne(conn);
            if (conn->socket)
                conn->socket->deleteLater();
            QTimer::singleShot(0, this, [conn] { delete conn; });
        });
    }
}

void HttpFixture::onReadyRead(Connection *conn)
{
    if (!conn->socket)
        return;
    conn->buffer += conn->socket->readAll();
    processBuffer(conn);
}

void HttpFixture::processBuffer(Connection *conn)
{
    while (!conn->responding && !conn->closed) {
        const int headerEnd = conn->buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        const QList<QByteArray> lines = conn->buffer.left(headerEnd).split('\n');
        if (lines.isEmpty())
            return;
        const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
        if (requestLine.size() < 2) {
            dropConnection(conn);
            return;
        }

        RecordedRequest request;
        request.method = requestLine.at(0);
        const QByteArray target = requestLine.at(1);
        const int q = target.indexOf('?');
        request.rawPath = q < 0 ? target : target.left(q);
        request.rawQuery = q < 0 ? QByteArray() : target.mid(q + 1);
        request.path = QUrl::fromPercentEncoding(request.rawPath);
        for (int i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const int colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        }

        qsizetype consumed = headerEnd + 4;
        if (request.header("Transfer-Encoding").toLower().contains("chunked")) {
            // Chunked request body: size line, data, CRLF ... until a zero-size chunk.
            qsizetype pos = consumed;
            QByteArray body;
            bool complete = false;
            while (true) {
                const qsizetype lineEnd = conn->buffer.indexOf("\r\n", pos);
                if (lineEnd < 0)
                    break;
                bool ok = false;
                const qsizetype size = conn->buffer.mid(pos, lineEnd - pos).split(';').first().trimmed().toLongLong(&ok, 16);
                if (!ok) {
                    dropConnection(conn);
                    return;
                }
                if (size == 0) {
                    const qsizetype trailerEnd = conn->buffer.indexOf("\r\n", lineEnd + 2);
                    if (trailerEnd < 0)
                        break;
                    consumed = trailerEnd + 2;
                    complete = true;
                    break;
                }
                if (conn->buffer.size() < lineEnd + 2 + size + 2)
                    break;
                body += conn->buffer.mid(lineEnd + 2, size);
                pos = lineEnd + 2 + size + 2;
            }
            if (!complete)
                return;
            request.body = body;
        } else {
            const qsizetype length = request.header("Content-Length").toLongLong();
            if (conn->buffer.size() < consumed + length)
                return;
            request.body = conn->buffer.mid(consumed, length);
            consumed += length;
        }
        conn->buffer.remove(0, consumed);

        m_requests.append(request);
        emit requestReceived(request);
        conn->responding = true;
        respond(conn, request, answerFor(request));
    }
}

void HttpFixture::respond(Connection *conn, const RecordedRequest &request, ScriptedResponse response)
{
    const bool keepAlive = request.header("Connection").toLower() != "close";
    auto send = [this, conn, keepAlive, response]() mutable {
        if (!m_connections.contains(conn) || !conn->socket)
            return;
        if (response.drop) {
            dropConnection(conn);
            return;
        }
        QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + " " + reasonPhrase(response.status) + "\r\n";
        for (const auto &h : response.headers)
            head += h.first + ": " + h.second + "\r\n";
        const bool chunked = !response.chunks.isEmpty();
        if (chunked)
            head += "Transfer-Encoding: chunked\r\n";
        else
            head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
        if (!keepAlive)
            head += "Connection: close\r\n";
        head += "\r\n";
        conn->socket->write(head);
        if (!chunked) {
            conn->socket->write(response.body);
            finishResponse(conn, keepAlive);
            return;
        }
        auto shared = std::make_shared<ScriptedResponse>(response);
        sendChunks(conn, shared, 0);
        Q_UNUSED(keepAlive);
    };
    if (response.delayMs > 0)
        QTimer::singleShot(response.delayMs, conn->socket, send);
    else
        send();
}

void HttpFixture::sendChunks(Connection *conn, std::shared_ptr<ScriptedResponse> response, int index)
{
    if (!m_connections.contains(conn) || !conn->socket)
        return;
    if (index >= response->chunks.size()) {
        if (response->dropAfterChunks) {
            // Cut off inside a chunk: a close right after a whole chunk may be read
            // by the client as an ordinary end of the body.
            conn->socket->write("40\r\n{\"cut\":");
            conn->socket->flush();
            ++m_dropped;
            conn->closed = true;
            conn->socket->disconnectFromHost();
            return;
        }
        conn->socket->write("0\r\n\r\n");
        finishResponse(conn, true);
        return;
    }
    const QByteArray &chunk = response->chunks.at(index);
    conn->socket->write(QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n");
    conn->socket->flush();
    if (response->chunkIntervalMs > 0)
        QTimer::singleShot(response->chunkIntervalMs, conn->socket,
                           [this, conn, response, index] { sendChunks(conn, response, index + 1); });
    else
        sendChunks(conn, response, index + 1);
}

void HttpFixture::finishResponse(Connection *conn, bool keepAlive)
{
    conn->socket->flush();
    if (!keepAlive) {
        conn->socket->disconnectFromHost();
        return;
    }
    conn->responding = false;
    // Another request may already be waiting in the buffer.
    QTimer::singleShot(0, conn->socket, [this, conn] {
        if (m_connections.contains(conn))
            processBuffer(conn);
    });
}

void HttpFixture::dropConnection(Connection *conn)
{
    if (!m_connections.contains(conn) || !conn->socket)
        return;
    ++m_dropped;
    conn->closed = true;
    conn->socket->abort();
}

} // namespace pacted::test
