#pragma once

#include "PactedKit/Backend/ServiceFailure.h"
#include "PactedKit/ServiceAPI/CaptureAPIRequestLease.h"
#include "PactedKit/Support/Json.h"
#include "PactedKit/Records/TaskAssigneeKinds.h"

#include <QtCore/QStringList>
#include <QtCore/QUuid>

#include <qcoro/qcorotask.h>
#include <tl/expected.hpp>

#include <optional>

namespace pacted {

// The outside assistants connected to the account over the service's Model
// Context Protocol endpoint: list, role change, disconnect. A base of
// CaptureAPI, so callers write CaptureAPI::mcpConnections.
class CaptureAPIMCP {
public:
    struct MCPConnection {
        QString clientId;
        QString clientName;
        QStringList scopes;
        std::optional<QUuid> consentId;
        std::optional<CreatorRole> role;
        std::optional<QString> family;
        std::optional<QString> grantedAt;
        std::optional<QString> createdAt;
        std::optional<QString> lastUsedAt;

        const QString &id() const { return clientId; }
        static Decoded<MCPConnection> fromJson(const nlohmann::json &json);
        nlohmann::json toJson() const;
        bool operator==(const MCPConnection &) const = default;
    };

    // GET "/api/mcp/connections": the connections in the service's order.
    static QCoro::Task<tl::expected<QList<MCPConnection>, ServiceFailure>>
    mcpConnections(std::optional<CaptureAPIRequestLease> lease);
    // DELETE "/api/mcp/connections/<id>".
    static QCoro::Task<tl::expected<void, ServiceFailure>> revokeMCPConnection(QString clientId,
                                                                               std::optional<CaptureAPIRequestLease> lease);
    // PATCH "/api/mcp/connections/<id>" with {"role": ...}.
    static QCoro::Task<tl::expected<void, ServiceFailure>>
    setMCPConnectionRole(CreatorRole role, QString clientId, std::optional<CaptureAPIRequestLease> lease);

    // The path segment of one connection after "/api/mcp/connections/": the id
    // percent-encoded whole, so that no id can point the bearer token at another
    // route; an empty id or a dot segment has none.
    static std::optional<QString> mcpConnectionSegment(const QString &clientId);
};

size_t qHash(const CaptureAPIMCP::MCPConnection &connection, size_t seed = 0) noexcept;

} // namespace pacted
