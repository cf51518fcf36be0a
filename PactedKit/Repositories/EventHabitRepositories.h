#pragma once

// Reads of the person's calendar events, habits, habit logs and schedule overrides, in
// fixed day windows. These reads are not timed: a failure is handed back unrecorded.

#include "PactedKit/Records/Event.h"
#include "PactedKit/Records/Habit.h"
#include "PactedKit/Repositories/TaskRepositories.h"

namespace pacted {

namespace EventRepository {
inline const QString table = QStringLiteral("events");
// Events from 60 days back to 400 days ahead, by date.
QCoro::Task<ReadResult<std::vector<Event>>> fetchRange(QUuid userID);
QCoro::Task<ReadResult<std::vector<Event>>> fetchBetween(QUuid userID, QString firstDay, QString lastDay);
QCoro::Task<ReadResult<std::vector<Event>>> fetchUpdated(QUuid userID, QString since);
QCoro::Task<ReadResult<std::vector<IDRow>>> fetchRecentIDs(QUuid userID);
QCoro::Task<ReadResult<bool>> exists(QUuid userID, QUuid eventID);
} // namespace EventRepository

namespace HabitRepository {
inline const QString table = QStringLiteral("habits");
QCoro::Task<ReadResult<std::vector<Habit>>> fetchActive(QUuid userID);
QCoro::Task<ReadResult<std::vector<Habit>>> fetchInactive(QUuid userID);
QCoro::Task<ReadResult<std::vector<Habit>>> fetchUpdated(QUuid userID, QString since);
} // namespace HabitRepository

namespace HabitLogRepository {
inline const QString table = QStringLiteral("habit_logs");
// Logs of the last 180 days.
QCoro::Task<ReadResult<std::vector<HabitLog>>> fetchRecent(QUuid userID);
QCoro::Task<ReadResult<std::vector<HabitLog>>> fetchUpdated(QUuid userID, QString since);
QCoro::Task<ReadResult<std::vector<IDRow>>> fetchRecentIDs(QUuid userID);
} // namespace HabitLogRepository

namespace HabitScheduleOverrideRepository {
inline const QString table = QStringLiteral("habit_schedule_overrides");
QCoro::Task<ReadResult<std::vector<HabitScheduleOverride>>> fetchRecent(QUuid userID);
QCoro::Task<ReadResult<std::vector<HabitScheduleOverride>>> fetchUpdated(QUuid userID, QString since);
} // namespace HabitScheduleOverrideRepository

} // namespace pacted
