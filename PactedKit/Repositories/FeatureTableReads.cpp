#include "PactedKit/Repositories/FeatureTableReads.h"

#include "PactedKit/Repositories/FeatureRead.h"

namespace pacted {

using namespace featureread;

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

namespace MoodLogRepository {
QCoro::Task<ReadResult<Rows>> fetchRecent(QUuid userID)
{
    return fetchList(untimedRead(table, {}, QStringLiteral("date"), false, 90), userID);
}
} // namespace MoodLogRepository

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
