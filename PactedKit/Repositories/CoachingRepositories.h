#pragma once

// Reads of the person's coaching rows: campaigns and enrolments, daily briefings, the
// context digest, metric definitions and series, note folders, and insights (read, and
// moved along their status directly). None of these reads is recorded in the API error
// log; a failure is handed back unchanged.

#include "PactedKit/Records/Campaign.h"
#include "PactedKit/Records/ContextDigest.h"
#include "PactedKit/Records/DailyBriefing.h"
#include "PactedKit/Records/EngineInsight.h"
#include "PactedKit/Records/Folder.h"
#include "PactedKit/Records/Metric.h"
#include "PactedKit/Repositories/TaskRepositories.h"

namespace pacted {

namespace EngineInsightRepository {
inline const QString table = QStringLiteral("insights");
inline const QString columns = QStringLiteral(
    "id, kind, signal, area, finding, action, action_kind, action_ref, confidence, state, status, logical_date, created_at");
// Insights still asking for attention ("open" or "shown"), newest created first.
QCoro::Task<ReadResult<std::vector<EngineInsight>>> fetchOpen(QUuid userID);
// The person's insights of that logical date that are still "open" become "shown"; others
// keep their status and stamps.
QCoro::Task<ReadResult<void>> markShown(QUuid userID, QString logicalDate);
// The one insight of that id and person, whatever its status; marking again restamps it.
QCoro::Task<ReadResult<void>> markActed(QUuid insightID, QUuid userID);
QCoro::Task<ReadResult<void>> markDismissed(QUuid insightID, QUuid userID);
} // namespace EngineInsightRepository

namespace CampaignRepository {
inline const QString table = QStringLiteral("campaigns");
inline const QString columns = QStringLiteral("id, key, type, title, active");
// Every active campaign; campaigns belong to no one, so there is no owner filter.
QCoro::Task<ReadResult<std::vector<Campaign>>> fetchActive();
} // namespace CampaignRepository

namespace CampaignEnrollmentRepository {
inline const QString table = QStringLiteral("campaign_enrollments");
// Newest started first.
QCoro::Task<ReadResult<std::vector<CampaignEnrollment>>> fetchAll(QUuid userID);
} // namespace CampaignEnrollmentRepository

namespace DailyBriefingRepository {
inline const QString table = QStringLiteral("daily_briefings");
// The row limit of fetchLatest, and how many read rows either read looks at.
inline constexpr qint64 recentLimit = 14;
// The briefing of that date, or none when there is no row or its brief is missing or empty.
QCoro::Task<ReadResult<std::optional<DailyBriefingRow>>> fetch(QUuid userID, QString briefDate);
// The newest of the latest 14 rows that has a brief; none when none of them has one, even if
// an older row does.
QCoro::Task<ReadResult<std::optional<DailyBriefingRow>>> fetchLatest(QUuid userID);
} // namespace DailyBriefingRepository

namespace ContextDigestRepository {
inline const QString table = QStringLiteral("user_context_digest");
inline const QString columns =
    QStringLiteral("user_id, digest, identity_line, open_loops, patterns, balance, source_watermark, refreshed_at");
QCoro::Task<ReadResult<std::optional<ContextDigestRow>>> fetch(QUuid userID);
} // namespace ContextDigestRepository

// Both reads leave out the retired body-fat trend definition.
namespace MetricDefRepository {
inline const QString table = QStringLiteral("metric_defs");
QCoro::Task<ReadResult<std::vector<MetricDef>>> fetchActive(QUuid userID); // by title
QCoro::Task<ReadResult<std::vector<MetricDef>>> fetchAll(QUuid userID);    // by title
} // namespace MetricDefRepository

namespace MetricSeriesRepository {
inline const QString table = QStringLiteral("metric_series");
inline const QString columns = QStringLiteral("metric_id, period_start, value, target");
QCoro::Task<ReadResult<std::vector<MetricSeriesRow>>> fetchAll(QUuid userID); // oldest period first
} // namespace MetricSeriesRepository

namespace FolderRepository {
inline const QString table = QStringLiteral("folders");
QCoro::Task<ReadResult<std::vector<Folder>>> fetchAll(QUuid userID); // by position
// Folders whose "updated_at" is strictly after `since` (sent unchanged).
QCoro::Task<ReadResult<std::vector<Folder>>> fetchUpdated(QUuid userID, QString since);
} // namespace FolderRepository

} // namespace pacted
