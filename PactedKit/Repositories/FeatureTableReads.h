#pragma once

// Reads of the person's feature tables (focus sessions, workouts, health days and logs,
// plans, lifts, nudges, enrolments, daily plans and briefs). Untimed: a failure is handed
// back unrecorded. Rows are handed on as JSON; each feature decodes its own row type.
// Reads without a row limit are paged past the service's row cap.

#include "PactedKit/Repositories/TaskRepositories.h"

namespace pacted {

namespace FocusRepository {
inline const QString table = QStringLiteral("focus_sessions");
QCoro::Task<ReadResult<Rows>> fetchRange(QUuid userID); // the last 120 days, newest first
QCoro::Task<ReadResult<Rows>> fetchUpdated(QUuid userID, QString since);
} // namespace FocusRepository

namespace WorkoutRepository {
inline const QString table = QStringLiteral("workouts");
QCoro::Task<ReadResult<Rows>> fetchAll(QUuid userID); // newest first, undated first
QCoro::Task<ReadResult<Rows>> fetchUpdated(QUuid userID, QString since);
} // namespace WorkoutRepository

namespace MoodLogRepository {
inline const QString table = QStringLiteral("mood_logs");
QCoro::Task<ReadResult<Rows>> fetchRecent(QUuid userID); // the latest 90
}
namespace DailyPlanRepository {
inline const QString table = QStringLiteral("daily_plans");
QCoro::Task<ReadResult<std::optional<nlohmann::json>>> fetch(QUuid userID, QString planDate);
}
namespace NowBriefRepository {
inline const QString table = QStringLiteral("now_briefs");
QCoro::Task<ReadResult<std::optional<nlohmann::json>>> fetchLatest(QUuid userID);
}

} // namespace pacted
