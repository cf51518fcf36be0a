#pragma once

// A scriptable loopback HTTP/1.1 server for tests of network clients (its
// WebSocket companion for realtime tests is PhoenixServer.h).
//
// It listens on 127.0.0.1 at a random port, answers each request from a script
// chosen by method and path, and records every request it receives. Answers can
// be plain, delayed, streamed chunk by chunk (NDJSON, server-sent events) or cut
// off by dropping the connection.
//
// Built on QTcpServer rather than QHttpServer: Qt 6.4's QHttpServer cannot
// stream a chunked body with pauses or drop a connection mid-answer.
//
// Routing for one request, first match wins:
//   1. the front of the route's one-shot queue (`enqueue`), which is consumed;
//   2. the route's handler (`setHandler`), called with the recorded request;
//   3. the route's standing answer (`on`);
//   4. the default answer (404 with {"message":"no scripted answer"}).
// A route is (method, path). The method "*" matches any method; a path ending
// in "*" matches every path that starts with the text before it. Exact routes
// are tried before wildcard ones.
//
// Note: QNetworkAccessManager resends a request whose reused connection closes
// before any byte of the answer arrived; a dropped connection may therefore be
// recorded more than once. Script drops with `on` (standing) when that matters.

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPair>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtCore/QUrlQuery>

#include <functional>
#include <memory>
#include <optional>

#include <nlohmann/json.hpp>

class QTcpServer;
class QTcpSocket;

namespace pacted::test {

// One request as the fixture received it.
struct RecordedRequest {
    QByteArray method;                          // upper case, as sent
    QString path;                               // decoded path, without query
    QByteArray rawPath;                         // the request target's path as sent (still percent-encoded)
    QByteArray rawQuery;                        // the query as sent (percent-encoded), without '?'
    QList<QPair<QByteArray, QByteArray>> headers; // in arrival order, names as sent
    QByteArray body;

    // Header value by case-insensitive name; empty when absent.
    QByteArray header(const QByteArray &name) const;
    bool hasHeader(const QByteArray &name) const;
    // The query decoded into items, in order ("+" is kept as "+", not a space).
    QList<QPair<QString, QString>> queryItems() const;
    // Value of the first query item with that name (decoded), or nullopt.
    std::optional<QString> queryValue(const QString &name) const;
    // The body parsed as JSON (a discarded value when it is not JSON).
    nlohmann::json json() const;
};

// One scripted answer.
struct ScriptedResponse {
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    int delayMs = 0;          // wait this long after the request before answering
    QList<QByteArray> chunks; // when not empty: the body is sent chunked, one chunk at a time
    int chunkIntervalMs = 0;  // pause between chunks
    bool drop = false;        // close the connection instead of answering
    // Send the status, headers and chunks, then close inside a further chunk.
    // Qt 6.4 clients see either a transport error or an early end of the body.
    bool dropAfterChunks = false;

    ScriptedResponse &withHeader(const QByteArray &name, const QByteArray &value);
    ScriptedResponse &withDelay(int ms);

    static ScriptedResponse json(int status, const nlohmann::json &body);
    static ScriptedResponse text(int status, const QByteArray &body,
                                 const QByteArray &contentType = "text/plain; charset=utf-8");
    static ScriptedResponse empty(int status = 204);
    // One JSON value per line, each line its own chunk.
    static ScriptedResponse ndjson(const QList<nlohmann::json> &lines, int intervalMs = 0);
    // Server-sent events: each pair is (event name or empty, data); each event its own chunk.
    static ScriptedResponse sse(const QList<QPair<QByteArray, QByteArray>> &events, int intervalMs = 0);
    static ScriptedResponse dropConnection();
};

class HttpFixture : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<ScriptedResponse(const RecordedRequest &)>;

    explicit HttpFixture(QObject *parent = nullptr);
    ~HttpFixture() override;

    // Starts listening on 127.0.0.1 at a free port. Returns false on failure.
    bool listen();
    quint16 port() const;
    // "http://127.0.0.1:<port>" (no trailing slash).
    QUrl baseUrl() const;
    // baseUrl() with `path` appended.
    QUrl url(const QString &path) const;

    // The standing answer of a route (replaces an earlier one).
    void on(const QByteArray &method, const QString &path, const ScriptedResponse &response);
    // A one-shot answer appended to the route's queue.
    void enqueue(const QByteArray &method, const QString &path, const ScriptedResponse &response);
    // A handler computing the answer for every request on the route.
    void setHandler(const QByteArray &method, const QString &path, Handler handler);
    // The answer when no route matches.
    void setDefault(const ScriptedResponse &response);
    // Forgets routes, queues, handlers and recorded requests.
    void reset();

    QList<RecordedRequest> requests() const { return m_requests; }
    // Requests received on a route (same matching rules as answers).
    QList<RecordedRequest> requests(const QByteArray &method, const QString &path) const;
    int requestCount() const { return int(m_requests.size()); }
    RecordedRequest lastRequest() const;
    void clearRequests() { m_requests.clear(); }

    // Runs the event loop until at least `count` requests were received or the
    // wait ends. Returns whether the count was reached.
    bool waitForRequests(int count, int timeoutMs = 5000);
    // Number of connections the fixture dropped or closed so far.
    int droppedConnections() const { return m_dropped; }
    // Closes every open connection at once (simulates the server going away).
    void dropAllConnections();

signals:
    void requestReceived(const pacted::test::RecordedRequest &request);

private:
    struct Route {
        QByteArray method;
        QString path;
        std::optional<ScriptedResponse> standing;
        QList<ScriptedResponse> queue;
        Handler handler;
    };
    struct Connection;

    Route *findRoute(const QByteArray &method, const QString &path, bool create);
    Route *matchRoute(const QByteArray &method, const QString &path);
    ScriptedResponse answerFor(const RecordedRequest &request);
    void onNewConnection();
    void onReadyRead(Connection *conn);
    void processBuffer(Connection *conn);
    void respond(Connection *conn, const RecordedRequest &request, ScriptedResponse response);
    void sendChunks(Connection *conn, std::shared_ptr<ScriptedResponse> response, int index);
    void finishResponse(Connection *conn, bool keepAlive);
    void dropConnection(Connection *conn);

    QTcpServer *m_server = nullptr;
    QList<Route> m_routes;
    ScriptedResponse m_default;
    QList<RecordedRequest> m_requests;
    QList<Connection *> m_connections;
    int m_dropped = 0;
};

} // namespace pacted::test
