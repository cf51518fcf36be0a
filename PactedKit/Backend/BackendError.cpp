#include "PactedKit/Backend/BackendError.h"

#include "PactedKit/Support/JsonText.h"

namespace pacted::backend {

QByteArray headerValue(const HttpHeaders &headers, const QByteArray &name)
{
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return {};
}

bool hasHeader(const HttpHeaders &headers, const QByteArray &name)
{
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void setHeader(HttpHeaders &headers, const QByteArray &name, const QByteArray &value)
{
    headers.removeIf([&](const auto &h) { return h.first.compare(name, Qt::CaseInsensitive) == 0; });
    headers.append(qMakePair(name, value));
}

QString HttpError::message() const
{
    const auto doc = wire::parseBounded(body);
    if (!doc.is_object())
        return {};
    for (const char *key : {"message", "msg", "error_description", "error"}) {
        const auto it = doc.find(key);
        if (it != doc.end() && it->is_string())
            return QString::fromStdString(it->get<std::string>());
    }
    return {};
}

int BackendError::httpStatus() const
{
    if (auto e = as<PostgrestError>())
        return e->status;
    if (auto e = as<HttpError>())
        return e->status;
    if (auto e = as<AuthError>())
        return e->status;
    return 0;
}

std::optional<int> BackendError::transportCode() const
{
    if (auto e = as<TransportError>())
        return e->code;
    return std::nullopt;
}

QString urlErrorDescription(int code)
{
    switch (code) {
    case urlerror::Cancelled: return QStringLiteral("cancelled");
    case urlerror::BadURL: return QStringLiteral("unsupported URL");
    case urlerror::TimedOut: return QStringLiteral("The request timed out.");
    case urlerror::UnsupportedURL: return QStringLiteral("unsupported URL");
    case urlerror::CannotFindHost: return QStringLiteral("A server with the specified hostname could not be found.");
    case urlerror::CannotConnectToHost: return QStringLiteral("Could not connect to the server.");
    case urlerror::NetworkConnectionLost: return QStringLiteral("The network connection was lost.");
    case urlerror::DNSLookupFailed: return QStringLiteral("A server with the specified hostname could not be found.");
    case urlerror::HTTPTooManyRedirects: return QStringLiteral("too many HTTP redirects");
    case urlerror::NotConnectedToInternet: return QStringLiteral("The Internet connection appears to be offline.");
    case urlerror::BadServerResponse: return QStringLiteral("The server response could not be read.");
    case urlerror::UserAuthenticationRequired: return QStringLiteral("The request needs a signed-in account.");
    case urlerror::SecureConnectionFailed: return QStringLiteral("A secure connection to the server could not be made.");
    default: return QStringLiteral("An unknown network error occurred.");
    }
}

TransportError makeTransportError(int code, const QUrl &url)
{
    return TransportError{code, urlErrorDescription(code), url, {}};
}

QString BackendError::description() const
{
    return std::visit(
        [](const auto &e) -> QString {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, PostgrestError>) {
                return e.message.isEmpty() ? QStringLiteral("The service refused the request (%1).").arg(e.status)
                                           : e.message;
            } else if constexpr (std::is_same_v<T, HttpError>) {
                const QString m = e.message();
                return m.isEmpty() ? QStringLiteral("The service answered with status %1.").arg(e.status) : m;
            } else if constexpr (std::is_same_v<T, TransportError>) {
                return e.message.isEmpty() ? urlErrorDescription(e.code) : e.message;
            } else if constexpr (std::is_same_v<T, DecodingError>) {
                return QStringLiteral("The service's answer could not be read: %1").arg(e.message);
            } else if constexpr (std::is_same_v<T, AuthError>) {
                if (!e.message.isEmpty())
                    return e.message;
                switch (e.kind) {
                case AuthError::Kind::SessionMissing: return QStringLiteral("Auth session missing!");
                case AuthError::Kind::PkceVerifierMissing: return QStringLiteral("PKCE code verifier not found in storage.");
                case AuthError::Kind::InvalidCallback: return QStringLiteral("The sign-in callback carried no code.");
                case AuthError::Kind::InvalidResponse: return QStringLiteral("The sign-in answer carried no session.");
                case AuthError::Kind::Api: break;
                }
                return QStringLiteral("The sign-in service refused the request (%1).").arg(e.status);
            } else {
                if (!e.message.isEmpty())
                    return e.message;
                switch (e.kind) {
                case RealtimeError::Kind::TimedOut: return QStringLiteral("The realtime service did not answer in time.");
                case RealtimeError::Kind::Closed: return QStringLiteral("The realtime channel closed.");
                case RealtimeError::Kind::NotJoined: return QStringLiteral("The realtime channel is not joined.");
                case RealtimeError::Kind::Refused: break;
                }
                return QStringLiteral("The realtime service refused the request.");
            }
        },
        m_value);
}

} // namespace pacted::backend
