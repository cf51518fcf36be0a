#pragma once

// Builds the record ledger in one pass from the account's rows and the
// service's last per-day totals: days inside the local window are computed
// from the rows, older days come from the service, and units of the last 90
// days are kept for insights. Pure; meant to run off the main thread on
// copies of the store's arrays.

#include "PactedKit/Records/Habit.h"
#include "PactedKit/Records/Meal.h"
#include "PactedKit/Records/Note.h"
#include "PactedKit/Records/TaskCompanions.h"
#include "PactedKit/Records/Task.h"
#include "PactedKit/Tasks/RecordLedger.h"

#include <QtCore/QTimeZone>

namespace pacted {

// The fields of a focus session that the record reads.
struct RecordFocusInput
{
    QUuid id;
    std::optional<QString> startedAt;
    std::optional<QString> endedAt;
    std::optional<qint64> minutes;
    bool completed = false;
    std::optional<QUuid> goalId;
    std::optional<QString> label;
    std::optional<QString> day;
};

// The fields of a note that the record reads.
struct RecordNoteInput
{
    std::optional<QString> dailyKey;
    std::optional<QString> createdAt;
    std::optional<QString> updatedAt;
};

namespace RecordLedgerBuilder {

// `localZone` gives the local day of note and meal timestamps.
RecordLedger build(const std::vector<HabitLog> &habitLogs, const std::vector<TaskItem> &tasks,
                   const std::vector<RecordFocusInput> &focusSessions,
                   const std::vector<RecordNoteInput> &notes, const std::vector<Meal> &meals,
                   const std::optional<RecordServerSnapshot> &serverSnapshot,
                   const QString &todayKey, const RecordReference &reference,
                   const std::vector<Habit> &habits,
                   const QTimeZone &localZone = QTimeZone::systemTimeZone());

// The same from the store's focus session and note rows.
RecordLedger build(const std::vector<HabitLog> &habitLogs, const std::vector<TaskItem> &tasks,
                   const std::vector<FocusSession> &focusSessions, const std::vector<Note> &notes,
                   const std::vector<Meal> &meals,
                   const std::optional<RecordServerSnapshot> &serverSnapshot,
                   const QString &todayKey, const RecordReference &reference,
                   const std::vector<Habit> &habits,
                   const QTimeZone &localZone = QTimeZone::systemTimeZone());

} // namespace RecordLedgerBuilder
} // namespace pacted
