#pragma once

// Reads of the person's health days and logs, training plans, lifts and nudges. Untimed:
// a failure is handed back unrecorded.

#include "PactedKit/Repositories/TaskRepositories.h"

namespace pacted {

namespace ActivityDayRepository {
inline const QString table = QStringLiteral("activity_days");
QCoro::Task<ReadResult<Rows>> fetchAll(QUuid userID);
}
namespace SleepDayRepository {
inline const QString table = QStringLiteral("sleep_days");
QCoro::Task<ReadResult<Rows>> fetchRecent(QUuid userID); // the latest 90 days recorded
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

} // namespace pacted
