#include "PactedKit/Repositories/EventHabitRepositories.h"

#include "PactedKit/Records/FetchPolicy.h"
#include "PactedKit/Support/Json.h"

namespace pacted {

namespace {

using backend::PostgrestFilterBuilder;
using Filters = std::function<void(PostgrestFilterBuilder &)>;

QString dayKeyIn(qint64 seconds) { return FetchPolicy::dayKey(QDateTime::currentDateTimeUtc().addSecs(seconds)); }

ListRead untimed(const QString &table, Filters filters, const QString &order = QStringLiteral("id"),
                 const QString &select = QStringLiteral("*"))
{
    ListRead read{table, select, QStringLiteral("user_id"), std::move(filters), order};
    read.timed = false;
    return read;
}

Filters between(const QString &column, const QString &first, const std::optional<QString> &last)
{
    return [column, first, last](PostgrestFilterBuilder &b) {
        b.gte(column, first);
        if (last)
            b.lte(column, *last);
    };
}

Filters updatedAfter(const QString &since)
{
    return [since](PostgrestFilterBuilder &b) { b.gt(QStringLiteral("updated_at"), since); };
}

Filters eventWindow() { return between(QStringLiteral("date"), dayKeyIn(-5'184'000), dayKeyIn(34'560'000)); }
Filters logWindow(const QString &column) { return between(column, dayKeyIn(-15'552'000), std::nullopt); }

Filters active(bool on)
{
    return [on](PostgrestFilterBuilder &b) {
        b.eq(QStringLiteral("active"), on ? QStringLiteral("true") : QStringLiteral("false"));
    };
}

} // namespace

namespace EventRepository {
QCoro::Task<ReadResult<std::vector<Event>>> fetchRange(QUuid userID)
{
    return fetchListOf<Event>(untimed(table, eventWindow(), QStringLiteral("date")), userID);
}
QCoro::Task<ReadResult<std::vector<Event>>> fetchBetween(QUuid userID, QString firstDay, QString lastDay)
{
    return fetchListOf<Event>(untimed(table, between(QStringLiteral("date"), firstDay, lastDay), QStringLiteral("date")),
                              userID);
}
QCoro::Task<ReadResult<std::vector<Event>>> fetchUpdated(QUuid userID, QString since)
{
    return fetchListOf<Event>(untimed(table, updatedAfter(since)), userID);
}
QCoro::Task<ReadResult<std::vector<IDRow>>> fetchRecentIDs(QUuid userID)
{
    return fetchListOf<IDRow>(untimed(table, eventWindow(), QStringLiteral("id"), QStringLiteral("id")), userID);
}
QCoro::Task<ReadResult<bool>> exists(QUuid userID, QUuid eventID)
{
    const QString id = QStringLiteral("id"), owner = QStringLiteral("user_id"), event = wire::uuidText(eventID);
    auto row = co_await fetchFirst(table, id, owner, userID, id, event, false);
    if (!row)
        co_return ReadResult<bool>(readFailure(row.error()));
    co_return ReadResult<bool>(row->has_value());
}
} // namespace EventRepository

namespace HabitRepository {
QCoro::Task<ReadResult<std::vector<Habit>>> fetchActive(QUuid userID)
{
    return fetchListOf<Habit>(untimed(table, active(true), QStringLiteral("position")), userID);
}
QCoro::Task<ReadResult<std::vector<Habit>>> fetchInactive(QUuid userID)
{
    return fetchListOf<Habit>(untimed(table, active(false), QStringLiteral("position")), userID);
}
QCoro::Task<ReadResult<std::vector<Habit>>> fetchUpdated(QUuid userID, QString since)
{
    return fetchListOf<Habit>(untimed(table, updatedAfter(since)), userID);
}
} // namespace HabitRepository

namespace HabitLogRepository {
QCoro::Task<ReadResult<std::vector<HabitLog>>> fetchRecent(QUuid userID)
{
    return fetchListOf<HabitLog>(untimed(table, logWindow(QStringLiteral("date"))), userID);
}
QCoro::Task<ReadResult<std::vector<HabitLog>>> fetchUpdated(QUuid userID, QString since)
{
    return fetchListOf<HabitLog>(untimed(table, updatedAfter(since)), userID);
}
QCoro::Task<ReadResult<std::vector<IDRow>>> fetchRecentIDs(QUuid userID)
{
    return fetchListOf<IDRow>(untimed(table, logWindow(QStringLiteral("date")), QStringLiteral("id"), QStringLiteral("id")),
                              userID);
}
} // namespace HabitLogRepository

namespace HabitScheduleOverrideRepository {
QCoro::Task<ReadResult<std::vector<HabitScheduleOverride>>> fetchRecent(QUuid userID)
{
    return fetchListOf<HabitScheduleOverride>(untimed(table, logWindow(QStringLiteral("on_date"))), userID);
}
QCoro::Task<ReadResult<std::vector<HabitScheduleOverride>>> fetchUpdated(QUuid userID, QString since)
{
    return fetchListOf<HabitScheduleOverride>(untimed(table, updatedAfter(since)), userID);
}
} // namespace HabitScheduleOverrideRepository

} // namespace pacted
