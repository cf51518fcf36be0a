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

namespace ActivityDayRepository {
inline const QString table = QStringLiteral("activity_days");
QCoro::Task<ReadResult<Rows>> fetchAll(QUuid userID);
}
namespace SleepDayRepository {
inline const QString table = QStringLiteral("sleep_days");
QCoro::Task<ReadResult<Rows>> fetchRecent(QUuid userID); // the latest 90 days recorded
}
namespace MoodLogRepository {
inline const QString table = QStringLiteral("mood_logs");
QCoro::Task<ReadResult<Rows>> fetchRecent(QUuid userID); // the latest 90
}
namespace WeightLogRepository {
inline const QString table = QStringLiteral("weight_logs");
QCoro::Task<ReadResult<Rows>> fetchRecent(QUuid userID); // the last 365 days
}
namespace PlanSessionRepository {
inline const QString table = QStringLiteral("plan_sessions");
QCoro::Task<ReadResult<Rows>> fetchAll(QUuid userID);
}
namespace RunningPlanRepository {
inline const QString table = QStringLiteral("running_plans");
QCoro::Task<ReadResult<Rows>> fetchAll(QUuid userID);
}
namespace LiftRepository {
inline const QString table = QStringLiteral("lifts");
QCoro::Task<ReadResult<Rows>> fetchRecent(QUuid userID); // the last 365 days, oldest first
}
namespace NudgeRepository {
inline const QString table = QStringLiteral("nudges");
QCoro::Task<ReadResult<Rows>> fetchAll(QUuid userID);
}
namespace CampaignEnrollmentRepository {
inline const QString table = QStringLiteral("campaign_enrollments");
QCoro::Task<ReadResult<Rows>> fetchAll(QUuid userID);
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
