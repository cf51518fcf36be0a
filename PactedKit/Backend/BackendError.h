#pragma once

// Typed failures of the backend client.
//
// Every operation of the client answers tl::expected<T, BackendError>. The error
// is one of:
//   - PostgrestError: a non-2xx answer whose body is a PostgREST/PostgreSQL error
//     object ({"code","message","details","hint"});
//   - HttpError: any other non-2xx answer (status, headers and raw body);
//   - TransportError: the request did not complete; `code` is the URL-error code
//     callers key on (-999 cancelled, -1001 timed out, -1003 host not found,
//     -1004 cannot connect, -1005 connection lost, -1009 offline, -1013 refused
//     by the request guard, ...); `userInfo` carries extra keys (the guard puts
//     its refusal reason there);
//   - DecodingError: a 2xx answer whose body could not be read as expected;
//   - AuthError: a failure of the authentication service or of the local session
//     (no session, PKCE verifier missing, bad callback URL);
//   - RealtimeError: a refused, timed-out or closed realtime channel operation.

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <optional>
#include <variant>

#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

namespace pacted::backend {

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// Value of the first header with that name (case-insensitive); empty when absent.
QByteArray headerValue(const HttpHeaders &headers, const QByteArray &name);
bool hasHeader(const HttpHeaders &headers, const QByteArray &name);
// Replaces every header of that name (case-insensitive) by one with `value`.
void setHeader(HttpHeaders &headers, const QByteArray &name, const QByteArray &value);

// URL-error codes, as the callers of the client know them.
namespace urlerror {
inline constexpr int Unknown = -1;
inline constexpr int Cancelled = -999;
inline constexpr int BadURL = -1000;
inline constexpr int TimedOut = -1001;
inline constexpr int UnsupportedURL = -1002;
inline constexpr int CannotFindHost = -1003;
inline constexpr int CannotConnectToHost = -1004;
inline constexpr int NetworkConnectionLost = -1005;
inline constexpr int DNSLookupFailed = -1006;
inline constexpr int HTTPTooManyRedirects = -1007;
inline constexpr int NotConnectedToInternet = -1009;
inline constexpr int BadServerResponse = -1011;
inline constexpr int UserAuthenticationRequired = -1013;
inline constexpr int SecureConnectionFailed = -1200;
} // namespace urlerror

struct PostgrestError {
    QString code;
    QString message;
    QString details;
    QString hint;
    int status = 0;
    bool operator==(const PostgrestError &) const = default;
};

struct HttpError {
    int status = 0;
    HttpHeaders headers;
    QByteArray body;
    // A message found in a JSON body ("message", "msg", "error_description",
    // "error"), or empty.
    QString message() const;
    bool operator==(const HttpError &) const = default;
};

struct TransportError {
    int code = urlerror::Unknown;
    QString message;
    QUrl url;
    QHash<QString, QString> userInfo;
    bool operator==(const TransportError &) const = default;
};

struct DecodingError {
    QString message;
    bool operator==(const DecodingError &) const = default;
};

struct AuthError {
    enum class Kind {
        Api,                 // the authentication service answered with an error
        SessionMissing,      // no stored session where one is needed
        PkceVerifierMissing, // a code exchange without a stored code verifier
        InvalidCallback,     // a sign-in callback URL without a code, or with an error
        InvalidResponse,     // a 2xx answer without the expected session
    };
    Kind kind = Kind::Api;
    int status = 0;
    QString code;    // the service's error code ("otp_expired", "invalid_grant", ...)
    QString message; // the service's message text
    bool operator==(const AuthError &) const = default;
};

struct RealtimeError {
    enum class Kind {
        Refused,   // the server answered "error" (reason in `response`)
        TimedOut,  // no answer within the push time-out
        Closed,    // the channel or socket closed before an answer
        NotJoined, // the operation needs a joined channel
    };
    Kind kind = Kind::Refused;
    QString message;
    nlohmann::json response;
    bool operator==(const RealtimeError &) const = default;
};

class BackendError {
public:
    using Value = std::variant<PostgrestError, HttpError, TransportError, DecodingError, AuthError, RealtimeError>;

    BackendError() : m_value(TransportError{}) {}
    BackendError(PostgrestError e) : m_value(std::move(e)) {}
    BackendError(HttpError e) : m_value(std::move(e)) {}
    BackendError(TransportError e) : m_value(std::move(e)) {}
    BackendError(DecodingError e) : m_value(std::move(e)) {}
    BackendError(AuthError e) : m_value(std::move(e)) {}
    BackendError(RealtimeError e) : m_value(std::move(e)) {}

    const Value &value() const { return m_value; }

    template <class T> bool is() const { return std::holds_alternative<T>(m_value); }
    template <class T> const T *as() const { return std::get_if<T>(&m_value); }

    // The HTTP status of a PostgREST, HTTP or authentication-service error; 0 otherwise.
    int httpStatus() const;
    // The URL-error code of a transport error; nullopt otherwise.
    std::optional<int> transportCode() const;
    bool isCancelled() const { return transportCode() == urlerror::Cancelled; }
    // A user-facing text.
    QString description() const;

    bool operator==(const BackendError &) const = default;

private:
    Value m_value;
};

template <class T> using Result = tl::expected<T, BackendError>;

inline tl::unexpected<BackendError> fail(BackendError error) { return tl::unexpected<BackendError>(std::move(error)); }

// The text the platform gives for a URL-error code ("The request timed out.").
QString urlErrorDescription(int code);
TransportError makeTransportError(int code, const QUrl &url = {});

} // namespace pacted::backend
