#include "LocalService/HttpServer.h"

#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

namespace pacted::localservice {

bool carriesFile(const QByteArray& method, const QString& path)
{
    return (method == "POST" || method == "PUT") && path.startsWith(QLatin1String("/storage/v1/object/"))
           && !path.startsWith(QLatin1String("/storage/v1/object/sign/")) && !path.startsWith(QLatin1String("/storage/v1/object/list/"));
}

qint64 BodyLimits::limitFor(const QByteArray& method, const QString& path) const
{
    return carriesFile(method, path) ? maxUploadBytes : maxBodyBytes;
}

namespace {

constexpr qsizetype kPrefixBytes = 256;
constexpr qsizetype kMaxLineBytes = 1024;
constexpr int kDrainMs = 2000;
constexpr const char* kConnectionProperty = "pactedHttpConnection";

// Reads the requests of one connection, one at a time.
class HttpConnection : public QObject {
public:
    HttpConnection(HttpListener& listener, QTcpSocket* socket) : QObject(socket), listener_(listener), socket_(socket)
    {
        socket->setProperty(kConnectionProperty, QVariant::fromValue(static_cast<QObject*>(this)));
        connect(socket, &QTcpSocket::readyRead, this, &HttpConnection::advance);
    }

    static HttpConnection* of(QTcpSocket* socket)
    {
        return static_cast<HttpConnection*>(socket->property(kConnectionProperty).value<QObject*>());
    }

    // The answer to the current request went out.
    void answered(bool keepAlive)
    {
        if (!keepAlive) {
            state_ = State::closed;
            socket_->disconnectFromHost();
            return;
        }
        state_ = State::head;
        QMetaObject::invokeMethod(this, &HttpConnection::advance, Qt::QueuedConnection);
    }

private:
    enum class State { head, body, chunkSize, chunkData, chunkEnd, trailers, waiting, draining, closed };

    void advance()
    {
        while (socket_->isOpen()) {
            switch (state_) {
            case State::head:
                if (!readHead())
                    return;
                break;
            case State::body:
                if (!readBody())
                    return;
                if (remaining_ == 0)
                    finish();
                break;
            case State::chunkSize: {
                const auto line = takeLine();
                if (!line)
                    return;
                bool ok = false;
                const qint64 size = line->split(';').value(0).trimmed().toLongLong(&ok, 16);
                if (!ok || size < 0) {
                    refuse(400, "Malformed chunked body", request_.body.size(), true);
                    return;
                }
                if (size == 0) {
                    state_ = State::trailers;
                } else if (request_.body.size() + size > limit_) {
                    refuse(413, "Request size limit exceeded", request_.body.size() + size, true);
                    return;
                } else {
                    remaining_ = size;
                    state_ = State::chunkData;
                }
                break;
            }
            case State::chunkData:
                if (!readBody())
                    return;
                if (remaining_ == 0)
                    state_ = State::chunkEnd;
                break;
            case State::chunkEnd: {
                if (socket_->bytesAvailable() < 2)
                    return;
                if (socket_->read(2) != "\r\n") {
                    refuse(400, "Malformed chunked body", request_.body.size(), true);
                    return;
                }
                state_ = State::chunkSize;
                break;
            }
            case State::trailers: {
                const auto line = takeLine();
                if (!line)
                    return;
                if (line->isEmpty())
                    finish();
                break;
            }
            case State::draining:
                // Read and forget what the refused request still sends, so that the client
                // reads the refusal instead of a reset.
                socket_->skip(socket_->bytesAvailable());
                return;
            case State::waiting:
            case State::closed:
                return;
            }
        }
    }

    // Reads what has arrived of the `remaining_` bytes of the body (or chunk); false when
    // nothing has.
    bool readBody()
    {
        const qint64 n = std::min(remaining_, socket_->bytesAvailable());
        if (n <= 0)
            return false;
        request_.body += socket_->read(n);
        remaining_ -= n;
        return true;
    }

    // One line of a chunked body, without its CRLF; nullopt until it is complete.
    std::optional<QByteArray> takeLine()
    {
        const QByteArray data = socket_->peek(kMaxLineBytes);
        const qsizetype end = data.indexOf("\r\n");
        if (end < 0) {
            if (data.size() >= kMaxLineBytes)
                refuse(400, "Malformed chunked body", request_.body.size(), true);
            return std::nullopt;
        }
        socket_->skip(end + 2);
        return data.left(end);
    }

    bool readHead()
    {
        // Blank lines between requests are allowed.
        while (socket_->bytesAvailable() >= 2 && socket_->peek(2) == "\r\n")
            socket_->skip(2);
        const QByteArray head = socket_->peek(HttpListener::kMaxHeaderBytes + 4);
        const qsizetype end = head.indexOf("\r\n\r\n");
        if (end < 0) {
            if (head.size() > HttpListener::kMaxHeaderBytes)
                refuse(431, "Request header fields too large", 0);
            return false;
        }
        request_ = HttpRequest();
        const QList<QByteArray> lines = head.left(end).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        if (first.size() != 3 || !first[2].startsWith("HTTP/1.")) {
            socket_->skip(end + 4);
            refuse(400, "Malformed request", 0);
            return false;
        }
        bool upgrade = false;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0) {
                socket_->skip(end + 4);
                refuse(400, "Malformed request", 0);
                return false;
            }
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "upgrade" && value.toLower().contains("websocket"))
                upgrade = true;
            request_.headers.append({name, value});
        }
        if (upgrade) {
            handOver();
            return false;
        }
        socket_->skip(end + 4);
        request_.method = first[0].toUpper();
        QByteArray target = first[1];
        if (!target.startsWith('/'))
            target.prepend('/');
        const QUrl url = QUrl::fromEncoded(QByteArray("http://127.0.0.1") + target);
        request_.path = url.path();
        request_.rawQuery = url.query(QUrl::FullyEncoded).toUtf8();
        request_.query = decodeQuery(request_.rawQuery);
        request_.peer = socket_->peerAddress();
        limit_ = listener_.limits.limitFor(request_.method, request_.path);

        if (request_.header("transfer-encoding").toLower().contains("chunked")) {
            state_ = State::chunkSize;
        } else if (request_.hasHeader("content-length")) {
            const QByteArray text = request_.header("content-length");
            bool ok = !text.isEmpty();
            for (char c : text)
                ok = ok && c >= '0' && c <= '9';
            const qint64 declared = ok ? text.toLongLong(&ok) : 0;
            if (!ok) {
                refuse(400, "Malformed request", 0);
                return false;
            }
            if (declared > limit_) {
                refuse(413, "Request size limit exceeded", declared);
                return false;
            }
            remaining_ = declared;
            state_ = State::body;
            if (declared == 0) {
                finish();
                return true;
            }
        } else {
            finish();
            return true;
        }
        if (request_.header("expect").toLower() == "100-continue")
            socket_->write("HTTP/1.1 100 Continue\r\n\r\n");
        return true;
    }

    void finish()
    {
        state_ = State::waiting;
        if (listener_.onRequest)
            listener_.onRequest(std::move(request_), QPointer<QTcpSocket>(socket_));
    }

    // Answers and closes. A request whose body was partly read is handed to the service to
    // journal; one refused on its head alone was never received.
    void refuse(int status, const char* message, qint64 bodySize, bool bodyRead = false)
    {
        RefusedRequest refused;
        refused.request = std::move(request_);
        if (refused.request.body.isEmpty())
            refused.request.body = socket_->peek(kPrefixBytes);
        refused.request.body.truncate(kPrefixBytes);
        refused.request.peer = socket_->peerAddress();
        refused.bodySize = bodySize;
        refused.response = HttpResponse::json(status, {{"message", message}});
        if (listener_.onRefused && bodyRead)
            listener_.onRefused(refused);
        socket_->write(serializeResponse(refused.response, false));
        // What the client still sends is read and forgotten for a while before the
        // connection closes: closing on unread bytes would reset it before the client
        // read the refusal.
        state_ = State::draining;
        socket_->skip(socket_->bytesAvailable());
        QPointer<QTcpSocket> socket = socket_;
        QTimer::singleShot(kDrainMs, socket_, [socket] {
            if (socket)
                socket->disconnectFromHost();
        });
    }

    void handOver()
    {
        state_ = State::closed;
        QTcpSocket* socket = socket_;
        disconnect(socket, nullptr, this, nullptr);
        socket->setProperty(kConnectionProperty, QVariant());
        QObject::disconnect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        setParent(nullptr);
        deleteLater();
        socket->setParent(nullptr);
        listener_.webSockets.handleConnection(socket);
        Q_EMIT socket->readyRead();
    }

    HttpListener& listener_;
    QTcpSocket* socket_;
    State state_ = State::head;
    HttpRequest request_;
    qint64 limit_ = 0;
    qint64 remaining_ = 0;
};

} // namespace

HttpListener::HttpListener()
{
    setListenBacklogSize(kListenBacklog);
    // Connections are taken as they arrive; none waits in the pending queue.
    setMaxPendingConnections(kListenBacklog);
}

void HttpListener::incomingConnection(qintptr descriptor)
{
    QTcpSocket* socket = nullptr;
    if (tls) {
        auto* ssl = new QSslSocket(this);
        ssl->setSslConfiguration(*tls);
        socket = ssl;
    } else {
        socket = new QTcpSocket(this);
    }
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    if (auto* ssl = qobject_cast<QSslSocket*>(socket))
        ssl->startServerEncryption();
    new HttpConnection(*this, socket);
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
}

void HttpListener::answer(QTcpSocket* socket, const HttpResponse& response, bool keepAlive)
{
    if (!socket || socket->state() != QAbstractSocket::ConnectedState)
        return;
    socket->write(serializeResponse(response, keepAlive));
    if (auto* connection = HttpConnection::of(socket))
        connection->answered(keepAlive);
    else if (!keepAlive)
        socket->disconnectFromHost();
}

} // namespace pacted::localservice
