#include "PactedKit/Backend/HttpCore.h"

#include <QtCore/QIODevice>
#include <QtCore/QTimer>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>

#include <qcoro/qcoronetworkreply.h>

#include "PactedKit/Support/Testing.h"

namespace pacted::backend {

// ---- CancelToken -----------------------------------------------------------

class CancelNotifier : public QObject {
    Q_OBJECT
public:
    bool isCancelled = false;
signals:
    void cancelled();
};

struct CancelToken::State {
    CancelNotifier notifier;
};

CancelToken::CancelToken() : m_state(std::make_shared<State>()) {}

void CancelToken::cancel()
{
    if (m_state->notifier.isCancelled)
        return;
    m_state->notifier.isCancelled = true;
    emit m_state->notifier.cancelled();
}

bool CancelToken::isCancelled() const { return m_state->notifier.isCancelled; }

QObject *CancelToken::notifier() const { return &m_state->notifier; }

// ---- error mapping ---------------------------------------------------------

namespace {

// Network-level failures (the request did not complete) as URL-error codes;
// nullopt for errors that come with an HTTP status (4xx, 5xx), which are answers.
std::optional<int> transportCodeFor(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::NoError: return std::nullopt;
    case QNetworkReply::ConnectionRefusedError: return urlerror::CannotConnectToHost;
    case QNetworkReply::RemoteHostClosedError: return urlerror::NetworkConnectionLost;
    case QNetworkReply::HostNotFoundError: return urlerror::CannotFindHost;
    case QNetworkReply::TimeoutError: return urlerror::TimedOut;
    case QNetworkReply::OperationCanceledError: return urlerror::Cancelled;
    case QNetworkReply::SslHandshakeFailedError: return urlerror::SecureConnectionFailed;
    case QNetworkReply::TemporaryNetworkFailureError: return urlerror::NotConnectedToInternet;
    case QNetworkReply::NetworkSessionFailedError: return urlerror::NotConnectedToInternet;
    case QNetworkReply::BackgroundRequestNotAllowedError: return urlerror::NotConnectedToInternet;
    case QNetworkReply::TooManyRedirectsError: return urlerror::HTTPTooManyRedirects;
    case QNetworkReply::InsecureRedirectError: return urlerror::BadServerResponse;
    case QNetworkReply::UnknownNetworkError: return urlerror::Unknown;
    case QNetworkReply::ProxyConnectionRefusedError: return urlerror::CannotConnectToHost;
    case QNetworkReply::ProxyConnectionClosedError: return urlerror::NetworkConnectionLost;
    case QNetworkReply::ProxyNotFoundError: return urlerror::CannotFindHost;
    case QNetworkReply::ProxyTimeoutError: return urlerror::TimedOut;
    case QNetworkReply::ProxyAuthenticationRequiredError: return urlerror::CannotConnectToHost;
    case QNetworkReply::UnknownProxyError: return urlerror::Unknown;
    case QNetworkReply::ProtocolUnknownError: return urlerror::UnsupportedURL;
    case QNetworkReply::ProtocolInvalidOperationError: return urlerror::BadServerResponse;
    case QNetworkReply::ProtocolFailure: return urlerror::BadServerResponse;
    default: return std::nullopt; // content and server errors carry a status
    }
}

} // namespace

std::optional<int> urlErrorCodeFor(int qtNetworkError)
{
    return transportCodeFor(QNetworkReply::NetworkError(qtNetworkError));
}

// ---- HttpCore --------------------------------------------------------------

HttpCore::HttpCore(QObject *parent)
    : QObject(parent)
    , m_nam(new QNetworkAccessManager(this))
{
    // Nothing is kept between requests: no cache, no cookies.
    m_nam->setCookieJar(nullptr);
    m_nam->setCache(nullptr);
}

HttpCore::~HttpCore() = default;

std::optional<TransportError> HttpCore::admit(const QByteArray &method, const QUrl &url, const HttpHeaders &headers) const
{
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        return makeTransportError(urlerror::BadURL, url);
    if (m_guard) {
        if (auto refusal = m_guard->check(GuardedRequest{method.toUpper(), url, headers})) {
            TransportError error = makeTransportError(urlerror::UserAuthenticationRequired, url);
            if (!refusal->description.isEmpty())
                error.message = refusal->description;
            error.userInfo = refusal->userInfo;
            return error;
        }
    }
    if (!pacted::liveRequestAllowed(url)) {
        TransportError error = makeTransportError(urlerror::NotConnectedToInternet, url);
        error.message = QStringLiteral("Test processes may only reach loopback hosts.");
        return error;
    }
    return std::nullopt;
}

QCoro::Task<Result<HttpResponse>> HttpCore::send(HttpRequest request)
{
    request.method = request.method.toUpper();
    if (auto refused = admit(request.method, request.url, request.headers))
        co_return fail(*refused);
    if (request.cancel && request.cancel->isCancelled())
        co_return fail(makeTransportError(urlerror::Cancelled, request.url));

    QNetworkRequest nr(request.url);
    nr.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    nr.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    nr.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    nr.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    // The request carries the bearer token: follow a redirect only within the
    // same origin, so the token never travels to another host.
    nr.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    for (const auto &h : std::as_const(request.headers))
        nr.setRawHeader(h.first, h.second);

    QNetworkReply *reply = nullptr;
    if (request.bodyDevice) {
        QIODevice *device = request.bodyDevice.get();
        if (!device->isSequential()) {
            device->seek(0);
            nr.setHeader(QNetworkRequest::ContentLengthHeader, device->size());
        }
        reply = m_nam->sendCustomRequest(nr, request.method, device);
    } else if (request.method == "GET" && request.body.isEmpty()) {
        reply = m_nam->get(nr);
    } else if (request.method == "HEAD") {
        reply = m_nam->head(nr);
    } else if (request.method == "DELETE" && request.body.isEmpty()) {
        reply = m_nam->deleteResource(nr);
    } else {
        reply = m_nam->sendCustomRequest(nr, request.method, request.body);
    }

    // Idle time-out: restarted by every byte moving either way.
    bool timedOut = false;
    QTimer idle;
    idle.setSingleShot(true);
    idle.setInterval(request.timeoutMs > 0 ? request.timeoutMs : m_defaultTimeoutMs);
    QObject::connect(&idle, &QTimer::timeout, reply, [&timedOut, reply] {
        timedOut = true;
        reply->abort();
    });
    idle.start();
    QObject::connect(reply, &QNetworkReply::uploadProgress, reply,
                     [&idle, cb = request.uploadProgress, seenTotal = false](qint64 sent, qint64 total) mutable {
                         idle.start();
                         // Qt closes a finished upload with a (0, 0) report; it is no progress.
                         if (sent == 0 && total == 0 && seenTotal)
                             return;
                         seenTotal = seenTotal || total > 0;
                         if (cb)
                             cb(sent, total);
                     });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                     [&idle, cb = request.downloadProgress](qint64 received, qint64 total) {
                         idle.start();
                         if (cb)
                             cb(received, total);
                     });
    if (request.cancel)
        QObject::connect(static_cast<CancelNotifier *>(request.cancel->notifier()), &CancelNotifier::cancelled,
                         reply, &QNetworkReply::abort);

    if (!reply->isFinished())
        co_await qCoro(reply).waitForFinished();
    idle.stop();

    const QNetworkReply::NetworkError error = reply->error();
    const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // With a status the server answered, unless the connection failed on the
    // way (Qt also reports 400 as ProtocolInvalidOperationError, 404 as
    // ContentNotFoundError and so on: those are answers).
    const bool networkLevel = (error >= 1 && error <= 199) || error == QNetworkReply::ProtocolFailure;
    std::optional<int> code;
    if (error != QNetworkReply::NoError && (networkLevel || !statusAttr.isValid()))
        code = transportCodeFor(error).value_or(urlerror::Unknown);
    if (error == QNetworkReply::OperationCanceledError && timedOut)
        code = urlerror::TimedOut;
    if (code) {
        const QUrl url = request.url;
        reply->deleteLater();
        co_return fail(makeTransportError(*code, url));
    }

    HttpResponse response;
    response.status = statusAttr.toInt();
    response.url = reply->url();
    for (const auto &pair : reply->rawHeaderPairs())
        response.headers.append(pair);
    response.body = reply->readAll();
    reply->deleteLater();
    co_return response;
}

} // namespace pacted::backend

#include "HttpCore.moc"
