#include "PactedKit/Repositories/FeatureTableReads.h"

#include "PactedKit/Storage/FetchPolicy.h"

namespace pacted {

namespace {

using backend::PostgrestFilterBuilder;
using Filters = std::function<void(PostgrestFilterBuilder &)>;

ListRead untimedRead(const QString &table, Filters filters = {}, const QString &order = QStringLiteral("id"),
                     bool ascending = true, std::optional<qint64> limit = std::nullopt)
{
    ListRead read{table, QStringLiteral("*"), QStringLiteral("user_id"), std::move(filters), order, ascending};
    read.timed = false;
    read.limit = limit;
    return read;
}

Filters since(const QString &column, qint64 secondsBack)
{
    const QString bound = FetchPolicy::timestamp(QDateTime::currentDateTimeUtc().addSecs(-secondsBack));
    return [column, bound](PostgrestFilterBuilder &b) { b.gte(column, bound); };
}

Filters updatedAfter(const QString &since)
{
    return [since](PostgrestFilterBuilder &b) { b.gt(QStringLiteral("updated_at"), since); };
}

} // namespace

namespace FocusRepository {
QCoro::Task<ReadResult<Rows>> fetchRange(QUuid userID)
{
    return fetchList(untimedRead(table, since(QStringLiteral("started_at"), 10'368'000), QStringLiteral("started_at"), false),
                     userID);
}
QCoro::Task<ReadResult<Rows>> fetchUpdated(QUuid userID, QString since)
{
    return fetchList(untimedRead(table, updatedAfter(since)), userID);
}
} // namespace FocusRepository

namespace WorkoutRepository {
QCoro::Task<ReadResult<Rows>> fetchAll(QUuid userID)
{
    auto read = untimedRead(table, {}, QStringLiteral("logged_at"), false);
    read.nullsFirst = true;
    return fetchList(read, userID);
}
QCoro::Task<ReadResult<Rows>> fetchUpdated(QUuid userID, QString since)
{
    return fetchList(untimedRead(table, updatedAfter(since)), userID);
}
} // namespace WorkoutRepository

namespace ActivityDayRepository {
QCoro::Task<ReadResult<Rows>> fetchAll(QUuid userID)
{
    return fetchList(untimedRead(table, {}, QStringLiteral("date"), false), userID);
}
} // namespace ActivityDayRepository

namespace SleepDayRepository {
QCoro::Task<ReadResult<Rows>> fetchRecent(QUuid userID)
{
    return fetchList(untimedRead(table, {}, QStringLiteral("date"), false, 90), userID);
}
} // namespace SleepDayRepository

namespace MoodLogRepository {
QCoro::Task<ReadResult<Rows>> fetchRecent(QUuid userID)
{
    return fetchList(untimedRead(table, {}, QStringLiteral("date"), false, 90), userID);
}
} // namespace MoodLogRepository

namespace WeightLogRepository {
QCoro::Task<ReadResult<Rows>> fetchRecent(QUuid userID)
{
    return fetchList(untimedRead(table, since(QStringLiteral("measured_at"), 31'536'000), QStringLiteral("measured_at"), false),
                     userID);
}
} // namespace WeightLogRepository

namespace PlanSessionRepository {
QCoro::Task<ReadResult<Rows>> fetchAll(QUuid userID)
{
    return fetchList(untimedRead(table, {}, QStringLiteral("date")), userID);
}
} // namespace PlanSessionRepository

namespace RunningPlanRepository {
QCoro::Task<ReadResult<Rows>> fetchAll(QUuid userID)
{
    return fetchList(untimedRead(table, {}, QStringLiteral("created_at"), false), userID);
}
} // namespace RunningPlanRepository

namespace LiftRepository {
QCoro::Task<ReadResult<Rows>> fetchRecent(QUuid userID)
{
    return fetchList(untimedRead(table, since(QStringLiteral("performed_at"), 31'536'000), QStringLiteral("performed_at")),
                     userID);
}
} // namespace LiftRepository

namespace NudgeRepository {
QCoro::Task<ReadResult<Rows>> fetchAll(QUuid userID) { return fetchList(untimedRead(table), userID); }
} // namespace NudgeRepository

namespace CampaignEnrollmentRepository {
QCoro::Task<ReadResult<Rows>> fetchAll(QUuid userID)
{
    return fetchList(untimedRead(table, {}, QStringLiteral("started_at"), false), userID);
}
} // namespace CampaignEnrollmentRepository

namespace DailyPlanRepository {
QCoro::Task<ReadResult<std::optional<nlohmann::json>>> fetch(QUuid userID, QString planDate)
{
    return fetchFirst(table, QStringLiteral("*"), QStringLiteral("user_id"), userID, QStringLiteral("plan_date"), planDate,
                      false);
}
} // namespace DailyPlanRepository

namespace NowBriefRepository {
QCoro::Task<ReadResult<std::optional<nlohmann::json>>> fetchLatest(QUuid userID)
{
    return fetchFirst(table, QStringLiteral("*"), QStringLiteral("user_id"), userID, QString(), QString(), false);
}
} // namespace NowBriefRepository

} // namespace pacted
