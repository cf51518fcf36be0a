#pragma once

// The hook that every request of the backend client passes before any byte of
// it is sent. The client asks the guard with the final method, URL and headers
// (after it has added "apikey" and "Authorization"); when the guard refuses,
// the request fails at once with a TransportError of code -1013 whose message
// is the refusal's description and whose userInfo holds the refusal's extra
// keys. Nothing reaches the network.
//
// The realtime socket asks the guard too, with method "GET" and the socket's
// URL in its http(s) form.

#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <optional>

#include "PactedKit/Backend/BackendError.h"

namespace pacted::backend {

struct GuardedRequest {
    QByteArray method; // upper case
    QUrl url;
    HttpHeaders headers;
    QByteArray header(const QByteArray &name) const { return headerValue(headers, name); }
};

struct GuardRefusal {
    QString description;             // becomes the error's message
    QHash<QString, QString> userInfo; // becomes the error's userInfo
};

class RequestGuard {
public:
    virtual ~RequestGuard() = default;
    // nullopt lets the request go; a refusal stops it on the device.
    // Called on the client's thread for every request; must not block.
    virtual std::optional<GuardRefusal> check(const GuardedRequest &request) const = 0;
};

} // namespace pacted::backend
