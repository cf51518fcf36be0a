#include "PactedKit/Repositories/HealthPlanRepositories.h"

#include "PactedKit/Repositories/FeatureRead.h"

namespace pacted {

using namespace featureread;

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

} // namespace pacted
