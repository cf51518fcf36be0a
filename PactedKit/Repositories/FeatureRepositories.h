#pragma once

// The agent directory, and the recognition of a refused realtime change binding.

#include "PactedKit/Records/AgentDirectoryEntry.h"
#include "PactedKit/Sync/TableRead.h"

namespace pacted {

namespace RealtimeBindingGuard {
// The realtime service refused the channel's "postgres_changes" bindings.
bool isBindingRejection(const nlohmann::json &payload);
} // namespace RealtimeBindingGuard

namespace AgentDirectoryRepository {
inline const QString table = QStringLiteral("agents");
inline const QString columns = QStringLiteral("id,name,avatar_ref,lifecycle_status,updated_at");
QCoro::Task<ReadResult<std::vector<AgentDirectoryEntry>>> fetchAll(QUuid owner);
QCoro::Task<ReadResult<std::vector<AgentDirectoryEntry>>> fetchUpdated(QUuid owner, QString since);
} // namespace AgentDirectoryRepository

} // namespace pacted
