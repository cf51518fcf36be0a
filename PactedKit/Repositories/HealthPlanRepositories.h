#pragma once

// Reads of the person's health days and logs, training plans, lifts and nudges, decoded
// whole; one row that does not decode fails the read. Untimed: a failure is handed back
// unrecorded. Reads without a row limit are paged past the service's row cap.

#include "PactedKit/Records/HealthDays.h"
#include "PactedKit/Records/Lift.h"
#include "PactedKit/Records/NudgeState.h"
#include "PactedKit/Records/PlanRecords.h"
#include "PactedKit/Repositories/TaskRepositories.h"

namespace pacted {

namespace ActivityDayRepository {
inline const QString table = QStringLiteral("activity_days");
// Every day of the person, newest first.
QCoro::Task<ReadResult<std::vector<ActivityDay>>> fetchAll(QUuid userID);
} // namespace ActivityDayRepository

namespace SleepDayRepository {
inline const QString table = QStringLiteral("sleep_days");
inline constexpr qint64 recentLimit = 90;
// The 90 newest nights, newest first.
QCoro::Task<ReadResult<std::vector<SleepDay>>> fetchRecent(QUuid userID);
} // namespace SleepDayRepository

namespace WeightLogRepository {
inline const QString table = QStringLiteral("weight_logs");
inline constexpr qint64 windowSeconds = 31'536'000; // 365 days of 24 hours
// Readings measured within the window, newest first.
QCoro::Task<ReadResult<std::vector<WeightLog>>> fetchRecent(QUuid userID);
} // namespace WeightLogRepository

namespace PlanSessionRepository {
inline const QString table = QStringLiteral("plan_sessions");
// Every session of the person, earliest date first.
QCoro::Task<ReadResult<std::vector<PlanSession>>> fetchAll(QUuid userID);
} // namespace PlanSessionRepository

namespace RunningPlanRepository {
inline const QString table = QStringLiteral("running_plans");
// Every plan of the person, newest created first.
QCoro::Task<ReadResult<std::vector<RunningPlan>>> fetchAll(QUuid userID);
} // namespace RunningPlanRepository

namespace LiftRepository {
inline const QString table = QStringLiteral("lifts");
inline constexpr qint64 windowSeconds = 31'536'000; // 365 days of 24 hours
// Sets performed within the window, oldest first.
QCoro::Task<ReadResult<std::vector<Lift>>> fetchRecent(QUuid userID);
} // namespace LiftRepository

namespace NudgeRepository {
inline const QString table = QStringLiteral("nudges");
QCoro::Task<ReadResult<std::vector<NudgeState>>> fetchAll(QUuid userID);
} // namespace NudgeRepository

} // namespace pacted
