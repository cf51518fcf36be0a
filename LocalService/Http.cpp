#include "LocalService/Http.h"

#include <QUrl>

namespace pacted::localservice {

QByteArray HttpRequest::header(const QByteArray& lowerName) const
{
    for (const auto& [k, v] : headers)
        if (k == lowerName)
            return v;
    return {};
}

bool HttpRequest::hasHeader(const QByteArray& lowerName) const
{
    for (const auto& h : headers)
        if (h.first == lowerName)
            return true;
    return false;
}

QString HttpRequest::queryValue(const QString& key) const
{
    for (const auto& [k, v] : query)
        if (k == key)
            return v;
    return {};
}

bool HttpRequest::hasQuery(const QString& key) const
{
    for (const auto& q : query)
        if (q.first == key)
            return true;
    return false;
}

QByteArray HttpRequest::bearer() const
{
    const QByteArray auth = header("authorization").trimmed();
    if (auth.size() > 7 && auth.left(7).toLower() == "bearer ")
        return auth.mid(7).trimmed();
    return {};
}

HttpResponse HttpResponse::json(int status, const nlohmann::json& body)
{
    HttpResponse r;
    r.status = status;
    r.body = QByteArray::fromStdString(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    r.setHeader("Content-Type", "application/json; charset=utf-8");
    return r;
}

HttpResponse HttpResponse::empty(int status)
{
    HttpResponse r;
    r.status = status;
    return r;
}

HttpResponse HttpResponse::bytes(int status, const QByteArray& body, const QByteArray& contentType)
{
    HttpResponse r;
    r.status = status;
    r.body = body;
    r.setHeader("Content-Type", contentType);
    return r;
}

void HttpResponse::setHeader(const QByteArray& name, const QByteArray& value)
{
    for (auto& h : headers)
        if (h.first.toLower() == name.toLower()) {
            h.second = value;
            return;
        }
    headers.append({name, value});
}

QByteArray HttpResponse::header(const QByteArray& lowerName) const
{
    for (const auto& [k, v] : headers)
        if (k.toLower() == lowerName)
            return v;
    return {};
}

HttpResponse postgrestError(int status, const QString& code, const QString& message, const nlohmann::json& details,
                            const nlohmann::json& hint)
{
    return HttpResponse::json(status, {{"code", code.toStdString()},
                                       {"details", details},
                                       {"hint", hint},
                                       {"message", message.toStdString()}});
}

HttpResponse gotrueError(int status, const QString& errorCode, const QString& message)
{
    return HttpResponse::json(status, {{"code", status}, {"error_code", errorCode.toStdString()}, {"msg", message.toStdString()}});
}

QList<QPair<QString, QString>> decodeQuery(const QByteArray& rawQuery)
{
    QList<QPair<QString, QString>> out;
    for (const QByteArray& part : rawQuery.split('&')) {
        if (part.isEmpty())
            continue;
        const qsizetype eq = part.indexOf('=');
        QByteArray k = eq < 0 ? part : part.left(eq);
        QByteArray v = eq < 0 ? QByteArray() : part.mid(eq + 1);
        k.replace('+', ' ');
        v.replace('+', ' ');
        out.append({QString::fromUtf8(QByteArray::fromPercentEncoding(k)), QString::fromUtf8(QByteArray::fromPercentEncoding(v))});
    }
    return out;
}

bool nestedDeeperThan(const QByteArray& text, int limit)
{
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit)
                return true;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return false;
}

std::string utf8Text(const QByteArray& bytes) { return QString::fromUtf8(bytes).toStdString(); }

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 409: return "Conflict";
    case 413: return "Payload Too Large";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 422: return "Unprocessable Entity";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "Status";
    }
}

QByteArray serializeResponse(const HttpResponse& response, bool keepAlive)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
    bool hasType = false;
    for (const auto& [k, v] : response.headers) {
        const QByteArray lower = k.toLower();
        if (lower == "content-length" || lower == "connection")
            continue;
        if (lower == "content-type")
            hasType = true;
        out += k + ": " + v + "\r\n";
    }
    if (!hasType && !response.body.isEmpty())
        out += "Content-Type: application/octet-stream\r\n";
    out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    out += keepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
    out += "\r\n";
    out += response.body;
    return out;
}

} // namespace pacted::localservice
