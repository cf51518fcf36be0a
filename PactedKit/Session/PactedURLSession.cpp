#include "PactedKit/Session/PactedURLSession.h"

#include "PactedKit/Backend/HttpCore.h"
#include "PactedKit/Support/Testing.h"

#include <QtCore/QPointer>
#include <QtCore/QThreadStorage>
#include <QtCore/QTimer>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkCookie>
#include <QtNetwork/QNetworkCookieJar>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>

#include <qcoro/qcoronetworkreply.h>

namespace pacted {


namespace {

QByteArray headerIn(const URLHeaders &headers, const QByteArray &name)
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return {};
}

// A cookie jar that keeps nothing.
class NoCookies final : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl &) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie> &, const QUrl &) override { return false; }
};

QNetworkAccessManager &managerForThisThread()
{
    static QThreadStorage<QNetworkAccessManager *> storage;
    if (!storage.hasLocalData()) {
        auto *nam = new QNetworkAccessManager();
        nam->setCookieJar(new NoCookies(nam));
        nam->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        nam->setCache(nullptr);
        storage.setLocalData(nam);
    }
    return *storage.localData();
}

struct Attempt {
    std::optional<PlatformError> error;
    QByteArray body;
    URLResponse response;
};

QCoro::Task<Attempt> sendOnce(const URLRequest &request)
{
    Attempt out;
    if (!liveRequestAllowed(request.url)) {
        out.error = PlatformError::url(URLErrorCode::cannotConnectToHost,
                                       QStringLiteral("Live requests leave test processes only for loopback hosts."));
        co_return out;
    }
    QNetworkReply *reply = PactedURLSession::start(request);
    QPointer<QNetworkReply> guard(reply);
    bool timedOut = false;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, reply, [&timedOut, guard] {
        timedOut = true;
        if (guard)
            guard->abort();
    });
    const double ms = request.timeoutSeconds > 0 ? request.timeoutSeconds * 1000.0 : 60000.0;
    timer.start(int(std::min(ms, 2147483647.0)));
    if (!reply->isFinished())
        co_await reply;
    timer.stop();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (timedOut) {
        out.error = PlatformError::url(URLErrorCode::timedOut, backend::urlErrorDescription(URLErrorCode::timedOut));
    } else if (!status.isValid()) {
        const int code = backend::urlErrorCodeFor(int(reply->error())).value_or(URLErrorCode::badServerResponse);
        out.error = PlatformError::url(code, backend::urlErrorDescription(code));
    } else {
        out.response.status = status.toInt();
        out.response.url = request.url;
        for (const auto &pair : reply->rawHeaderPairs())
            out.response.headers.append(pair);
        out.body = reply->readAll();
    }
    reply->deleteLater();
    co_return out;
}

} // namespace

QByteArray URLRequest::header(const QByteArray &name) const { return headerIn(headers, name); }

bool URLRequest::hasHeader(const QByteArray &name) const
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

void URLRequest::setHeader(const QByteArray &name, const QByteArray &value)
{
    headers.removeIf([&](const auto &h) { return h.first.compare(name, Qt::CaseInsensitive) == 0; });
    headers.append({name, value});
}

QByteArray URLResponse::header(const QByteArray &name) const { return headerIn(headers, name); }

QNetworkReply *PactedURLSession::start(const URLRequest &request)
{
    QNetworkRequest nr(request.url);
    nr.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    nr.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    nr.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    nr.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    nr.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    for (const auto &h : request.headers)
        nr.setRawHeader(h.first, h.second);
    return managerForThisThread().sendCustomRequest(nr, request.method, request.body);
}

PactedURLSession &PactedURLSession::shared()
{
    static PactedURLSession session;
    return session;
}

std::optional<int> PactedURLSession::effectivePort(const QUrl &url)
{
    const int port = url.port(-1);
    if (port >= 0)
        return port;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return 443;
    if (scheme == QLatin1String("http"))
        return 80;
    return std::nullopt;
}

bool PactedURLSession::isCrossOrigin(const QUrl &a, const QUrl &b)
{
    if (!a.isValid() || !b.isValid())
        return true;
    auto opt = [](const QString &s) { return s.isEmpty() ? std::optional<QString>() : std::optional<QString>(s.toLower()); };
    if (opt(a.scheme()) != opt(b.scheme()))
        return true;
    if (opt(a.host()) != opt(b.host()))
        return true;
    return effectivePort(a) != effectivePort(b);
}

bool PactedURLSession::shouldFollowRedirect(const URLRequest &initial, const QUrl &newURL)
{
    if (!initial.hasHeader("Authorization"))
        return true;
    if (initial.url.isEmpty() || newURL.isEmpty())
        return true;
    return !isCrossOrigin(initial.url, newURL);
}

QCoro::Task<URLResult> PactedURLSession::dataRefusingRedirects(URLRequest request)
{
    Attempt attempt = co_await sendOnce(request);
    if (attempt.error)
        co_return tl::unexpected(*attempt.error);
    co_return URLAnswer{attempt.body, attempt.response};
}

QCoro::Task<URLResult> PactedURLSession::data(URLRequest request)
{
    const URLRequest initial = request;
    URLRequest current = request;
    for (int hop = 0; hop <= 16; ++hop) {
        Attempt attempt = co_await sendOnce(current);
        if (attempt.error)
            co_return tl::unexpected(*attempt.error);
        const int status = attempt.response.status;
        const QByteArray location = attempt.response.header("Location");
        const bool redirect = (status == 301 || status == 302 || status == 303 || status == 307 || status == 308)
            && !location.isEmpty();
        if (!redirect)
            co_return URLAnswer{attempt.body, attempt.response};
        const QUrl next = current.url.resolved(QUrl::fromEncoded(location));
        if (!shouldFollowRedirect(initial, next))
            co_return URLAnswer{attempt.body, attempt.response}; // the caller sees the 3xx itself
        current.url = next;
        if (status == 303 || ((status == 301 || status == 302) && current.method == "POST")) {
            current.method = "GET";
            current.body.clear();
            current.headers.removeIf([](const auto &h) {
                return h.first.compare("Content-Type", Qt::CaseInsensitive) == 0;
            });
        }
    }
    co_return tl::unexpected(PlatformError::url(-1007, backend::urlErrorDescription(-1007)));
}

} // namespace pacted
