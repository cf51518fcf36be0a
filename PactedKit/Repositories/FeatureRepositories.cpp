#include "PactedKit/Repositories/FeatureRepositories.h"

#include "PactedKit/Repositories/TaskRepositories.h"
#include "PactedKit/Session/Supa.h"
#include "PactedKit/Records/FetchPolicy.h"
#include "PactedKit/Support/Json.h"

namespace pacted {

using backend::PostgrestFilterBuilder;

namespace RealtimeBindingGuard {
bool isBindingRejection(const nlohmann::json &payload)
{
    if (!payload.is_object())
        return false;
    const auto status = payload.find("status");
    const auto extension = payload.find("extension");
    return status != payload.end() && status->is_string() && *status == "error" && extension != payload.end()
        && extension->is_string() && *extension == "postgres_changes";
}
} // namespace RealtimeBindingGuard

namespace AgentDirectoryRepository {
QCoro::Task<ReadResult<std::vector<AgentDirectoryEntry>>> fetchAll(QUuid owner)
{
    return fetchListOf<AgentDirectoryEntry>({table, columns, QStringLiteral("owner_user_id"), {}, QStringLiteral("updated_at")},
                                            owner);
}
QCoro::Task<ReadResult<std::vector<AgentDirectoryEntry>>> fetchUpdated(QUuid owner, QString since)
{
    return fetchListOf<AgentDirectoryEntry>({table, columns, QStringLiteral("owner_user_id"),
                                             [since](PostgrestFilterBuilder &b) { b.gt(QStringLiteral("updated_at"), since); },
                                             QStringLiteral("updated_at")},
                                            owner);
}
} // namespace AgentDirectoryRepository

} // namespace pacted
