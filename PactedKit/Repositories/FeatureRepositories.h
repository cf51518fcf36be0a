#pragma once

// Smaller repositories of the store's sync: insights (read, and moved along their status
// directly), the agent directory, habit groups read page by page, and the recognition of
// a refused realtime change binding.

#include "PactedKit/Repositories/TableRead.h"

namespace pacted {

namespace RealtimeBindingGuard {
// The realtime service refused the channel's "postgres_changes" bindings.
bool isBindingRejection(const nlohmann::json &payload);
} // namespace RealtimeBindingGuard

namespace AgentDirectoryRepository {
inline const QString table = QStringLiteral("agents");
inline const QString columns = QStringLiteral("id,name,avatar_ref,lifecycle_status,updated_at");
QCoro::Task<ReadResult<Rows>> fetchAll(QUuid owner);
QCoro::Task<ReadResult<Rows>> fetchUpdated(QUuid owner, QString since);
} // namespace AgentDirectoryRepository

namespace EngineInsightRepository {
inline const QString table = QStringLiteral("insights");
inline const QString columns = QStringLiteral(
    "id, kind, signal, area, finding, action, action_kind, action_ref, confidence, state, status, logical_date, created_at");
// Insights still asking for attention ("open" or "shown"), newest first.
QCoro::Task<ReadResult<Rows>> fetchOpen(QUuid userID);
QCoro::Task<ReadResult<void>> markShown(QUuid userID, QString logicalDate);
QCoro::Task<ReadResult<void>> markActed(QUuid insightID, QUuid userID);
QCoro::Task<ReadResult<void>> markDismissed(QUuid insightID, QUuid userID);
} // namespace EngineInsightRepository

enum class HabitGroupError { incompleteCatalog, schemaUnavailable, invalidName, unavailable };
HabitGroupError classifyHabitGroupFailure(const ReadError &error);

namespace HabitGroupsRepository {
inline const QString table = QStringLiteral("habit_groups");
QCoro::Task<tl::expected<Rows, HabitGroupError>> fetchAll(QUuid owner);
QCoro::Task<tl::expected<Rows, HabitGroupError>> fetchUpdated(QUuid owner, QString since);
} // namespace HabitGroupsRepository

} // namespace pacted
