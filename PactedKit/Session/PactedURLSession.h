#pragma once

#include "PactedKit/Backend/PlatformError.h"
#include "PactedKit/Support/KitPerf.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QUrl>

#include <qcoro/qcorotask.h>
#include <tl/expected.hpp>

#include <functional>
#include <optional>

class QNetworkReply;

namespace pacted {

using URLHeaders = QList<QPair<QByteArray, QByteArray>>;

struct URLRequest {
    QUrl url;
    QByteArray method = "GET";
    URLHeaders headers;
    QByteArray body;
    double timeoutSeconds = 60;

    QByteArray header(const QByteArray &name) const;
    bool hasHeader(const QByteArray &name) const;
    void setHeader(const QByteArray &name, const QByteArray &value);
};

struct URLResponse {
    int status = 0;
    URLHeaders headers;
    QUrl url;
    QByteArray header(const QByteArray &name) const;
};

struct URLAnswer {
    QByteArray body;
    URLResponse response;
};

using URLResult = tl::expected<URLAnswer, PlatformError>;

// The session through which the kit talks to the service's own API and fetches
// remote files: nothing is kept between requests (no cache, no cookies), and a
// redirect that would carry an Authorization header to another origin is not
// followed: the caller gets the 3xx answer itself.
class PactedURLSession {
public:
    // The shared no-cache session. Usable from any thread with an event loop;
    // each thread gets its own connection manager.
    static PactedURLSession &shared();

    // Sends the request and waits for the whole answer. Any HTTP status is an
    // answer; a request that did not complete is a URL-loading error.
    QCoro::Task<URLResult> data(URLRequest request);
    // One exchange that follows no redirect at all (the 3xx answer comes back).
    QCoro::Task<URLResult> dataRefusingRedirects(URLRequest request);
    // Starts one exchange on this thread's no-cache, no-cookie connection
    // manager, following no redirect; the caller owns the reply. For transfers
    // that read the body as it arrives. (No loopback check: callers make it.)
    static QNetworkReply *start(const URLRequest &request);

    static bool isCrossOrigin(const QUrl &a, const QUrl &b);
    static std::optional<int> effectivePort(const QUrl &url);
    // The redirect rule: follow unless the initial request carried an
    // Authorization header and the new URL is on another origin.
    static bool shouldFollowRedirect(const URLRequest &initial, const QUrl &newURL);
};

inline PactedURLSession &sharedNoCacheURLSession() { return PactedURLSession::shared(); }

} // namespace pacted
