#pragma once

// The transport of the backend client: one QNetworkAccessManager on the thread
// that owns the core, the request guard in front of it, an idle time-out, upload
// and download progress, cancellation, and the mapping of Qt's network errors to
// URL-error codes. It adds no headers of its own: the client decides those.

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QUrl>

#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

#include "PactedKit/Backend/BackendError.h"
#include "PactedKit/Backend/RequestGuard.h"

class QIODevice;
class QNetworkAccessManager;

namespace pacted::backend {

// A shared cancellation flag. Copies share the flag; cancelling any copy
// cancels the request(s) that carry it. Use on the client's thread.
class CancelToken {
public:
    CancelToken();
    void cancel();
    bool isCancelled() const;
    // The object that emits `cancelled` (a QObject signal named "cancelled()").
    QObject *notifier() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

struct HttpRequest {
    QByteArray method = "GET";
    QUrl url;
    HttpHeaders headers;
    QByteArray body;
    // When set, the body is read from this device instead of `body` (a file
    // upload). A random-access device is rewound before a resend.
    std::shared_ptr<QIODevice> bodyDevice;
    std::function<void(qint64 sent, qint64 total)> uploadProgress;
    std::function<void(qint64 received, qint64 total)> downloadProgress;
    std::optional<CancelToken> cancel;
    // Idle time-out in milliseconds (no byte sent or received for this long);
    // 0 takes the core's default.
    int timeoutMs = 0;
};

struct HttpResponse {
    int status = 0;
    HttpHeaders headers;
    QByteArray body;
    QUrl url;
    QByteArray header(const QByteArray &name) const { return headerValue(headers, name); }
    bool isSuccess() const { return status >= 200 && status < 300; }
};

// The URL-error code of a Qt network error that means the request did not
// complete; nullopt for errors that come with an HTTP status (4xx, 5xx).
std::optional<int> urlErrorCodeFor(int qtNetworkError);

class HttpCore : public QObject {
    Q_OBJECT
public:
    explicit HttpCore(QObject *parent = nullptr);
    ~HttpCore() override;

    void setGuard(std::shared_ptr<RequestGuard> guard) { m_guard = std::move(guard); }
    std::shared_ptr<RequestGuard> guard() const { return m_guard; }
    // Default idle time-out (60 s).
    void setDefaultTimeoutMs(int ms) { m_defaultTimeoutMs = ms; }
    int defaultTimeoutMs() const { return m_defaultTimeoutMs; }

    // Runs the guard (and the kit's loopback-only rule for test processes)
    // without sending anything. nullopt when the request may go.
    std::optional<TransportError> admit(const QByteArray &method, const QUrl &url, const HttpHeaders &headers) const;

    // Sends the request. Any HTTP status is a response; only a request that did
    // not complete is an error (TransportError).
    QCoro::Task<Result<HttpResponse>> send(HttpRequest request);

private:
    QNetworkAccessManager *m_nam = nullptr;
    std::shared_ptr<RequestGuard> m_guard;
    int m_defaultTimeoutMs = 60000;
};

} // namespace pacted::backend
