#include "PactedKit/Repositories/TaskRepositories.h"

#include "PactedKit/Session/Supa.h"
#include "PactedKit/Records/FetchPolicy.h"
#include "PactedKit/Support/Json.h"

namespace pacted {

namespace {

using backend::PostgrestFilterBuilder;

QString idText(const QUuid &id) { return wire::uuidText(id); }

QString boundSecondsAgo(qint64 seconds)
{
    return FetchPolicy::timestamp(QDateTime::currentDateTimeUtc().addSecs(-seconds));
}

std::function<void(PostgrestFilterBuilder &)> updatedAfter(const QString &since)
{
    return [since](PostgrestFilterBuilder &b) { b.gt(QStringLiteral("updated_at"), since); };
}

ListRead tasksWindow(const QString &select)
{
    const QString bound = boundSecondsAgo(2'592'000);
    return {TaskRepository::table, select, QStringLiteral("user_id"), [bound](PostgrestFilterBuilder &b) {
                b.orFilter(QStringLiteral("done.eq.false,updated_at.gte.") + bound);
            }};
}

} // namespace

QCoro::Task<ReadResult<Rows>> fetchList(const ListRead &read, const QUuid &userID)
{
    const QString owner = idText(userID);
    const auto build = [read, owner]() {
        auto builder = Supa::client().from(read.table).select(read.select);
        if (!read.ownerColumn.isEmpty())
            builder.eq(read.ownerColumn, owner);
        if (read.filters)
            read.filters(builder);
        return builder;
    };
    if (read.limit) {
        const auto limited = [build, read]() {
            auto builder = build();
            builder.order(read.order, read.ascending, read.nullsFirst);
            builder.limit(*read.limit);
            return readRows(std::move(builder));
        };
        return runRead(tableRoute(read.table), read.timed, limited);
    }
    return fetchAllPaged(tableRoute(read.table), build, read.order, read.ascending, read.timed, read.nullsFirst,
                         read.tieBreak);
}

QCoro::Task<ReadResult<std::optional<nlohmann::json>>> fetchFirst(QString table, QString select, QString ownerColumn,
                                                                  QUuid userID, QString column, QString value, bool timed)
{
    using R = ReadResult<std::optional<nlohmann::json>>;
    const QString owner = idText(userID);
    const QString route = tableRoute(table);
    const std::function<QCoro::Task<ReadResult<Rows>>()> read = [=]() {
        auto builder = Supa::client().from(table).select(select);
        builder.eq(ownerColumn, owner);
        if (!column.isEmpty())
            builder.eq(column, value);
        builder.limit(1);
        return readRows(std::move(builder));
    };
    auto rows = co_await runRead(route, timed, read);
    if (!rows)
        co_return R(readFailure(rows.error()));
    if (rows->empty())
        co_return R(std::optional<nlohmann::json>{});
    co_return R(std::optional<nlohmann::json>(rows->front()));
}

namespace ProfileRepository {
QCoro::Task<ReadResult<std::optional<Profile>>> fetch(QUuid userID)
{
    using R = ReadResult<std::optional<Profile>>;
    const QString profiles = QStringLiteral("profiles"), all = QStringLiteral("*"), owner = QStringLiteral("id");
    auto row = co_await fetchFirst(profiles, all, owner, userID);
    if (!row)
        co_return R(readFailure(row.error()));
    if (!*row)
        co_return R(std::optional<Profile>{});
    auto profile = Profile::fromJson(**row);
    if (!profile)
        co_return R(readFailure(backend::BackendError(backend::DecodingError{profile.error().description()})));
    co_return R(std::optional<Profile>(std::move(*profile)));
}
} // namespace ProfileRepository

namespace TaskRepository {
QCoro::Task<ReadResult<std::vector<TaskItem>>> fetchAll(QUuid userID)
{
    auto read = tasksWindow(QStringLiteral("*"));
    read.order = QStringLiteral("created_at");
    return fetchListOf<TaskItem>(std::move(read), userID);
}
QCoro::Task<ReadResult<std::vector<TaskItem>>> fetchUpdated(QUuid userID, QString since)
{
    return fetchListOf<TaskItem>({table, QStringLiteral("*"), QStringLiteral("user_id"), updatedAfter(since)},
                                             userID);
}
QCoro::Task<ReadResult<std::vector<IDRow>>> fetchRecentIDs(QUuid userID)
{
    return fetchListOf<IDRow>(tasksWindow(QStringLiteral("id")), userID);
}
QCoro::Task<ReadResult<bool>> exists(QUuid userID, QUuid taskID)
{
    const QString id = QStringLiteral("id"), owner = QStringLiteral("user_id"), task = idText(taskID);
    auto row = co_await fetchFirst(table, id, owner, userID, id, task);
    if (!row)
        co_return ReadResult<bool>(readFailure(row.error()));
    co_return ReadResult<bool>(row->has_value());
}
} // namespace TaskRepository

namespace TaskAskRepository {
QCoro::Task<ReadResult<std::vector<TaskAsk>>> fetchAll(QUuid userID)
{
    return fetchListOf<TaskAsk>(
        {table, QStringLiteral("*"), QStringLiteral("owner_user_id"), {}, QStringLiteral("updated_at")}, userID);
}
QCoro::Task<ReadResult<std::vector<TaskAsk>>> fetchUpdated(QUuid userID, QString since)
{
    return fetchListOf<TaskAsk>(
        {table, QStringLiteral("*"), QStringLiteral("owner_user_id"), updatedAfter(since), QStringLiteral("updated_at")},
        userID);
}
} // namespace TaskAskRepository

namespace TaskAgentLinkRepository {
QCoro::Task<ReadResult<std::vector<TaskAgentLink>>> fetchAll(QUuid userID)
{
    return fetchListOf<TaskAgentLink>(
        {table, QStringLiteral("*"), QStringLiteral("owner_user_id"), {}, QStringLiteral("updated_at")}, userID);
}
QCoro::Task<ReadResult<std::vector<TaskAgentLink>>> fetchUpdated(QUuid userID, QString since)
{
    return fetchListOf<TaskAgentLink>(
        {table, QStringLiteral("*"), QStringLiteral("owner_user_id"), updatedAfter(since), QStringLiteral("updated_at")},
        userID);
}
} // namespace TaskAgentLinkRepository

namespace SubtaskRepository {
QCoro::Task<ReadResult<std::vector<Subtask>>> fetchAll(QUuid userID)
{
    return fetchListOf<Subtask>({table, QStringLiteral("*"), QStringLiteral("user_id"),
                                             [](PostgrestFilterBuilder &b) { b.isNull(QStringLiteral("archived_at")); },
                                             QStringLiteral("position")},
                                            userID);
}
QCoro::Task<ReadResult<std::vector<Subtask>>> fetchUpdated(QUuid userID, QString since)
{
    return fetchListOf<Subtask>({table, QStringLiteral("*"), QStringLiteral("user_id"),
                                             [since](PostgrestFilterBuilder &b) {
                                                 b.isNull(QStringLiteral("archived_at"));
                                                 b.gt(QStringLiteral("updated_at"), since);
                                             }},
                                            userID);
}
} // namespace SubtaskRepository

namespace GoalRepository {
QCoro::Task<ReadResult<std::vector<Goal>>> fetchAll(QUuid userID)
{
    return fetchListOf<Goal>({table, columns, QStringLiteral("user_id"), {}, QStringLiteral("position")},
                                         userID);
}
QCoro::Task<ReadResult<std::vector<Goal>>> fetchUpdated(QUuid userID, QString since)
{
    return fetchListOf<Goal>({table, columns, QStringLiteral("user_id"), updatedAfter(since)}, userID);
}
} // namespace GoalRepository

namespace GoalDailyReadRepository {
QCoro::Task<ReadResult<std::vector<GoalDailyRead>>> fetchForDay(QUuid userID, QString dayKey)
{
    return fetchListOf<GoalDailyRead>(
        {.table = table,
         .filters = [dayKey](PostgrestFilterBuilder &b) { b.eq(QStringLiteral("day_key"), dayKey); },
         .order = QStringLiteral("generated_at")},
        userID);
}
} // namespace GoalDailyReadRepository

namespace GoalEntryRepository {
QCoro::Task<ReadResult<std::vector<GoalEntryRow>>> fetchAll(QUuid userID)
{
    const QString bound = boundSecondsAgo(31'536'000);
    return fetchListOf<GoalEntryRow>({.table = table,
                                      .filters =
                                          [bound](PostgrestFilterBuilder &b) {
                                              b.isNull(QStringLiteral("deleted_at"));
                                              b.gte(QStringLiteral("observed_at"), bound);
                                          },
                                      .order = QStringLiteral("observed_at"),
                                      .ascending = false},
                                     userID);
}
QCoro::Task<ReadResult<std::vector<GoalEntryRow>>> fetchUpdated(QUuid userID, QString since)
{
    return fetchListOf<GoalEntryRow>({.table = table, .filters = updatedAfter(since)}, userID);
}
QCoro::Task<ReadResult<std::vector<GoalEntryRow>>> fetchForGoal(QUuid userID, QUuid goalID)
{
    const QString goal = idText(goalID);
    return fetchListOf<GoalEntryRow>({.table = table,
                                      .filters =
                                          [goal](PostgrestFilterBuilder &b) {
                                              b.eq(QStringLiteral("goal_id"), goal);
                                              b.isNull(QStringLiteral("deleted_at"));
                                          },
                                      .order = QStringLiteral("observed_at"),
                                      .ascending = false},
                                     userID);
}
} // namespace GoalEntryRepository

namespace GoalMilestoneRepository {
QCoro::Task<ReadResult<std::vector<GoalMilestoneRow>>> fetchAll(QUuid userID)
{
    return fetchListOf<GoalMilestoneRow>(
        {.table = table,
         .filters = [](PostgrestFilterBuilder &b) { b.isNull(QStringLiteral("deleted_at")); },
         .order = QStringLiteral("position")},
        userID);
}
QCoro::Task<ReadResult<std::vector<GoalMilestoneRow>>> fetchUpdated(QUuid userID, QString since)
{
    return fetchListOf<GoalMilestoneRow>({.table = table, .filters = updatedAfter(since)}, userID);
}
} // namespace GoalMilestoneRepository

namespace TaskCommentRepository {
QCoro::Task<ReadResult<std::vector<TaskComment>>> fetchAll(QUuid userID)
{
    return fetchListOf<TaskComment>(
        {table, QStringLiteral("*"), QStringLiteral("user_id"),
         [](PostgrestFilterBuilder &b) { b.isNull(QStringLiteral("archived_at")); }, QStringLiteral("created_at")},
        userID);
}
QCoro::Task<ReadResult<std::vector<TaskComment>>> fetchForTask(QUuid userID, QUuid taskID)
{
    const QString task = idText(taskID);
    return fetchListOf<TaskComment>({table, QStringLiteral("*"), QStringLiteral("user_id"),
                                                 [task](PostgrestFilterBuilder &b) {
                                                     b.eq(QStringLiteral("task_id"), task);
                                                     b.isNull(QStringLiteral("archived_at"));
                                                 },
                                                 QStringLiteral("created_at")},
                                                userID);
}
} // namespace TaskCommentRepository

namespace TaskNoteLinkRepository {
QCoro::Task<ReadResult<std::vector<TaskNoteLink>>> fetchAll(QUuid userID)
{
    return fetchListOf<TaskNoteLink>({table}, userID);
}
} // namespace TaskNoteLinkRepository

} // namespace pacted
