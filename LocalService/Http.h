#pragma once
// The request and answer values that every part of the local service handles, and the
// error bodies of the services it stands in for.

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QString>

#include <nlohmann/json.hpp>

namespace pacted::localservice {

struct HttpRequest {
    quint64 sequence = 0;
    QByteArray method;                                  // upper case
    QString path;                                       // decoded path
    QByteArray rawQuery;
    QList<QPair<QString, QString>> query;               // decoded, in order ('+' reads as a space)
    QList<QPair<QByteArray, QByteArray>> headers;       // names lower-cased
    QByteArray body;
    QHostAddress peer;

    QByteArray header(const QByteArray& lowerName) const;
    bool hasHeader(const QByteArray& lowerName) const;
    QString queryValue(const QString& key) const;
    bool hasQuery(const QString& key) const;
    // The bearer of the Authorization header, or empty.
    QByteArray bearer() const;
};

struct HttpResponse {
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    static HttpResponse json(int status, const nlohmann::json& body);
    static HttpResponse empty(int status);
    static HttpResponse bytes(int status, const QByteArray& body, const QByteArray& contentType);
    void setHeader(const QByteArray& name, const QByteArray& value);
    QByteArray header(const QByteArray& lowerName) const;
};

// PostgREST's error body: {"code","details","hint","message"}.
HttpResponse postgrestError(int status, const QString& code, const QString& message,
                            const nlohmann::json& details = nullptr, const nlohmann::json& hint = nullptr);
// GoTrue's error body: {"code": status, "error_code", "msg"}.
HttpResponse gotrueError(int status, const QString& errorCode, const QString& message);

QList<QPair<QString, QString>> decodeQuery(const QByteArray& rawQuery);

// How deep a JSON text may nest (arrays and objects), as the app's own decoder allows.
constexpr int kMaxJsonDepth = 512;
// True when `text`, read as JSON, opens more than `limit` arrays or objects inside one
// another. Reads the bytes once without building anything, so it is safe on any input.
bool nestedDeeperThan(const QByteArray& text, int limit = kMaxJsonDepth);
// Bytes as JSON text: invalid UTF-8 becomes U+FFFD.
std::string utf8Text(const QByteArray& bytes);
QByteArray reasonPhrase(int status);
QByteArray serializeResponse(const HttpResponse& response, bool keepAlive);

} // namespace pacted::localservice
