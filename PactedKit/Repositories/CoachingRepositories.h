#pragma once

// Reads of the person's coaching rows: campaign enrolments, and insights (read, and moved
// along their status directly).

#include "PactedKit/Repositories/TaskRepositories.h"

namespace pacted {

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

namespace CampaignEnrollmentRepository {
inline const QString table = QStringLiteral("campaign_enrollments");
QCoro::Task<ReadResult<Rows>> fetchAll(QUuid userID);
}

} // namespace pacted
