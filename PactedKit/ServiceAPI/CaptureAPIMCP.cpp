#include "PactedKit/ServiceAPI/CaptureAPIMCP.h"

#include "PactedKit/ServiceAPI/CaptureAPI.h"
#include "PactedKit/ServiceAPI/WireReading.h"
#include "PactedKit/Support/JsonText.h"
#include "PactedKit/Telemetry/ApiErrorLog.h"

#include <QtCore/QHashFunctions>

namespace pacted {

namespace {

using nlohmann::json;
using Connection = CaptureAPIMCP::MCPConnection;
const QString kConnections = QStringLiteral("/api/mcp/connections");


// The request for the list, or for one connection when `segment` (already
// percent-encoded) is given: appended to the built URL as it is, because the
// request core reads a path as decoded text, where "/" and "?" are delimiters.
CaptureAPI::RequestBuilder mcpRequest(std::optional<QString> segment, QByteArray method, std::optional<QByteArray> body)
{
    return [segment, method, body]() -> QCoro::Task<APIResult<URLRequest>> {
        const QueryItems noQuery;
        auto building = CaptureAPI::request(kConnections, noQuery);
        auto built = co_await std::move(building);
        if (!built)
            co_return built;
        if (segment)
            built->url.setPath(built->url.path(QUrl::FullyEncoded) + QLatin1Char('/') + *segment, QUrl::TolerantMode);
        built->method = method;
        if (body) {
            built->body = *body;
            built->setHeader("Content-Type", "application/json");
        }
        co_return built;
    };
}

// Sends one call and checks its status, with the lease checked around it.
QCoro::Task<APIResult<QByteArray>> sendMCP(std::optional<CaptureAPIRequestLease> lease, std::optional<QString> segment,
                                           QByteArray method, std::optional<QByteArray> body)
{
    const auto builder = mcpRequest(segment, method, body);
    const auto transfer = CaptureAPI::dataTransfer(lease);
    auto sending = CaptureAPI::send(lease, PactedApiErrorLog::shared(), builder, transfer);
    auto answer = co_await std::move(sending);
    if (!answer)
        co_return tl::unexpected(answer.error());
    if (auto ok = co_await validateLease(lease); !ok)
        co_return tl::unexpected(ok.error());
    const int status = answer->response.status;
    if (status < 200 || status > 299)
        co_return tl::unexpected(ServiceFailure(CaptureAPIError::badStatus(status)));
    if (auto ok = co_await validateLease(lease); !ok)
        co_return tl::unexpected(ok.error());
    co_return answer->body;
}

ServiceFailure noSuchConnection()
{
    return PlatformError::url(URLErrorCode::badURL, QStringLiteral("The connection id is not valid."));
}

} // namespace

Decoded<Connection> Connection::fromJson(const json &o)
{
    if (!o.is_object())
        return decodingFailure(QStringLiteral("expected an object"));
    Connection c;
    for (auto [key, member] : {std::pair{"client_id", &Connection::clientId}, std::pair{"client_name", &Connection::clientName}}) {
        auto it = o.find(key);
        if (it == o.end() || !it->is_string())
            return decodingFailure(QStringLiteral("missing or not text"), QString::fromLatin1(key));
        c.*member = wire::fromUtf8(it->get<std::string>());
    }
    auto scopes = o.find("scopes");
    if (scopes == o.end() || !scopes->is_array())
        return decodingFailure(QStringLiteral("missing or not a list"), QStringLiteral("scopes"));
    for (const auto &s : *scopes) {
        if (!s.is_string())
            return decodingFailure(QStringLiteral("not text"), QStringLiteral("scopes"));
        c.scopes.append(wire::fromUtf8(s.get<std::string>()));
    }
    bool ok = true;
    if (auto consent = optionalTextMember(o, "consent_id", ok)) {
        c.consentId = wire::parseUuid(*consent);
        if (!c.consentId)
            return decodingFailure(QStringLiteral("not a UUID"), QStringLiteral("consent_id"));
    }
    if (auto role = optionalTextMember(o, "role", ok)) {
        c.role = enumFromWire<CreatorRole>(*role);
        if (!c.role)
            return decodingFailure(QStringLiteral("unknown role"), QStringLiteral("role"));
    }
    c.family = optionalTextMember(o, "family", ok);
    c.grantedAt = optionalTextMember(o, "granted_at", ok);
    c.createdAt = optionalTextMember(o, "created_at", ok);
    c.lastUsedAt = optionalTextMember(o, "last_used_at", ok);
    if (!ok)
        return decodingFailure(QStringLiteral("a present value is not text"));
    return c;
}

json Connection::toJson() const
{
    json scopeList = json::array();
    for (const auto &s : scopes)
        scopeList.push_back(wire::toUtf8(s));
    json o = {{"client_id", wire::toUtf8(clientId)}, {"client_name", wire::toUtf8(clientName)}, {"scopes", scopeList}};
    if (consentId)
        o["consent_id"] = wire::toUtf8(wire::uuidText(*consentId));
    if (role)
        o["role"] = wire::toUtf8(enumToWire(*role));
    auto put = [&](const char *key, const std::optional<QString> &v) {
        if (v)
            o[key] = wire::toUtf8(*v);
    };
    put("family", family);
    put("granted_at", grantedAt);
    put("created_at", createdAt);
    put("last_used_at", lastUsedAt);
    return o;
}

size_t qHash(const CaptureAPIMCP::MCPConnection &c, size_t seed) noexcept
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, c.clientId);
    seed = combine(seed, c.clientName);
    seed = combine(seed, c.scopes);
    seed = combine(seed, c.consentId.value_or(QUuid()));
    seed = combine(seed, c.role ? enumToWire(*c.role) : QString());
    seed = combine(seed, c.family.value_or(QString()));
    seed = combine(seed, c.grantedAt.value_or(QString()));
    seed = combine(seed, c.createdAt.value_or(QString()));
    seed = combine(seed, c.lastUsedAt.value_or(QString()));
    return seed;
}

std::optional<QString> CaptureAPIMCP::mcpConnectionSegment(const QString &clientId)
{
    if (clientId.isEmpty() || clientId == QLatin1String(".") || clientId == QLatin1String(".."))
        return std::nullopt;
    return QString::fromLatin1(QUrl::toPercentEncoding(clientId));
}

QCoro::Task<tl::expected<QList<Connection>, ServiceFailure>>
CaptureAPIMCP::mcpConnections(std::optional<CaptureAPIRequestLease> lease)
{
    using Out = tl::expected<QList<Connection>, ServiceFailure>;
    const QByteArray method("GET");
    auto sending = sendMCP(lease, std::nullopt, method, std::nullopt);
    auto body = co_await std::move(sending);
    if (!body)
        co_return Out(tl::unexpected(body.error()));
    if (auto ok = co_await validateLease(lease); !ok)
        co_return Out(tl::unexpected(ok.error()));
    const auto parsed = wire::parseBounded(*body);
    QList<Connection> connections;
    const auto list = parsed.is_object() ? parsed.find("connections") : parsed.end();
    if (!parsed.is_object() || list == parsed.end() || !list->is_array())
        co_return Out(tl::unexpected(ServiceFailure(CaptureAPIError::decoding())));
    for (const auto &item : *list) {
        auto c = Connection::fromJson(item);
        if (!c)
            co_return Out(tl::unexpected(ServiceFailure(CaptureAPIError::decoding())));
        connections.append(*c);
    }
    if (auto ok = co_await validateLease(lease); !ok)
        co_return Out(tl::unexpected(ok.error()));
    co_return connections;
}

QCoro::Task<tl::expected<void, ServiceFailure>>
CaptureAPIMCP::revokeMCPConnection(QString clientId, std::optional<CaptureAPIRequestLease> lease)
{
    using Out = tl::expected<void, ServiceFailure>;
    const auto segment = mcpConnectionSegment(clientId);
    if (!segment)
        co_return Out(tl::unexpected(noSuchConnection()));
    const QByteArray method("DELETE");
    auto sending = sendMCP(lease, segment, method, std::nullopt);
    auto sent = co_await std::move(sending);
    if (!sent)
        co_return Out(tl::unexpected(sent.error()));
    co_return Out{};
}

QCoro::Task<tl::expected<void, ServiceFailure>>
CaptureAPIMCP::setMCPConnectionRole(CreatorRole role, QString clientId, std::optional<CaptureAPIRequestLease> lease)
{
    using Out = tl::expected<void, ServiceFailure>;
    const auto segment = mcpConnectionSegment(clientId);
    if (!segment)
        co_return Out(tl::unexpected(noSuchConnection()));
    const QByteArray body = QByteArray::fromStdString(json{{"role", wire::toUtf8(enumToWire(role))}}.dump());
    const QByteArray method("PATCH");
    auto sending = sendMCP(lease, segment, method, body);
    auto sent = co_await std::move(sending);
    if (!sent)
        co_return Out(tl::unexpected(sent.error()));
    co_return Out{};
}

} // namespace pacted
