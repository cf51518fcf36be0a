#pragma once

// Reads of the signed-in person's profile, tasks and their companions, and goals and
// theirs. Every read is timed (a failure is recorded, then handed back); list reads are
// paged past the service's row cap, ordered by their column and then by id.

#include "PactedKit/Records/GoalBuildRows.h"
#include "PactedKit/Records/GoalDailyRead.h"
#include "PactedKit/Records/Goal.h"
#include "PactedKit/Records/Profile.h"
#include "PactedKit/Records/Task.h"
#include "PactedKit/Records/TaskCompanions.h"
#include "PactedKit/Sync/TableRead.h"
#include "PactedKit/Records/TaskAgentLink.h"
#include "PactedKit/Records/TaskAsk.h"

namespace pacted {

// One list read: the owner filter first, then `filters`, ordered by `order` (then
// `tieBreak`), paged, decoded as T.
struct ListRead
{
    QString table;
    QString select = QStringLiteral("*");
    // Empty for a table shared by everyone: no owner filter.
    QString ownerColumn = QStringLiteral("user_id");
    std::function<void(backend::PostgrestFilterBuilder &)> filters;
    QString order = QStringLiteral("id");
    bool ascending = true;
    bool timed = true;
    // A read with a row limit is one request; without one it is paged.
    std::optional<qint64> limit;
    bool nullsFirst = false;
    // Empty where `order` alone is unique per owner.
    QString tieBreak = QStringLiteral("id");
};

QCoro::Task<ReadResult<Rows>> fetchList(const ListRead &read, const QUuid &userID);

// A timed read records a body that does not decode like any other failure of the read.
template <class T> QCoro::Task<ReadResult<std::vector<T>>> fetchListOf(ListRead read, QUuid userID)
{
    const TimedRequest timing(QStringLiteral("GET"), tableRoute(read.table));
    auto rows = co_await fetchList(read, userID);
    if (!rows)
        co_return readFailure(rows.error());
    auto decoded = decodeRows<T>(*rows);
    if (!decoded && read.timed)
        timing.failed(std::get<backend::BackendError>(decoded.error()));
    co_return decoded;
}

// At most one row of `table` whose `column` equals `value` (after the owner filter).
QCoro::Task<ReadResult<std::optional<nlohmann::json>>> fetchFirst(QString table, QString select, QString ownerColumn,
                                                                  QUuid userID, QString column = {}, QString value = {},
                                                                  bool timed = true);

// fetchFirst decoded as T.
template <class T>
QCoro::Task<ReadResult<std::optional<T>>> fetchFirstOf(QString table, QString select, QString ownerColumn, QUuid userID,
                                                       QString column, QString value, bool timed)
{
    auto row = co_await fetchFirst(table, select, ownerColumn, userID, column, value, timed);
    if (!row)
        co_return readFailure(row.error());
    co_return decodeFirst<T>(*row);
}

namespace ProfileRepository {
QCoro::Task<ReadResult<std::optional<Profile>>> fetch(QUuid userID);
}

namespace TaskRepository {
inline const QString table = QStringLiteral("tasks");
// Tasks not done, or updated within the last 30 days.
QCoro::Task<ReadResult<std::vector<TaskItem>>> fetchAll(QUuid userID);
QCoro::Task<ReadResult<std::vector<TaskItem>>> fetchUpdated(QUuid userID, QString since);
QCoro::Task<ReadResult<std::vector<IDRow>>> fetchRecentIDs(QUuid userID);
QCoro::Task<ReadResult<bool>> exists(QUuid userID, QUuid taskID);
} // namespace TaskRepository

namespace TaskAskRepository {
inline const QString table = QStringLiteral("task_asks");
QCoro::Task<ReadResult<std::vector<TaskAsk>>> fetchAll(QUuid userID);
QCoro::Task<ReadResult<std::vector<TaskAsk>>> fetchUpdated(QUuid userID, QString since);
} // namespace TaskAskRepository

namespace TaskAgentLinkRepository {
inline const QString table = QStringLiteral("task_agent_links");
QCoro::Task<ReadResult<std::vector<TaskAgentLink>>> fetchAll(QUuid userID);
QCoro::Task<ReadResult<std::vector<TaskAgentLink>>> fetchUpdated(QUuid userID, QString since);
} // namespace TaskAgentLinkRepository

namespace SubtaskRepository {
inline const QString table = QStringLiteral("subtasks");
QCoro::Task<ReadResult<std::vector<Subtask>>> fetchAll(QUuid userID);
QCoro::Task<ReadResult<std::vector<Subtask>>> fetchUpdated(QUuid userID, QString since);
} // namespace SubtaskRepository

namespace GoalRepository {
inline const QString table = QStringLiteral("goals");
inline const QString columns = QStringLiteral("*,built_work:goal_builds!goal_builds_goal_owner_fkey(status,receipt)");
QCoro::Task<ReadResult<std::vector<Goal>>> fetchAll(QUuid userID);
QCoro::Task<ReadResult<std::vector<Goal>>> fetchUpdated(QUuid userID, QString since);
} // namespace GoalRepository

namespace GoalDailyReadRepository {
inline const QString table = QStringLiteral("goal_daily_reads");
// The person's reads for one day key, oldest generated first.
QCoro::Task<ReadResult<std::vector<GoalDailyRead>>> fetchForDay(QUuid userID, QString dayKey);
} // namespace GoalDailyReadRepository

namespace GoalEntryRepository {
inline const QString table = QStringLiteral("goal_entries");
// Entries not deleted, observed within the last 365 days, newest first.
QCoro::Task<ReadResult<std::vector<GoalEntryRow>>> fetchAll(QUuid userID);
// Every entry changed after `since`, deleted ones too.
QCoro::Task<ReadResult<std::vector<GoalEntryRow>>> fetchUpdated(QUuid userID, QString since);
// The entries of one goal that are not deleted, of any age, newest first.
QCoro::Task<ReadResult<std::vector<GoalEntryRow>>> fetchForGoal(QUuid userID, QUuid goalID);
} // namespace GoalEntryRepository

namespace GoalMilestoneRepository {
inline const QString table = QStringLiteral("goal_milestones");
// Milestones not deleted, by position.
QCoro::Task<ReadResult<std::vector<GoalMilestoneRow>>> fetchAll(QUuid userID);
// Every milestone changed after `since`, deleted ones too.
QCoro::Task<ReadResult<std::vector<GoalMilestoneRow>>> fetchUpdated(QUuid userID, QString since);
} // namespace GoalMilestoneRepository

namespace TaskCommentRepository {
inline const QString table = QStringLiteral("task_comments");
QCoro::Task<ReadResult<std::vector<TaskComment>>> fetchAll(QUuid userID);
QCoro::Task<ReadResult<std::vector<TaskComment>>> fetchForTask(QUuid userID, QUuid taskID);
} // namespace TaskCommentRepository

namespace TaskNoteLinkRepository {
inline const QString table = QStringLiteral("task_note_links");
QCoro::Task<ReadResult<std::vector<TaskNoteLink>>> fetchAll(QUuid userID);
} // namespace TaskNoteLinkRepository

} // namespace pacted
